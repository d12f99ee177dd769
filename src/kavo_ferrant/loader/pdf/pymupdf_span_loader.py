"""PDF loading with PyMuPDF, one element per text span."""

from __future__ import annotations

from typing import Any

import pymupdf

from kavo_ferrant.loader.pdf.pdf_loader_utils import bbox_to_coordinates
from kavo_ferrant.loader.pdf.pymupdf_loader import _PyMuPDFDocumentLoader
from kavo_ferrant.loader.pdf.pymupdf_utils import _attach_link, _base_fields, _font_style
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import ElementMetadata


class PyMuPDFSpanLoader(_PyMuPDFDocumentLoader):
    """One uncategorized element per text span (a run in one font, size and colour).

    Settings and keyword arguments are those of `PyMuPDFLoader`; span texts are kept as they are.
    """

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
        return self._page_elements(page, page_idx, element_metadata, **kwargs)

    _text_block_step = _extract_text_elements_per_span
