"""Loaders turn sources into element lists; the pipeline loader chains them."""

from __future__ import annotations

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.pipeline_loader import PipelineLoader

__all__ = ["BaseLoader", "PipelineLoader"]
