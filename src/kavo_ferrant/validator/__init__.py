"""Intake validators that judge a file before it is loaded, and the pipeline that runs them."""

from __future__ import annotations

from typing import TYPE_CHECKING

from kavo_ferrant.utils.lazy_exports import lazy_exports

if TYPE_CHECKING:
    from kavo_ferrant.validator.character_count_validator import CharacterCountValidator
    from kavo_ferrant.validator.file_size_validator import FileSizeValidator
    from kavo_ferrant.validator.media_duration_validator import MediaDurationValidator
    from kavo_ferrant.validator.page_count_validator import PageCountValidator
    from kavo_ferrant.validator.pipeline_validator import PipelineValidator

# Imported when first named: the PyMuPDF reader, which counts pages for the page-count validator, imports
# none of the others.
_MODULES = {
    "CharacterCountValidator": "character_count_validator",
    "FileSizeValidator": "file_size_validator",
    "MediaDurationValidator": "media_duration_validator",
    "PageCountValidator": "page_count_validator",
    "PipelineValidator": "pipeline_validator",
}

__all__ = [
    "CharacterCountValidator",
    "FileSizeValidator",
    "MediaDurationValidator",
    "PageCountValidator",
    "PipelineValidator",
]

__getattr__, __dir__ = lazy_exports(__name__, _MODULES)
