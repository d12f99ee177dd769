"""Text elements of a PDF's text layer, one per text container, through pdfminer.six."""

from __future__ import annotations

import os
from typing import Any

from pdfminer.layout import LTChar, LTTextContainer

from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.loader.pdf import pdf_miner_utils as miner
from kavo_ferrant.loader.pdf.pdf_miner_guard import PDFMinerGuardedLoader
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata


class PDFMinerLoader(PDFMinerGuardedLoader):
    """One uncategorized element per text container, with its box, page and dominant font.

    The file is read in a worker process within the limits of `PDFMinerGuardedLoader`.
    """

    @validate_file_extension("PDF")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Load the text containers of the PDF at `source`; `loaded_elements` is not read."""
        return self._read_in_worker(source, kwargs.get("original_source"))

    def _read(self, source: str, original_source: str | None) -> list[dict[str, Any]]:
        with miner.pdfminer_reading(self, source):
            return miner.load_text_layer(source, original_source, self._extract_container, type(self).__name__)

    def _extract_container(self, *container: Any) -> list[Element]:
        element = self._extract_text_element(*container)
        return [] if element is None else [element]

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
        return miner.create_text_element(
            text,
            self._extract_sorted_char_styles(element),
            miner.layout_box_to_coordinates(element, page_layout_height),
            page_layout_width,
            page_layout_height,
            page_number,
            element_metadata,
        )

    def _extract_sorted_char_styles(self, element: LTTextContainer) -> list[miner.CharStyle]:
        frequency: dict[miner.CharStyle, int] = {}
        for line in miner.container_lines(element):
            for char in line:
                if isinstance(char, LTChar):
                    style = miner.char_style(char)
                    frequency[style] = frequency.get(style, 0) + 1
        return miner.styles_by_frequency(frequency)
