"""PDF loading with PyMuPDF, one element per text span."""

from __future__ import annotations

from typing import Any

import pymupdf

from kavo_ferrant.loader.pdf.pymupdf_loader import _PyMuPDFDocumentLoader
from kavo_ferrant.loader.pdf.pymupdf_reading import span_elements
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_dicts import base_fields
from kavo_ferrant.model.element_metadata import ElementMetadata


class PyMuPDFSpanLoader(_PyMuPDFDocumentLoader):
    """One uncategorized element per text span (a run in one font, size and colour).

    Settings and keyword arguments are those of `PyMuPDFLoader`; span texts are kept as they are.
    """

    _per_span = True
    _text_block_step = staticmethod(span_elements)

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
        elements, links = span_elements(
            text_instance, page_number, base_fields(element_metadata), page_layout_width, page_layout_height, links,
            **kwargs,
        )  # fmt: skip
        return Element.from_list_dict(elements), links

    def _extract_elememts_from_page(
        self, page: pymupdf.Page, page_idx: int, element_metadata: ElementMetadata, **kwargs: Any
    ) -> list[Element]:
        return self._page_elements(page, page_idx, element_metadata, **kwargs)
