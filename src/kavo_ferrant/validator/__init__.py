"""Intake validators that judge a file before it is loaded, and the pipeline that runs them."""

from __future__ import annotations

from kavo_ferrant.validator.character_count_validator import CharacterCountValidator
from kavo_ferrant.validator.file_size_validator import FileSizeValidator
from kavo_ferrant.validator.media_duration_validator import MediaDurationValidator
from kavo_ferrant.validator.page_count_validator import PageCountValidator
from kavo_ferrant.validator.pipeline_validator import PipelineValidator

__all__ = [
    "CharacterCountValidator",
    "FileSizeValidator",
    "MediaDurationValidator",
    "PageCountValidator",
    "PipelineValidator",
]
