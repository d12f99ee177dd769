"""Word elements of a PDF's text layer through pdfminer.six."""

from __future__ import annotations

import os
from typing import Any

from pdfminer.layout import LTChar, LTTextContainer

from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.loader.pdf.pdf_miner_guard import PDFMinerGuardedLoader
from kavo_ferrant.loader.pdf.pdf_miner_utils import (
    CharStyle,
    char_style,
    container_lines,
    create_text_element,
    layout_box_to_coordinates,
    load_text_layer,
    pdfminer_reading,
    styles_by_frequency,
)
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata


class PDFMinerWordLoader(PDFMinerGuardedLoader):
    """One uncategorized element per word, with its box, page and dominant font.

    The file is read in a worker process within the limits of `PDFMinerGuardedLoader`.
    """

    @validate_file_extension("PDF")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Load the words of the PDF at `source`; `loaded_elements` is not read."""
        return self._read_in_worker(source, kwargs.get("original_source"))

    def _read(self, source: str, original_source: str | None) -> list[dict[str, Any]]:
        with pdfminer_reading(self, source):
            return load_text_layer(source, original_source, self._extract_text_elements, type(self).__name__)

    def _extract_text_elements(
        self,
        element: LTTextContainer,
        page_layout_width: int,
        page_layout_height: int,
        page_number: int,
        element_metadata: ElementMetadata,
    ) -> list[Element]:
        # The container text holds the spaces that the layout analysis inserted between words;
        # the cursor follows the characters through it to see those gaps.
        container_text = element.get_text()
        cursor = 0
        elements: list[Element] = []
        text = ""
        coordinates: list[int] = []
        style_frequency: dict[CharStyle, int] = {}

        def at_gap() -> bool:
            return cursor < len(container_text) and container_text[cursor].isspace()

        def update_text_coordinates(new_character: LTChar) -> None:
            nonlocal coordinates
            left, right, bottom, top = layout_box_to_coordinates(new_character, page_layout_height)
            if not coordinates:
                coordinates = [left, right, bottom, top]
            else:
                coordinates = [
                    min(left, coordinates[0]),
                    max(right, coordinates[1]),
                    max(bottom, coordinates[2]),
                    min(top, coordinates[3]),
                ]

        def update_char_style_frequency(style: CharStyle) -> None:
            style_frequency[style] = style_frequency.get(style, 0) + 1

        def create_and_append_element() -> None:
            nonlocal text, coordinates, style_frequency
            if text:
                elements.append(
                    create_text_element(
                        text,
                        styles_by_frequency(style_frequency),
                        coordinates,
                        page_layout_width,
                        page_layout_height,
                        page_number,
                        element_metadata,
                    )
                )
            text, coordinates, style_frequency = "", [], {}

        for line in container_lines(element):
            for character in line:
                if not isinstance(character, LTChar):
                    continue
                character_text = character.get_text()
                if at_gap() and not character_text.isspace():
                    create_and_append_element()
                    while at_gap():
                        cursor += 1
                if character_text.isspace():
                    create_and_append_element()
                else:
                    text += character_text
                    update_text_coordinates(character)
                    update_char_style_frequency(char_style(character))
                cursor += len(character_text)
            create_and_append_element()
        return elements
