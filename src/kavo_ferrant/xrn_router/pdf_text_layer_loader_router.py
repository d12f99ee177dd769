"""Sends a PDF to the local text-layer loader or to OCR, by the share of its pages that carry readable text."""

from __future__ import annotations

import os
from typing import Any

from kavo_core.utils.imports import check_optional_packages

from kavo_ferrant.model.loader_type import LOADER_TYPE_KEY, LoaderType
from kavo_ferrant.utils.setting_checks import check_count, check_reading_limits
from kavo_ferrant.xrn_router.loader_router import LoaderRouter
from kavo_ferrant.xrn_router.pdf_text_coverage import TextCoverage

DEFAULT_MIN_TEXT_PAGE_RATIO = 0.5
# A text layer drawn in a font without a usable character map reads as control characters and symbols.
DEFAULT_MIN_READABLE_CHAR_RATIO = 0.5
# A scan can carry a text layer of its stamp alone ("SALINAN" on every page) or of letter noise: a text
# page holds at least this many printed words that look like words.
DEFAULT_MIN_WORDS_PER_PAGE = 3


class PDFTextLayerLoaderRouter(LoaderRouter):
    """A loader router whose PDF answer becomes the local or the OCR loader type."""

    def __init__(
        self,
        min_text_page_ratio: float = DEFAULT_MIN_TEXT_PAGE_RATIO,
        min_readable_char_ratio: float = DEFAULT_MIN_READABLE_CHAR_RATIO,
        min_words_per_page: int = DEFAULT_MIN_WORDS_PER_PAGE,
        max_reading_seconds: float | None = None,
        max_reading_memory_bytes: int | None = None,
    ) -> None:
        super().__init__()
        for name, value in (("min_text_page_ratio", min_text_page_ratio),
                            ("min_readable_char_ratio", min_readable_char_ratio)):  # fmt: skip
            if not (0.0 <= value <= 1.0):
                raise ValueError(f"{name} must be between 0.0 and 1.0, got {value!r}")
        check_count("min_words_per_page", min_words_per_page, 0)
        check_reading_limits(max_reading_seconds, max_reading_memory_bytes)
        # The bounds of the reading, as PyMuPDFLoader's: past either, the file is routed to OCR with a warning.
        self.max_reading_seconds = max_reading_seconds
        self.max_reading_memory_bytes = max_reading_memory_bytes
        self._min_text_page_ratio = min_text_page_ratio
        self._coverage = TextCoverage(min_readable_char_ratio, min_words_per_page)

    def route(self, source: str | os.PathLike[str], *args: Any, **kwargs: Any) -> dict[str, Any]:
        """As ``LoaderRouter.route``, but a PDF gives ``{"loader_type": LoaderType.PYMUPDF_PDFPLUMBER}`` when
        enough pages have a readable text layer, else ``LoaderType.MORVA_VISION_OCR_LAYOUT``."""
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

    def _get_text_page_ratio(self, source: str | os.PathLike[str]) -> float | None:
        check_optional_packages("fitz", extras="pdf")
        from kavo_ferrant.loader.pdf.pymupdf_bounds import read_in_worker, reading_limits

        # Read in the PyMuPDF loaders' warm reader, within their bounds of memory and time.
        source = os.fspath(source)
        limits = reading_limits(source, self)
        return read_in_worker(self._coverage.page_ratio, (), source, type(self).__name__, limits)

    def _is_readable(self, text: str) -> bool:
        return self._coverage.is_readable(text)
