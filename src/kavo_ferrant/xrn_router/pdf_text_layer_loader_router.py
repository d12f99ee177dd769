"""Sends a PDF to the local text-layer loader or to OCR, by the share of its pages that carry text."""

from __future__ import annotations

from typing import Any

from kavo_core.utils.imports import check_optional_packages

from kavo_ferrant.model.loader_type import LOADER_TYPE_KEY, LoaderType
from kavo_ferrant.xrn_router.loader_router import LoaderRouter

DEFAULT_MIN_TEXT_PAGE_RATIO = 0.5


class PDFTextLayerLoaderRouter(LoaderRouter):
    """A loader router whose PDF answer becomes the local or the OCR loader type."""

    def __init__(self, min_text_page_ratio: float = DEFAULT_MIN_TEXT_PAGE_RATIO) -> None:
        super().__init__()
        if not (0.0 <= min_text_page_ratio <= 1.0):
            raise ValueError("min_text_page_ratio must be between 0.0 and 1.0")
        self._min_text_page_ratio = min_text_page_ratio

    def route(self, source: str, *args: Any, **kwargs: Any) -> dict[str, Any]:
        result = super().route(source, *args, **kwargs)
        if result[LOADER_TYPE_KEY] != LoaderType.PDF_LOADER:
            return result
        try:
            ratio = self._get_text_page_ratio(source)
        except Exception as error:
            self.logger.warning("Could not inspect PDF text coverage; using OCR: %s", error, exc_info=True)
            return {LOADER_TYPE_KEY: LoaderType.MORVA_VISION_OCR_LAYOUT}
        if ratio is None:
            self.logger.debug("Empty PDF routed to %s", LoaderType.MORVA_VISION_OCR_LAYOUT)
            return {LOADER_TYPE_KEY: LoaderType.MORVA_VISION_OCR_LAYOUT}
        if ratio >= self._min_text_page_ratio:
            loader_type = LoaderType.PYMUPDF_PDFPLUMBER
        else:
            loader_type = LoaderType.MORVA_VISION_OCR_LAYOUT
        self.logger.debug("PDF text coverage %.3f routed to %s", ratio, loader_type)
        return {LOADER_TYPE_KEY: loader_type}

    def _get_text_page_ratio(self, source: str) -> float | None:
        check_optional_packages("fitz", extras="pdf")
        import fitz

        with fitz.open(source) as document:
            page_count = document.page_count
            if page_count == 0:
                return None
            pages_with_text = sum(1 for page in document if page.get_text("text").strip())
        return pages_with_text / page_count
