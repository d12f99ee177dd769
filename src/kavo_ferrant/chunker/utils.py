"""Helpers shared by the chunkers."""

from __future__ import annotations

import copy

from kavo_ferrant.model.element_metadata import ElementMetadata

ORIGINAL_FILE_METADATA = "original_file_metadata"


def create_base_chunk_metadata(metadata: ElementMetadata) -> ElementMetadata:
    """Start a chunk's metadata from its element's origin, sharing no mutable value with it."""
    base = ElementMetadata(
        source=metadata.source,
        source_type=metadata.source_type,
        loaded_datetime=metadata.loaded_datetime,
    )
    original_file_metadata = getattr(metadata, ORIGINAL_FILE_METADATA, None)
    if original_file_metadata is not None:
        setattr(base, ORIGINAL_FILE_METADATA, copy.deepcopy(original_file_metadata))
    return base
