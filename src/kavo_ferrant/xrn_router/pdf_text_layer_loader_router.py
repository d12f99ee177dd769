"""Sends a PDF to the local text-layer loader or to OCR, by the share of its pages that carry readable text."""

from __future__ import annotations

import os
import re
import unicodedata
from typing import Any

from kavo_core.utils.imports import check_optional_packages

from kavo_ferrant.model.loader_type import LOADER_TYPE_KEY, LoaderType
from kavo_ferrant.utils.setting_checks import check_count, check_reading_limits
from kavo_ferrant.xrn_router.loader_router import LoaderRouter

DEFAULT_MIN_TEXT_PAGE_RATIO = 0.5
# A text layer drawn in a font without a usable character map reads as control characters and symbols.
DEFAULT_MIN_READABLE_CHAR_RATIO = 0.5
# A scan can carry a text layer of its stamp alone ("SALINAN" on every page) or of letter noise: a text
# page holds at least this many printed words that look like words.
DEFAULT_MIN_WORDS_PER_PAGE = 3
# Letter noise is what no language writes; text holds abbreviations ("DPR") and long compounds among its
# words, so a page is judged by the share of its tokens that look like words, not token by token.
_MIN_WORD_SHARE = 0.5
_SPACE = re.compile(r"\s+")
_NOT_ALPHANUMERIC = re.compile(r"[\W_]+")
_ALPHANUMERIC = re.compile(r"[^\W_]")
_NUMBER = re.compile(r"\d+(?:[.,/:-]\d+)*")
# A word of a language written in Latin letters holds a letter other than a consonant, unless it is an
# abbreviation ("Rp", "DPR", "BPJS").
_LATIN_CONSONANTS = frozenset("bcdfghjklmnpqrstvwxzBCDFGHJKLMNPQRSTVWXZ")
_MIN_WORD_LETTERS = 2
_MAX_ABBREVIATION_LETTERS = 4
_READ_WITH_LETTERS = frozenset({"Mn", "Mc", "Me", "Cf"})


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
        self._min_readable_char_ratio = min_readable_char_ratio
        self._min_words_per_page = min_words_per_page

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
        return read_in_worker(self._text_page_ratio, (), source, type(self).__name__, limits)

    def _text_page_ratio(self, data: bytes) -> float | None:
        """The share of the pages of the PDF whose bytes are `data` that carry readable text; None for none."""
        import pymupdf

        from kavo_ferrant.loader.pdf.pdf_miner_guard import page_read
        from kavo_ferrant.utils.pdf_page_tree import correct_page_counts

        with pymupdf.open(stream=data, filetype="pdf") as document:
            # The pages the loaders read: a tree that names a kid again states pages it does not hold.
            correct_page_counts(document)
            page_count = document.page_count
            if page_count == 0:
                return None
            pages_with_text = 0
            for page in document:
                pages_with_text += self._is_readable(page.get_text("text"))
                page_read()
        return pages_with_text / page_count

    def _is_readable(self, text: str) -> bool:
        """Letters with their marks and digits make at least the set share of the printed characters, and
        the page holds the set number of words."""
        printed = _SPACE.sub("", text)
        if not printed:
            return False
        wanted = self._min_readable_char_ratio * len(printed)
        readable = len(_NOT_ALPHANUMERIC.sub("", printed))
        if readable < wanted:
            # Combining marks (vowel signs of Burmese or Hindi) and the joiners inside Sinhala conjuncts are
            # no letters to the pattern, but they are read with their letters.
            readable += sum(
                1
                for character in "".join(_NOT_ALPHANUMERIC.findall(printed))
                if unicodedata.category(character) in _READ_WITH_LETTERS
            )
        return readable >= wanted and self._holds_words(text)

    def _holds_words(self, text: str) -> bool:
        if self._min_words_per_page == 0:
            return True
        words = judged = 0
        for token in text.split():
            verdict = _looks_like_word(_token_core(token))
            if verdict is not None:
                judged += 1
                words += verdict
        return words >= self._min_words_per_page and words >= _MIN_WORD_SHARE * judged


def _token_core(token: str) -> str:
    """The token from its first letter or digit to its last one; empty for punctuation alone."""
    first = _ALPHANUMERIC.search(token)
    if first is None:
        return ""
    end = len(token)
    while not token[end - 1].isalnum():
        end -= 1
    return token[first.start() : end]


def _looks_like_word(core: str) -> bool | None:
    """Whether a number, an abbreviation, or letters of which one is no Latin consonant; None for a
    token too short to tell (punctuation, a list letter, one letter of a letter-spaced heading)."""
    if not core:
        return None
    if _NUMBER.fullmatch(core):
        return True
    letters = [character for character in core if character.isalpha()]
    if len(letters) < _MIN_WORD_LETTERS:
        return None
    return len(letters) <= _MAX_ABBREVIATION_LETTERS or any(letter not in _LATIN_CONSONANTS for letter in letters)
