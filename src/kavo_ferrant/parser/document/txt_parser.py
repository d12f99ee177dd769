"""Structure of plain-text elements."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.model.element import PARAGRAPH, Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.parser_utils import assign_uncategorized_structures
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors


class TXTParser(BaseParser):
    """Makes every uncategorized element a paragraph; blank elements stay."""

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts, one per input, in order."""
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        elements = assign_uncategorized_structures(Element.from_list_dict(loaded_elements), lambda _: PARAGRAPH)
        return Element.to_list_dict(elements)
