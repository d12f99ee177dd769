"""Structure of DOCX elements from their Word paragraph style."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.model.element import FOOTER, HEADER, HEADING, MAX_HEADING_LEVEL, PARAGRAPH, TITLE, Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.parser_utils import (
    assign_uncategorized_structures,
    read_style_value,
    remove_blank_elements,
)
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors

_HEADING_STYLE_PREFIX = "Heading"


def _heading_structure(level_text: str) -> str:
    """"Heading <n>" for n from 1 to the deepest level, else body text."""
    level_text = level_text.strip()
    if level_text.isdecimal() and 1 <= int(level_text) <= MAX_HEADING_LEVEL:
        return HEADING[int(level_text)]
    return PARAGRAPH


class DOCXParser(BaseParser):
    """Maps the `style_name` of uncategorized DOCX elements to structures and drops blank elements."""

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts with their structure set and blank ones left out."""
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        style_name_to_structure = {"Header": HEADER, "Title": TITLE, "Footer": FOOTER}

        def structure_of(element: Element) -> str:
            style_name = read_style_value(element.metadata, "style_name")
            if style_name.startswith(_HEADING_STYLE_PREFIX):
                return _heading_structure(style_name[len(_HEADING_STYLE_PREFIX) :])
            return style_name_to_structure.get(style_name, PARAGRAPH)

        elements = assign_uncategorized_structures(Element.from_list_dict(loaded_elements), structure_of)
        return Element.to_list_dict(self._remove_empty_elements(elements))

    def _remove_empty_elements(self, elements: list[Element]) -> list[Element]:
        return remove_blank_elements(elements)
