"""Text elements of a PDF's text layer, one per text container, through pdfminer.six."""

from __future__ import annotations

from typing import Any

from pdfminer.layout import LTChar, LTTextContainer

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import create_base_element_metadata, validate_file_extension
from kavo_ferrant.loader.pdf.pdf_miner_utils import (
    CharStyle,
    char_style,
    create_text_element,
    iter_text_containers,
    layout_box_to_coordinates,
    styles_by_frequency,
)
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata


class PDFMinerLoader(BaseLoader):
    """One uncategorized element per text container, with its box, page and dominant font."""

    @validate_file_extension("PDF")
    def load(
        self, source: str, loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Load the text containers of the PDF at `source`; `loaded_elements` is not read."""
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, PDF)
        elements = []
        for container, width, height, page_index in iter_text_containers(source):
            element = self._extract_text_element(container, width, height, page_index, element_metadata)
            if element is not None:
                elements.append(element)
        return Element.to_list_dict(elements)

    def _extract_text_element(
        self,
        element: LTTextContainer,
        page_layout_width: int,
        page_layout_height: int,
        page_number: int,
        element_metadata: ElementMetadata,
    ) -> Element | None:
        # Halving pairs in one pass shortens runs of spaces without collapsing them.
        text = element.get_text().replace("\n", " ").replace("  ", " ").strip()
        if not text:
            return None
        return create_text_element(
            text,
            self._extract_sorted_char_styles(element),
            layout_box_to_coordinates(element, page_layout_height),
            page_layout_width,
            page_layout_height,
            page_number,
            element_metadata,
        )

    def _extract_sorted_char_styles(self, element: LTTextContainer) -> list[CharStyle]:
        frequency: dict[CharStyle, int] = {}
        for line in element:
            if not isinstance(line, LTTextContainer):
                continue
            for char in line:
                if isinstance(char, LTChar):
                    style = char_style(char)
                    frequency[style] = frequency.get(style, 0) + 1
        return styles_by_frequency(frequency)
