"""Signs of a damaged text layer in tagged regulation elements and in the document's title.

The scans run in the engine; this module holds their patterns and tables and
builds the finding dicts. The element scans pass over page boilerplate that the
tagger kept in the list (a page-foot catchword such as "Pasal 4..." is printed,
not damaged). A damaged chapter or article heading is looked for only where the
article choice over the whole document places the body's headings; the tagger
hands that choice back with its tagging, so the checks need not make it again.
"""

from __future__ import annotations

import re
from collections.abc import Mapping
from typing import TYPE_CHECKING, Any

from kavo_ferrant import _native
from kavo_ferrant.utils.id_regulation_engine import REGULATION_ENGINE
from kavo_ferrant.utils.id_regulation_constants import (
    ARTICLE_HEADER_RE,
    ARTICLE_ROMAN_RE,
    CHAPTER_RE,
    PAGE_FURNITURE_METADATA_KEY,
    RegulationParserMetadataKey,
    RegulationStructure,
)

if TYPE_CHECKING:
    from kavo_ferrant.utils.id_regulation_tagging_engine import HeadingLayout

# The chapter number without the dots and ellipses print puts after it ("BAB I.", the catchwords "BAB IV...",
# "BAB I…."); "Bab I memuat ..." goes on in prose and heads nothing. Every run is taken once (possessive or
# atomic), so a run of blanks or dots costs its length, not its square.
_LOOSE_CHAPTER_RE = re.compile(
    r"^BAB\s++(?!(?-i:[IVXLCDM]++)\s++(?-i:[a-z]))(\S(?>(?:[^\s.…]|[.…]++(?=[^\s.…]))*))[.…]*+(?!\S)", re.IGNORECASE
)
# A chapter heading whose space the text layer lost ("BABV"), its numeral closing the line; where the loader
# joined the block's lines, a title in capitals follows it to the element's end ("BABV PEMANFAATAN ...").
_GLUED_CHAPTER_RE = re.compile(r"^BAB([IVXLCDM]++)[ \t]*+(?:\n|$|(?<=[ \t])(?=[^a-z]*$))")
_INSERTED_CHAPTER_SUFFIX_RE = re.compile(r"^[IVXLCDM]+[A-Z]$")
_ARABIC_CHAPTER_RE = re.compile(r"^\d+$")
_LOOSE_PASAL_RE = re.compile(r"^Pasal\s*(\S+)$", re.IGNORECASE)
_ROMAN_TOKEN_RE = re.compile(r"^[IVXLCDM]+$", re.IGNORECASE)
# An article heading as a damaged text layer gives it at a line start of the text: a five-letter word, "Pasal"
# or a near miss (a scan reads "l" as "1", "|" or "!"), and its number, glued to it or not. The checker weighs
# the word and the number.
_MISREAD_PASAL_RE = re.compile(r"(?m)^[ \t]*+((?:[^\W\d_]|[1|!]){5})([ \t]*+)([0-9]{1,4})(?![0-9A-Za-z])")
_HAS_DIGIT_RE = re.compile(r"\d")

# The keyword scan passes over the elucidation as the tagger read it.
_EXPLANATION_STRUCTURES = {
    RegulationStructure.EXPLANATION,
    RegulationStructure.EXPLANATION_ARTICLE_HEADER,
    RegulationStructure.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER,
    RegulationStructure.EXPLANATION_AMENDMENT_ITEM,
    RegulationStructure.EXPLANATION_BODY,
}

# An annex is no place of the body's headings where the article choice places no body article after it:
# the choice cannot say where an annex opens.
_ANNEX_STRUCTURES = {RegulationStructure.ANNEX_HEADER, RegulationStructure.ANNEX}

# Headings a "Pasal N" after them cannot be the end of a sentence.
_HEADING_STRUCTURES = {
    RegulationStructure.CHAPTER_TITLE,
    RegulationStructure.PART_HEADER,
    RegulationStructure.PART_TITLE,
    RegulationStructure.PARAGRAPH_HEADER,
    RegulationStructure.PARAGRAPH_TITLE,
    RegulationStructure.SUBPARAGRAPH_HEADER,
    RegulationStructure.SUBPARAGRAPH_TITLE,
    RegulationStructure.ARTICLE_HEADER,
    RegulationStructure.AMENDMENT_TARGET_ARTICLE_HEADER,
    RegulationStructure.AMENDMENT_GROUP_HEADER,
    RegulationStructure.AMENDMENT_GROUP_TITLE,
}

