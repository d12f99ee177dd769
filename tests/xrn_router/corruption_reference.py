"""The corruption scans written plainly with re and difflib, to hold the engine against.

Where each element stands against the headings chosen over the whole document comes from the engine's
own choice, which has tests of its own: the layout the tagger handed back, or one chosen over the elements.
"""

from __future__ import annotations

import difflib
from typing import Any

import roman

from kavo_ferrant.parser.id_regulation.parser_utils import is_page_boilerplate
from kavo_ferrant.utils.id_regulation_constants import (
    ARTICLE_HEADER_RE,
    ARTICLE_ROMAN_RE,
    CHAPTER_RE,
    PAGE_FURNITURE_METADATA_KEY,
)
from kavo_ferrant.xrn_router.id_regulation import id_regulation_corruption_checker as checker


def _is_furniture(element: dict[str, Any]) -> bool:
    return is_page_boilerplate(element["text"]) or bool(element["metadata"].get(PAGE_FURNITURE_METADATA_KEY))


def _chapter_number(value: Any) -> int | None:
    if isinstance(value, bool):
        return None
    if isinstance(value, int):
        return value
    if isinstance(value, str):
        text = value.strip()
        digits = text[1:] if text[:1] in "+-" else text
        if digits and all(c.isdecimal() for c in digits):
            return int(text)
    return None


def _places(
    elements: list[dict[str, Any]], layout: tuple | None
) -> list[tuple[bool, bool, bool, int | None, int | None]]:
    """(in the body, before its last chosen article, a chosen heading, the body article chosen before, the first
    body article chosen in the element or after it)."""
    return checker._ENGINE.heading_places(elements, layout)


def corrupted_chapter_headers(elements: list[dict[str, Any]], layout: tuple | None = None) -> list[dict[str, Any]]:
    findings = []
    for i, (element, (in_body, before_last, *_)) in enumerate(zip(elements, _places(elements, layout))):
        if not (in_body and before_last):
            continue
        text = element["text"].strip()
        loose = checker._LOOSE_CHAPTER_RE.match(text)
        if not loose:
            continue
        full_token = loose.group(1)
        if checker._ARABIC_CHAPTER_RE.match(full_token) or checker._INSERTED_CHAPTER_SUFFIX_RE.match(full_token):
            continue
        strict = CHAPTER_RE.match("BAB" + text[3:] if text.startswith("Bab") else text)
        matched_token = strict.group(1) if strict else None
        if matched_token != full_token and not _is_furniture(element):
            metadata = element["metadata"]
            findings.append(
                {
                    "element_index": i,
                    "page": metadata.get("page_number"),
                    "text": text,
                    "full_token": full_token,
                    "matched_token": matched_token,
                    "assigned_chapter_number": metadata.get("regulation_chapter_number"),
                }
            )
    return findings


def _glued_chapter_number(element: dict[str, Any], place: tuple) -> int | None:
    glued = checker._GLUED_CHAPTER_RE.match(element["text"].strip())
    if not (place[0] and place[1] and glued):
        return None
    try:
        return roman.fromRoman(glued.group(1))
    except roman.InvalidRomanNumeralError:
        return None


def chapter_sequence_gaps(elements: list[dict[str, Any]], layout: tuple | None = None) -> list[dict[str, Any]]:
    findings = []
    prev_num = prev_i = None
    for i, (element, place) in enumerate(zip(elements, _places(elements, layout))):
        metadata = element["metadata"]
        if metadata.get("regulation_structure") == "chapter_header":
            num = _chapter_number(metadata.get("regulation_chapter_number"))
        elif _glued_chapter_number(element, place) == (prev_num or 0) + 1:
            num = _glued_chapter_number(element, place)
        else:
            continue
        if num is not None and prev_num is not None and num > prev_num + 1:
            findings.append(
                {
                    "after_element_index": prev_i,
                    "before_element_index": i,
                    "missing_chapter_numbers": list(range(prev_num + 1, num)),
                }
            )
        prev_num, prev_i = num, i
    return findings


def classify_glued_pasal(text: str) -> str | None:
    loose = checker._LOOSE_PASAL_RE.match(text)
    if not loose:
        return None
    token = loose.group(1)
    if "…" in text or text.endswith(".."):
        form = text.rstrip(".…")
    else:
        form = text[:-1] if text.endswith(".") else text
    if form.startswith("PASAL"):
        form = "Pasal" + form[5:]
    if checker._ROMAN_TOKEN_RE.match(token):
        return None if ARTICLE_ROMAN_RE.match(form) else "roman"
    if not checker._HAS_DIGIT_RE.search(token):
        return None
    return None if ARTICLE_HEADER_RE.match(form) else "numeral"


def _continues_sentence(elements: list[dict[str, Any]], i: int) -> bool:
    if not i:
        return False
    structure = elements[i - 1]["metadata"].get("regulation_structure")
    if structure == "chapter_header" or structure in checker._HEADING_STRUCTURES:
        return False
    previous = elements[i - 1]["text"].strip()
    if not previous or previous.isupper() or checker._LOOSE_PASAL_RE.match(previous):
        return False
    return previous[-1] not in ".:;"


def _ends_amending_directive(text: str) -> bool:
    tail = text[-300:].lower()
    return text.endswith(":") and any(stem in tail for stem in ("diubah", "ditambah", "disisip"))


def _inserted_article_base(text: str) -> int | None:
    number = text[5:].strip().removesuffix(".")
    if len(number) >= 2 and number[:-1].isascii() and number[:-1].isdigit() and "a" <= number[-1] <= "z":
        return int(number[:-1])
    return None


