"""Loaders turn sources into element lists; the pipeline loader chains them."""

from __future__ import annotations

from typing import TYPE_CHECKING

from kavo_ferrant.utils.lazy_exports import lazy_exports

if TYPE_CHECKING:
    from kavo_ferrant.loader.base_loader import BaseLoader
    from kavo_ferrant.loader.pipeline_loader import PipelineLoader

# Imported when first named: a reader process that needs one loader's module does not pay for the
# pipeline's libraries.
_MODULES = {"BaseLoader": "base_loader", "PipelineLoader": "pipeline_loader"}

__all__ = ["BaseLoader", "PipelineLoader"]


__getattr__, __dir__ = lazy_exports(__name__, _MODULES)
