"""The check at the entry of the steps that take a list of element dicts (chunkers, parsers)."""

from __future__ import annotations

import reprlib
from collections.abc import Mapping
from typing import Any

from kavo_ferrant.exceptions import InvalidElementsError
from kavo_ferrant.model.element import TABLE
from kavo_ferrant.model.element_metadata import ElementMetadata

ELEMENT_KEYS = ("text", "metadata")

# The metadata fields that every element record needs, each a string: read from the record's own model.
RECORD_FIELDS = tuple(name for name, field in ElementMetadata.model_fields.items() if field.is_required())
# The metadata of a table element that a table chunker renders: its rows, and its captions as text.
RAW_TABLE = "raw_table"
TABLE_CAPTIONS = ("upper_table_caption", "lower_table_caption")
_ABSENT = object()


def check_element_dicts(
    elements: Any, step: str, required: tuple[str, ...] = ELEMENT_KEYS, records: bool = True, tables: bool = False
) -> None:
    """Raise ``InvalidElementsError`` naming what is wrong, and the position of the first bad element, unless
    ``elements`` is a list (or tuple) of mappings that hold the ``required`` keys, a string ``text`` that every
    encoding can write, a string ``structure`` and a mapping ``metadata`` where they have them (or none, where
    the key is not required). With ``records`` (for a step that turns the dicts into element records), a
    metadata mapping must also make one: string keys, and the string fields of ``RECORD_FIELDS``. With
    ``tables`` (for a step that renders tables), the metadata of a table element must hold its rows as a
    list of lists of cells and its captions as strings, where it has them.

    ``step`` names the operation for the message ("StructuredElementChunker.chunk").
    """
    if not isinstance(elements, list | tuple):
        raise InvalidElementsError(
            f"{step} takes a list of element dicts, not {type(elements).__name__} ({reprlib.repr(elements)}); "
            "pass the list that a loader or parser gives."
        )
    fault = first_element_fault(elements, required, records, tables)
    if fault is not None:
        raise InvalidElementsError(f"{step} takes a list of element dicts, but {fault}.")


def first_element_fault(
    elements: list[Any] | tuple[Any, ...], required: tuple[str, ...] = ELEMENT_KEYS, records: bool = True, tables: bool = False
) -> str | None:
    """What keeps the first bad one of `elements` from being an element dict, naming its position (as
    `check_element_dicts` tells it), or None."""
    for position, element in enumerate(elements):
        fault = _fault_of(element, position, required, records, tables)
        if fault is not None:
            return fault
    return None


def _fault_of(element: Any, position: int, required: tuple[str, ...], records: bool, tables: bool) -> str | None:
    if type(element) is not dict and not isinstance(element, Mapping):
        return (
            f"element {position} must be a mapping, not {type(element).__name__} ({reprlib.repr(element)}); "
            "an element dict holds text, structure and metadata"
        )
    missing = [key for key in required if key not in element]
    if missing:
        return f"element {position} has no {missing[0]!r} key (its keys: {reprlib.repr(list(element))})"
    text, metadata = element.get("text", ""), element.get("metadata")
    if not isinstance(text, str) and (text is not None or "text" in required):
        return f"the text of element {position} must be a string, not {type(text).__name__}"
    if isinstance(text, str) and not text.isascii() and (surrogate := _lone_surrogate(text)) is not None:
        return (
            f"the text of element {position} holds a lone surrogate, U+{ord(text[surrogate]):04X} at index "
            f"{surrogate}, which no encoding can write; replace it (with U+FFFD, say)"
        )
    structure = element.get("structure", "")
    if not isinstance(structure, str):
        return f"the structure of element {position} must be a string, not {type(structure).__name__} ({reprlib.repr(structure)})"
    if not isinstance(metadata, Mapping) and (metadata is not None or "metadata" in required):
        return f"the metadata of element {position} must be a mapping, not {type(metadata).__name__}"
    if type(metadata) is not dict and not isinstance(metadata, Mapping):
        return None
    fault = _metadata_record_fault(metadata, position) if records else None
    if fault is None and tables and structure == TABLE:
        fault = _table_fault(metadata, position)
    return fault


def _table_fault(metadata: Mapping[Any, Any], position: int) -> str | None:
    """What keeps the metadata of table element ``position`` from rendering as a table, or None. No rows
    (none, or the key absent) leave the element's text as the table's body."""
    rows = metadata.get(RAW_TABLE)
    if rows is not None and not isinstance(rows, list | tuple):
        return (
            f"the metadata {RAW_TABLE!r} of table element {position} must be a list of rows, each a list of cells, "
            f"not {type(rows).__name__} ({reprlib.repr(rows)})"
        )
    for number, row in enumerate(rows or ()):
        if not isinstance(row, list | tuple):
            return (
                f"row {number} of the metadata {RAW_TABLE!r} of table element {position} must be a list of cells, "
                f"not {type(row).__name__} ({reprlib.repr(row)})"
            )
    for field in TABLE_CAPTIONS:
        caption = metadata.get(field, "")
        if not isinstance(caption, str):
            return (
                f"the metadata {field!r} of table element {position} must be a string, "
                f"not {type(caption).__name__} ({reprlib.repr(caption)})"
            )
    return None


def _metadata_record_fault(metadata: Mapping[Any, Any], position: int) -> str | None:
    """What keeps the metadata mapping of element ``position`` from making an element record, or None."""
    try:
        "".join(metadata)  # joins strings only: the keys are checked at C speed
    except TypeError:
        key = next(key for key in metadata if not isinstance(key, str))
        return f"the metadata of element {position} has a key that is not a string: {reprlib.repr(key)}"
    for field in RECORD_FIELDS:
        value = metadata.get(field, _ABSENT)
        if value is _ABSENT:
            return f"the metadata of element {position} has no {field!r} (an element record needs {', '.join(RECORD_FIELDS)})"
        if not isinstance(value, str):
            return f"the metadata {field!r} of element {position} must be a string, not {type(value).__name__} ({reprlib.repr(value)})"
    return None


def _lone_surrogate(text: str) -> int | None:
    """Where the text holds half of a surrogate pair alone, which no encoding writes, so that no
    later step (a hash, an index, a file) could; UTF-8 fails on nothing else."""
    try:
        text.encode("utf-8")
    except UnicodeEncodeError as error:
        return error.start
    return None