def glued_pasal_headers(elements: list[dict[str, Any]], layout: tuple | None = None) -> list[dict[str, Any]]:
    findings, inside_insertion = [], False
    places = _places(elements, layout)
    for i, (element, (in_body, _, chosen, article_before, article_after)) in enumerate(zip(elements, places)):
        structure = element["metadata"].get("regulation_structure")
        if structure == "chapter_header" or structure in checker._HEADING_STRUCTURES:
            inside_insertion = False
        if not in_body or chosen:
            continue
        text = element["text"].strip()
        kind = classify_glued_pasal(text)
        if _misread_heading_fills_gap(text, article_before, article_after):
            kind = "numeral"
        if kind is not None and not _is_furniture(element) and not _continues_sentence(elements, i):
            base = _inserted_article_base(text) if kind == "numeral" else None
            if base is not None:
                if inside_insertion or (i and _ends_amending_directive(elements[i - 1]["text"].strip())):
                    inside_insertion = True
                    continue
                if base == article_before:
                    continue
            metadata = element["metadata"]
            findings.append(
                {
                    "element_index": i,
                    "page": metadata.get("page_number"),
                    "text": text,
                    "kind": kind,
                    "structure": metadata.get("regulation_structure"),
                }
            )
    return findings


def _misread_heading_fills_gap(text: str, article_before: int | None, article_after: int | None) -> bool:
    if article_after is None:
        return False
    for misread in checker._MISREAD_PASAL_RE.finditer(text):
        word, blank, number = misread.groups()
        differences = sum((c.lower() if c.isascii() else c) != k for c, k in zip(word, "pasal"))
        misread = differences == 1 or (differences == 0 and not blank)
        if misread and (article_before or 0) < int(number) < article_after:
            return True
    return False


def similarity_ratio(a: str, b: str) -> float:
    return difflib.SequenceMatcher(None, a, b).ratio()


def match_scan_error_keyword(word: str) -> str | None:
    if not word or not word.isupper():
        return None
    if word.startswith(tuple(checker._SCAN_ERROR_KEYWORDS)):
        return None
    for keyword in checker._SCAN_ERROR_KEYWORDS:
        if abs(len(word) - len(keyword)) > checker._SCAN_ERROR_MAX_LEN_DIFF:
            continue
        if similarity_ratio(word, keyword) >= checker._SCAN_ERROR_SIMILARITY_THRESHOLD:
            return keyword
    return None


def keyword_scan_error(elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    findings = []
    for i, element in enumerate(elements):
        text = element["text"].strip()
        structure = element["metadata"].get("regulation_structure")
        if not text or structure in checker._EXPLANATION_STRUCTURES:
            continue
        first_word = text.split()[0].rstrip(":.")
        keyword = match_scan_error_keyword(first_word)
        if keyword is None or _is_furniture(element):
            continue
        findings.append(
            {
                "element_index": i,
                "page": element["metadata"].get("page_number"),
                "text": text,
                "keyword": keyword,
                "similarity": round(similarity_ratio(first_word, keyword), 2),
                "structure": structure,
            }
        )
    return findings


def char_corruption(field_name: str, text: str) -> list[dict[str, Any]]:
    findings, claimed = [], set()
    context = checker._TITLE_CHAR_CONTEXT_CHARS
    paired_quotes = text.count('"') % 2 == 0
    for kind, pattern in checker._TITLE_CHAR_CORRUPTION_PATTERNS:
        for match in pattern.finditer(text):
            if kind == "impossible_char" and (
                (paired_quotes and match.group() == '"') or (match.group() == "*" and _is_footnote_mark(text, match.start()))
            ):
                continue
            if kind == "midword_punctuation" and "/" in _word_around(text, match.start(), match.end()):
                continue
            span = set(range(match.start(), match.end()))
            if span & claimed:
                continue
            claimed |= span
            findings.append(
                {
                    "field": field_name,
                    "kind": kind,
                    "match": match.group(),
                    "context": text[max(0, match.start() - context) : match.end() + context],
                }
            )
    return findings


def _word_around(text: str, start: int, end: int) -> str:
    before, after = text[:start], text[end:]
    head = before.split()[-1] if before and not before[-1].isspace() else ""
    tail = after.split()[0] if after and not after[0].isspace() else ""
    return head + text[start:end] + tail


def _is_footnote_mark(text: str, at: int) -> bool:
    start = len(text[:at].rstrip("*"))
    end = len(text) - len(text[at:].lstrip("*"))
    if end - start > 2:
        return False
    bracket = text[end : end + 1] == ")"
    after = text[end + bracket :]
    rest = after.lstrip(" \t")
    return not rest or rest[0] == "\n" or (bracket and after[0].isspace())


def year_o_corruption(field_name: str, text: str) -> list[dict[str, Any]]:
    return [
        {"field": field_name, "kind": "letter_o_in_year", "match": m.group(), "context": m.group()}
        for m in checker._YEAR_LIKE_RE.finditer(text)
        if not m.group().isdigit()
    ]


def corrupt_title_chars(title: str | None, about: str | None) -> list[dict[str, Any]]:
    findings = []
    for field_name, text in (("title", title or ""), ("about", about or "")):
        findings += char_corruption(field_name, text) + year_o_corruption(field_name, text)
    return findings


def find_corruption(
    elements: list[dict[str, Any]], title: str | None, about: str | None, layout: tuple | None = None
) -> dict[str, list]:
    glued = glued_pasal_headers(elements, layout)
    return {
        "corrupted_chapters": corrupted_chapter_headers(elements, layout),
        "chapter_gaps": chapter_sequence_gaps(elements, layout),
        "glued_pasal_roman": [f for f in glued if f["kind"] == "roman"],
        "glued_pasal_numeral": [f for f in glued if f["kind"] == "numeral"],
        "keyword_scan_error": keyword_scan_error(elements),
        "corrupt_title_chars": corrupt_title_chars(title, about),
    }
