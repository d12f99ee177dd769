"""Sends a PDF to the local text-layer loader or to OCR, by the share of its pages that carry readable text."""

from __future__ import annotations

import re
from typing import Any

from kavo_core.utils.imports import check_optional_packages

from kavo_ferrant.model.loader_type import LOADER_TYPE_KEY, LoaderType
from kavo_ferrant.xrn_router.loader_router import LoaderRouter

DEFAULT_MIN_TEXT_PAGE_RATIO = 0.5
# A text layer drawn in a font without a usable character map reads as control characters and symbols.
DEFAULT_MIN_READABLE_CHAR_RATIO = 0.5
_SPACE = re.compile(r"\s+")
_NOT_ALPHANUMERIC = re.compile(r"[\W_]+")


class PDFTextLayerLoaderRouter(LoaderRouter):
    """A loader router whose PDF answer becomes the local or the OCR loader type."""

    def __init__(
        self,
        min_text_page_ratio: float = DEFAULT_MIN_TEXT_PAGE_RATIO,
        min_readable_char_ratio: float = DEFAULT_MIN_READABLE_CHAR_RATIO,
    ) -> None:
        super().__init__()
        for name, value in (("min_text_page_ratio", min_text_page_ratio),
                            ("min_readable_char_ratio", min_readable_char_ratio)):  # fmt: skip
            if not (0.0 <= value <= 1.0):
                raise ValueError(f"{name} must be between 0.0 and 1.0, got {value!r}")
        self._min_text_page_ratio = min_text_page_ratio
        self._min_readable_char_ratio = min_readable_char_ratio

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

        import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger)

        with fitz.open(source) as document:
            page_count = document.page_count
            if page_count == 0:
                return None
            pages_with_text = sum(1 for page in document if self._is_readable(page.get_text("text")))
        return pages_with_text / page_count

    def _is_readable(self, text: str) -> bool:
        """Not blank, and letters and digits make at least the set share of the characters that are not space."""
        printed = _SPACE.sub("", text)
        if not printed:
            return False
        return len(_NOT_ALPHANUMERIC.sub("", printed)) >= self._min_readable_char_ratio * len(printed)
