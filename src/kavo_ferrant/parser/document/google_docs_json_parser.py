"""Structure of Google Docs elements from their named style type."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.model.element import HEADING, PARAGRAPH, TITLE, Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.parser_utils import (
    assign_uncategorized_structures,
    read_style_value,
    remove_blank_elements,
)
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors

_NAMED_STYLE_TO_STRUCTURE: dict[str, str] = {
    "TITLE": TITLE,
    "SUBTITLE": PARAGRAPH,
    "HEADING_1": HEADING[1],
    "HEADING_2": HEADING[2],
    "HEADING_3": HEADING[3],
    "HEADING_4": HEADING[4],
    "HEADING_5": HEADING[5],
    "HEADING_6": HEADING[6],
    "NORMAL_TEXT": PARAGRAPH,
}


class GoogleDocsJSONParser(BaseParser):
    """Maps the `named_style_type` of uncategorized elements to structures and drops blank elements."""

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts with their structure set and blank ones left out."""
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        elements = assign_uncategorized_structures(
            Element.from_list_dict(loaded_elements),
            lambda element: self._map_named_style_to_structure(
                read_style_value(element.metadata, "named_style_type")
            ),
        )
        return Element.to_list_dict(self._remove_empty_elements(elements))

    def _map_named_style_to_structure(self, named_style_type: str) -> str:
        return _NAMED_STYLE_TO_STRUCTURE.get(named_style_type, PARAGRAPH)

    def _remove_empty_elements(self, elements: list[Element]) -> list[Element]:
        return remove_blank_elements(elements)
