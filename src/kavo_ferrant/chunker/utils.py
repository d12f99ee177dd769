"""Helpers shared by the chunkers."""

from __future__ import annotations

import copy

from kavo_ferrant.model.element import Element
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


def stamp_chunk_chain(chunked_elements: list[Element], file_id: str, base_id: str) -> list[Element]:
    """Give every chunk the file id, a chunk id of the base id and its 1-based position, the links
    to its neighbours in list order, empty parent and children links and its order."""
    count = len(chunked_elements)
    for index, element in enumerate(chunked_elements):
        metadata = element.metadata
        metadata.file_id = file_id
        metadata.chunk_id = f"{base_id}-{index + 1}"
        metadata.previous_chunk = f"{base_id}-{index}" if index > 0 else None
        metadata.next_chunk = f"{base_id}-{index + 2}" if index < count - 1 else None
        metadata.parent_chunk = None
        metadata.children_chunk = None
        metadata.order = float(index + 1)
    return chunked_elements
