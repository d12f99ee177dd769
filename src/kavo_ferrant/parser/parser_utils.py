"""Helpers shared by the document and table parsers."""

from __future__ import annotations

from collections.abc import Callable

from kavo_ferrant.model.element import UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import ElementMetadata


def is_blank(element: Element) -> bool:
    """Whether the element's text is empty once whitespace is stripped."""
    return not element.text.strip()


def remove_blank_elements(elements: list[Element]) -> list[Element]:
    """The elements whose text is not blank, in order."""
    return [element for element in elements if not is_blank(element)]


def read_style_value(metadata: ElementMetadata, key: str) -> str:
    """A loader's style hint; absent, None and empty all read as ""."""
    return getattr(metadata, key, None) or ""


def assign_uncategorized_structures(
    elements: list[Element], structure_of: Callable[[Element], str]
) -> list[Element]:
    """Give every "uncategorized" element the structure `structure_of` picks.

    Structures a loader set itself (tables, images, headers ...) stay.
    """
    for element in elements:
        if element.structure == UNCATEGORIZED_TEXT:
            element.structure = structure_of(element)
    return elements