# "PENDJELASAN" is the spelling before 1972, not a misread "PENJELASAN".
_SCAN_ERROR_KEYWORDS = ["PENJELASAN", "MEMUTUSKAN", "PENDJELASAN"]
_SCAN_ERROR_SIMILARITY_THRESHOLD = 0.85
_SCAN_ERROR_MAX_LEN_DIFF = 3

# A double quote is damage inside a word ("PRA"IURIT"); at a word's edge it quotes a name ('"PERUSAHAAN GARAM"').
_IMPOSSIBLE_TITLE_CHARS_RE = re.compile(r'[{}\[\]|~^<>*_\\]|(?<=[^\W_])["](?=[^\W_])')
# Punctuation inside a word; dotted initials ("I.B.W.", "R.I.") are abbreviations and an English possessive
# ("THE PEOPLE'S REPUBLIC") is spelling, not damage.
_POSSESSIVE_AHEAD = r"(?!'S\b)"
_MIDWORD_PUNCT_RE = re.compile(
    r"(?<=[A-Z])[A-Z]" + _POSSESSIVE_AHEAD + r"[,.\"']{1,2}[A-Z]|[A-Z]" + _POSSESSIVE_AHEAD + r"[,.\"']{1,2}[A-Z](?=[A-Z])"
)
# A year, or the number after "NOMOR", where a scan may read letters for digits ("2OI8", "NOMOR 1O").
_DIGIT_MISREADS = "OIlLSBZ"
_YEAR_LIKE_RE = re.compile(
    r"\b[12][0-9{0}]{{3}}\b|(?<=(?i:NOMOR) )(?=[0-9{0}]*\d)[0-9{0}]+\b".format(_DIGIT_MISREADS)
)
_TITLE_CHAR_CORRUPTION_PATTERNS = (
    ("impossible_char", _IMPOSSIBLE_TITLE_CHARS_RE),
    ("midword_punctuation", _MIDWORD_PUNCT_RE),
)
_TITLE_CHAR_CONTEXT_CHARS = 15

_PAGE_KEY = "page_number"
_STRUCTURE_KEY = RegulationParserMetadataKey.STRUCTURE.value
_CHAPTER_NUMBER_KEY = RegulationParserMetadataKey.CHAPTER_NUMBER.value
_TITLE_FIELDS = ("title", "about")


def _build_engine() -> _native.regulation_routing.CorruptionChecker:
    names = _native.regulation_routing.CorruptionChecker.pattern_names()
    module = globals()
    return _native.regulation_routing.CorruptionChecker(
        engine=REGULATION_ENGINE,
        patterns={name: (module[name].pattern, int(module[name].flags)) for name in names},
        keywords=_SCAN_ERROR_KEYWORDS,
        similarity_threshold=_SCAN_ERROR_SIMILARITY_THRESHOLD,
        max_len_diff=_SCAN_ERROR_MAX_LEN_DIFF,
        context_chars=_TITLE_CHAR_CONTEXT_CHARS,
        structure_key=_STRUCTURE_KEY,
        chapter_number_key=_CHAPTER_NUMBER_KEY,
        chapter_header=RegulationStructure.CHAPTER_HEADER.value,
        explanation_structures=sorted(structure.value for structure in _EXPLANATION_STRUCTURES),
        heading_structures=sorted(structure.value for structure in _HEADING_STRUCTURES),
        annex_structures=sorted(structure.value for structure in _ANNEX_STRUCTURES),
        furniture_key=PAGE_FURNITURE_METADATA_KEY,
        article_number_key=RegulationParserMetadataKey.ARTICLE_NUMBER.value,
        article_header=RegulationStructure.ARTICLE_HEADER.value,
        explanation_article_header=RegulationStructure.EXPLANATION_ARTICLE_HEADER.value,
    )


_ENGINE = _build_engine()


