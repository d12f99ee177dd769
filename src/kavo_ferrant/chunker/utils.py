"""Helpers shared by the chunkers."""

from __future__ import annotations

import copy
from collections.abc import Mapping
from typing import Any

from kavo_ferrant.model.element import HEADING, TITLE, Element
from kavo_ferrant.model.element_metadata import ElementMetadata

ORIGINAL_FILE_METADATA = "original_file_metadata"
# Names that setattr on a metadata record does not simply store among its extra keys.
_ROUTED_NAMES = frozenset(ElementMetadata.model_fields) | frozenset(dir(ElementMetadata))
# Keys the chunkers write on every chunk that a metadata record stores among its extra keys, so
# that a write of only these keys is one update of that mapping.
_PLAIN_KEYS = frozenset(
    key
    for key in (
        *("file_id", "chunk_id", "previous_chunk", "next_chunk", "parent_chunk", "children_chunk", "order"),
        *(TITLE, *HEADING, "position", "media", "raw_table", "table_id"),
    )
    if key not in _ROUTED_NAMES and not key.startswith("_")
)
# Values that a deep copy returns as they are.
_IMMUTABLE_TYPES = frozenset({str, int, float, bool, type(None)})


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


def copy_metadata(metadata: ElementMetadata) -> ElementMetadata:
    """The record that `model_copy(deep=True)` gives, at a fraction of its cost per chunk: only
    the values a deep copy would duplicate are copied, sharing one memo as it does."""
    duplicate = _shallow_copy(metadata)
    memo: dict[int, Any] | None = None
    for values in (duplicate.__dict__, duplicate.__pydantic_extra__):
        for key, value in (values or {}).items():
            if type(value) not in _IMMUTABLE_TYPES:
                memo = {} if memo is None else memo
                values[key] = copy.deepcopy(value, memo)
    return duplicate


def copy_rows(rows: Any) -> Any:
    """A deep copy of a table's rows; rows of plain cells, none of them the same list twice, are
    copied without the general machinery, which gives the same lists."""
    if (
        type(rows) is list
        and all(type(row) is list and _IMMUTABLE_TYPES.issuperset(map(type, row)) for row in rows)
        and len(set(map(id, rows))) == len(rows)
    ):
        return [row.copy() for row in rows]
    return copy.deepcopy(rows)


def _shallow_copy(metadata: ElementMetadata) -> ElementMetadata:
    """`model_copy()` without its handling of updates, for a plain metadata record."""
    if type(metadata) is not ElementMetadata or metadata.__pydantic_private__ is not None:
        return metadata.model_copy()
    duplicate = ElementMetadata.__new__(ElementMetadata)
    object.__setattr__(duplicate, "__dict__", metadata.__dict__.copy())
    object.__setattr__(duplicate, "__pydantic_extra__", metadata.__pydantic_extra__.copy())
    object.__setattr__(duplicate, "__pydantic_fields_set__", metadata.__pydantic_fields_set__.copy())
    object.__setattr__(duplicate, "__pydantic_private__", None)
    return duplicate


def set_metadata_values(metadata: ElementMetadata, values: Mapping[str, Any]) -> None:
    """Set the keys on the record in order, as setattr would; pydantic's per-key dispatch costs
    more than the write, so plain extra keys go straight into the record's extra mapping."""
    if type(metadata) is not ElementMetadata:
        for key, value in values.items():
            setattr(metadata, key, value)
        return
    extra = metadata.__pydantic_extra__
    if _PLAIN_KEYS.issuperset(values):
        extra.update(values)
        return
    for key, value in values.items():
        if key in _ROUTED_NAMES or key.startswith("_"):
            setattr(metadata, key, value)
        else:
            extra[key] = value


def stamp_chunk_chain(chunked_elements: list[Element], file_id: str, base_id: str) -> list[Element]:
    """Give every chunk the file id, a chunk id of the base id and its 1-based position, the links
    to its neighbours in list order, empty parent and children links and its order."""
    chunk_ids = [f"{base_id}-{position}" for position in range(1, len(chunked_elements) + 1)]
    previous_ids = [None, *chunk_ids[:-1]]
    next_ids = [*chunk_ids[1:], None]
    for index, element in enumerate(chunked_elements):
        relations = {
            "file_id": file_id,
            "chunk_id": chunk_ids[index],
            "previous_chunk": previous_ids[index],
            "next_chunk": next_ids[index],
            "parent_chunk": None,
            "children_chunk": None,
            "order": float(index + 1),
        }
        set_metadata_values(element.metadata, relations)
    return chunked_elements
