"""PDF loading with PyMuPDF, one element per text span."""

from __future__ import annotations

from typing import Any

import pymupdf

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.loader.pdf.pdf_loader_utils import bbox_to_coordinates
from kavo_ferrant.loader.pdf.pymupdf_utils import (
    DEFAULT_MAX_IMAGE_PIXELS,
    _attach_link,
    _base_fields,
    _extract_page_blocks,
    _font_style,
    _load_pdf_elements,
)
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import ElementMetadata


class PyMuPDFSpanLoader(BaseLoader):
    """One uncategorized element per text span (a run in one font, size and colour).

    Settings and keyword arguments are those of `PyMuPDFLoader`; span texts are kept as they are.
    """

    def __init__(
        self, fallback_to_image: bool = True, page_dpi: int = 150, max_image_pixels: int = DEFAULT_MAX_IMAGE_PIXELS
    ) -> None:
        self.fallback_to_image = fallback_to_image
        self.page_dpi = page_dpi
        self.max_image_pixels = max_image_pixels

    @validate_file_extension("PDF")
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the PDF at `source`; `loaded_elements` is not read."""
        return _load_pdf_elements(
            source, self._extract_elememts_from_page, self.fallback_to_image, self.page_dpi, **kwargs
        )

    def _extract_text_elements_per_span(
        self,
        text_instance: dict[str, Any],
        page_number: int,
        element_metadata: ElementMetadata,
        page_layout_width: int,
        page_layout_height: int,
        links: list[dict[str, Any]],
        **kwargs: Any,
    ) -> tuple[list[Element], list[dict[str, Any]]]:
        hyperlink_as_markdown = kwargs.get("hyperlink_as_markdown", True)
        elements: list[Element] = []
        for line in text_instance["lines"]:
            for span in line["spans"]:
                text, uri, links = _attach_link(span, links, hyperlink_as_markdown)
                font_size, font_family, font_color = _font_style(span)
                metadata = ElementMetadata(
                    **_base_fields(element_metadata),
                    font_size=font_size,
                    font_family=font_family,
                    font_color=font_color,
                    coordinates=bbox_to_coordinates(span["bbox"]),
                    links=[] if uri is None else [uri],
                    layout_width=page_layout_width,
                    layout_height=page_layout_height,
                    page_number=page_number + 1,
                )
                elements.append(Element(text=text, structure=UNCATEGORIZED_TEXT, metadata=metadata))
        return elements, links

    def _extract_elememts_from_page(
        self, page: pymupdf.Page, page_idx: int, element_metadata: ElementMetadata, **kwargs: Any
    ) -> list[Element]:
        return _extract_page_blocks(
            page, page_idx, element_metadata, self._extract_text_elements_per_span, self.max_image_pixels, **kwargs
        )
