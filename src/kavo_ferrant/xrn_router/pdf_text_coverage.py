"""The share of a PDF's pages that carry readable text, as the text-layer router judges it: run in the
PyMuPDF reader process, which imports this module and no router."""

from __future__ import annotations

import re
import unicodedata
from dataclasses import dataclass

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


@dataclass(frozen=True)
class TextCoverage:
    """The router's judgement of a page's text: the share of readable characters and the words it holds."""

    min_readable_char_ratio: float
    min_words_per_page: int

    def page_ratio(self, data: bytes) -> float | None:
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
                pages_with_text += self.is_readable(page.get_text("text"))
                page_read()
        return pages_with_text / page_count

    def is_readable(self, text: str) -> bool:
        """Letters with their marks and digits make at least the set share of the printed characters, and
        the page holds the set number of words."""
        printed = _SPACE.sub("", text)
        if not printed:
            return False
        wanted = self.min_readable_char_ratio * len(printed)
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
        if self.min_words_per_page == 0:
            return True
        words = judged = 0
        for token in text.split():
            verdict = _looks_like_word(_token_core(token))
            if verdict is not None:
                judged += 1
                words += verdict
        return words >= self.min_words_per_page and words >= _MIN_WORD_SHARE * judged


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
