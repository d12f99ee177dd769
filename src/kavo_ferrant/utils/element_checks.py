"""The check at the entry of the steps that take a list of element dicts (chunkers, parsers)."""

from __future__ import annotations

import reprlib
from collections.abc import Mapping
from typing import Any

from kavo_ferrant.exceptions import InvalidElementsError

ELEMENT_KEYS = ("text", "metadata")


def check_element_dicts(elements: Any, step: str, required: tuple[str, ...] = ELEMENT_KEYS) -> None:
    """Raise ``InvalidElementsError`` naming what is wrong, and the position of the first bad element, unless
    ``elements`` is a list (or tuple) of mappings that hold the ``required`` keys, a string ``text`` and a
    mapping ``metadata`` where they have them (or none, where the key is not required).

    ``step`` names the operation for the message ("StructuredElementChunker.chunk").
    """
    if not isinstance(elements, list | tuple):
        raise InvalidElementsError(
            f"{step} takes a list of element dicts, not {type(elements).__name__} ({reprlib.repr(elements)}); "
            "pass the list that a loader or parser gives."
        )
    for position, element in enumerate(elements):
        fault = _fault_of(element, position, required)
        if fault is not None:
            raise InvalidElementsError(f"{step} takes a list of element dicts, but {fault}.")


def _fault_of(element: Any, position: int, required: tuple[str, ...]) -> str | None:
    if not isinstance(element, Mapping):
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
    if not isinstance(metadata, Mapping) and (metadata is not None or "metadata" in required):
        return f"the metadata of element {position} must be a mapping, not {type(metadata).__name__}"
    return None
