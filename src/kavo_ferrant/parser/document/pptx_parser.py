"""Structure of PPTX elements from their slide placeholder type."""

from __future__ import annotations

from typing import Any

from kavo_core.logging import LoggerManager

from kavo_ferrant.model.element import FOOTER, PARAGRAPH, TITLE, Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.parser_utils import assign_uncategorized_structures, is_blank, read_style_value
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors


class PPTXParser(BaseParser):
    """Maps the `placeholder` of uncategorized elements to structures, ignoring case, and drops blank elements."""

    @normalize_errors
    def __init__(self) -> None:
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts with their structure set and blank ones left out."""
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        self.logger.debug("Parsing " + str(len(loaded_elements)) + " loaded elements")
        placeholder_to_structure = {
            "TITLE": TITLE,
            "CENTER_TITLE": TITLE,
            "VERTICAL_TITLE": TITLE,
            "SUBTITLE": PARAGRAPH,
            "BODY": PARAGRAPH,
            "VERTICAL_BODY": PARAGRAPH,
            "FOOTER": FOOTER,
            "DATE": FOOTER,
            "SLIDE_NUMBER": FOOTER,
        }
        elements = assign_uncategorized_structures(
            Element.from_list_dict(loaded_elements),
            lambda element: placeholder_to_structure.get(
                read_style_value(element.metadata, "placeholder").upper(), PARAGRAPH
            ),
        )
        elements = self._remove_empty_elements(elements)
        self.logger.info("Finished parsing. " + str(len(elements)) + " elements retained after filtering.")
        return Element.to_list_dict(elements)

    def _remove_empty_elements(self, elements: list[Element]) -> list[Element]:
        kept = []
        for element in elements:
            if is_blank(element):
                self.logger.debug("Skipping empty or unsupported chart element")
            else:
                kept.append(element)
        return kept