def find_corruption(
    elements: list[dict[str, Any]], title: str | None, about: str | None, layout: HeadingLayout | None = None
) -> dict[str, list[dict]]:
    """The six finding lists, each empty when its check finds nothing.

    `layout` is the one the tagger handed back with these elements; without it the article headings the
    tagger tagged place the elements, and only elements without article tags get an article choice made here.
    """
    chapters, gaps, glued, keywords, title_chars = _ENGINE.find_corruption(elements, title or "", about or "", layout)
    glued_findings = [_article_finding(elements, *row) for row in glued]
    return {
        "corrupted_chapters": [_chapter_finding(elements, *row) for row in chapters],
        "chapter_gaps": [_gap_finding(*row) for row in gaps],
        "glued_pasal_roman": [finding for finding in glued_findings if finding["kind"] == "roman"],
        "glued_pasal_numeral": [finding for finding in glued_findings if finding["kind"] == "numeral"],
        "keyword_scan_error": [_keyword_finding(elements, *row) for row in keywords],
        "corrupt_title_chars": [_title_finding(_TITLE_FIELDS[field], *row) for field, *row in title_chars],
    }


def classify_glued_pasal(text: str) -> str | None:
    """"roman" or "numeral" for a damaged single-token article header, else None."""
    return _ENGINE.classify_glued_pasal(text)


def match_scan_error_keyword(word: str) -> str | None:
    """The section keyword that an upper-case word is a scanner's near-miss of, else None."""
    return _ENGINE.match_scan_error_keyword(word)


def _find_corrupted_chapter_headers(elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    return [_chapter_finding(elements, *row) for row in _ENGINE.corrupted_chapter_headers(elements)]


def _find_chapter_sequence_gaps(elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    return [_gap_finding(*row) for row in _ENGINE.chapter_sequence_gaps(elements)]


def _find_glued_pasal_headers(elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    return [_article_finding(elements, *row) for row in _ENGINE.glued_pasal_headers(elements)]


def _find_keyword_scan_error(elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    return [_keyword_finding(elements, *row) for row in _ENGINE.keyword_scan_error(elements)]


def _similarity_ratio(a: str, b: str) -> float:
    return _native.regulation_routing.similarity_ratio(a, b)


def _find_char_corruption(field_name: str, text: str) -> list[dict[str, Any]]:
    return [_title_finding(field_name, *row) for row in _ENGINE.char_corruption(text)]


def _find_year_o_corruption(field_name: str, text: str) -> list[dict[str, Any]]:
    return [_title_finding(field_name, *row) for row in _ENGINE.year_o_corruption(text)]


def _find_corrupt_title_chars(title: str | None, about: str | None) -> list[dict[str, Any]]:
    rows = _ENGINE.corrupt_title_chars(title or "", about or "")
    return [_title_finding(_TITLE_FIELDS[field], *row) for field, *row in rows]


def _element_finding(elements: list[dict[str, Any]], index: int, text: str) -> tuple[dict[str, Any], Mapping]:
    """The leading keys of a finding about one element, and that element's metadata."""
    metadata = elements[index]["metadata"]
    return {"element_index": index, "page": metadata.get(_PAGE_KEY), "text": text}, metadata


def _chapter_finding(
    elements: list[dict[str, Any]], index: int, text: str, full_token: str, matched_token: str | None
) -> dict[str, Any]:
    finding, metadata = _element_finding(elements, index, text)
    finding.update(
        full_token=full_token, matched_token=matched_token, assigned_chapter_number=metadata.get(_CHAPTER_NUMBER_KEY)
    )
    return finding


def _gap_finding(after: int, before: int, missing: list[int]) -> dict[str, Any]:
    return {"after_element_index": after, "before_element_index": before, "missing_chapter_numbers": missing}


def _article_finding(elements: list[dict[str, Any]], index: int, text: str, kind: str) -> dict[str, Any]:
    finding, metadata = _element_finding(elements, index, text)
    finding.update(kind=kind, structure=metadata.get(_STRUCTURE_KEY))
    return finding


def _keyword_finding(
    elements: list[dict[str, Any]], index: int, text: str, keyword: str, similarity: float
) -> dict[str, Any]:
    finding, metadata = _element_finding(elements, index, text)
    finding.update(keyword=keyword, similarity=round(similarity, 2), structure=metadata.get(_STRUCTURE_KEY))
    return finding


def _title_finding(field_name: str, kind: str, match: str, context: str) -> dict[str, Any]:
    return {"field": field_name, "kind": kind, "match": match, "context": context}
