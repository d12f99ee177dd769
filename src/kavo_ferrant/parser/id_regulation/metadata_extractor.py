"""Document-level metadata of an Indonesian regulation, read from its joined text.

The readers look at bounded windows of the text (the opening declaration, the
tail with the enactment block) or walk clause patterns over the whole of it; none
keeps state, and what cannot be found takes a fixed default.
"""

from __future__ import annotations

import datetime
import os
import re
from pathlib import Path

from kavo_core.logging import LoggerManager

from kavo_ferrant.parser.id_regulation.models import (
    UNKNOWN_REGULATION_NUMBER,
    LegislationType,
    VIVarizareruVevezaMetadata,
)
from kavo_ferrant.utils.id_regulation_constants import (
    AMENDMENT_DECLARATION_RE,
    AMENDMENT_OPENER_ANCHOR,
    AMENDMENT_VERB_ANCHOR,
    AMENDMENT_QUOTED_ITEM_RE,
    AMENDMENT_ROMAN_ARTICLE_BOUND_RE,
    AMENDMENT_SUBJECT_RE,
    ARTICLE_HEADER_CORE,
    ARTICLE_HEADING_FOLLOWER,
    COURT_CONTEXT_RE,
    DISAHKAN_RE,
    DITETAPKAN_RE,
    DIUNDANGKAN_RE,
    EFFECTIVE_DATE_ANCHOR,
    EFFECTIVE_DATE_ESTABLISHED_INDEX,
    EFFECTIVE_DATE_RE,
    HEADING_UNTIL_PREAMBLE_PATTERN,
    ISSUANCE_RE,
    KEPT_IN_FORCE_RE,
    LEGAL_BASIS_BLOCK_RE,
    LEGAL_BASIS_ITEM_SPLIT_RE,
    LEGISLATION_TYPE_FROM_NUMBER_RE,
    MONTH_ID,
    NOMOR_TAHUN_ALPHA_RE,
    NOMOR_TAHUN_RE,
    NOMOR_TAHUN_ROMAN_RE,
    PLACE_AND_DATE_ANCHOR,
    RATIFICATION_RE,
    REGULATION_CITATION_RE,
    REGULATION_NUMBER_RE,
    REVOCATION_ARBITRARY_SCOPE_RE,
    REVOCATION_INDICATOR_ANCHOR,
    REVOCATION_INDICATOR_RE,
    REVOCATION_ITEM_SPLIT_RE,
    REVOCATION_NUMBERED_ITEM_SPLIT_RE,
    REVOCATION_SCOPE_CONNECTOR_RE,
    REVOCATION_SCOPE_UNIT_LEADING_RE,
    REVOCATION_SCOPE_UNIT_RE,
    REVOCATION_SUBJECT_SCOPE_RE,
    STATE_GAZETTE_CONTEXT_RE,
    STATE_GAZETTE_DECLARATION_RE,
    TENTANG_RE,
    YEAR_RE,
)

logger = LoggerManager().get_logger(__name__)

Span = tuple[int, int]

# Windows, in characters of the joined text.
_NUMBER_SCAN_WINDOW = 10000
_TITLE_SCAN_WINDOW = 3000
_HEADER_NUMBER_WINDOW = 1000
_TAIL_SCAN_WINDOW = 5000
_YEAR_SCAN_WINDOW = 500
_HEADER_SCAN_WINDOW = 2000
_SUB_TYPE_MAX_LENGTH = 80
# How far before a slash number a gazette or court mention disqualifies it.
_CANDIDATE_CONTEXT_LENGTH = 120
_AMENDMENT_CITATION_WINDOW = 160
_UNSTRUCTURED_WINDOW_MAX_LINES = 6
_MIN_CANDIDATES_FOR_AMENDMENT = 2

LEGISLATION_TYPES_WITH_SUB_TYPE_IN_ID = frozenset(
    {LegislationType.PERMEN, LegislationType.INMEN, LegislationType.PERBPJS}
)

_TITLE_RE = re.compile(
    r"(?i)\b(?:UNDANG-UNDANG|PERATURAN|SURAT\s+EDARAN|KEPUTUSAN|INSTRUKSI\s+MENTERI|INSTRUKSI\s+PRESIDEN)\b"
    + HEADING_UNTIL_PREAMBLE_PATTERN
)
_PREAMBLE_BOUNDARY_RE = re.compile(r"DENGAN\s+RAHMAT|MENIMBANG|MENGINGAT|MEMUTUSKAN", re.IGNORECASE)
_CONSTITUTION_START_RE = re.compile(r"^\s*UNDANG-UNDANG\s+DASAR", re.IGNORECASE)
_SUB_TYPE_REMAINDER_RE = re.compile(
    r"\s*(.*?)\s*(?=\bREPUBLIK\s+INDONESIA\b|\bRI\b|\bNOMOR\b|\bTENTANG\b|$)"
)
_SUB_TYPE_REJECTED_PREFIXES = ("ATAS ", "TENTANG ", "NOMOR ")
_HEADING_TRAILING_CHARACTERS = " :,-"
_WHITESPACE_RUN_RE = re.compile(r"\s+")
_HYPHEN_LINE_BREAK_RE = re.compile(r"-\s+")
_LINE_INDENT_RE = re.compile(r"(?m)^[ \t]+")
# A scan reads the margin labels apart from their lists: "Mengingat" alone, the considerations and the list later.
_BARE_LEGAL_BASIS_LABEL_ANCHOR = "mengingat"
_BARE_LEGAL_BASIS_LABEL_RE = re.compile(r"(?im)^[ \t]*" + _BARE_LEGAL_BASIS_LABEL_ANCHOR + r"[ \t]*:?[ \t]*$")
_LABEL_LIST_START_RE = re.compile(r"\s*(?:\d+\.\s|Pasal\b|Undang|Peraturan|Keputusan)", re.IGNORECASE)
_CONSIDERATIONS_START_RE = re.compile(r"(?im)^[ \t]*(?:[a-z][.)][ \t]*)?bahwa\b")
_NUMBERED_LIST_START_RE = re.compile(r"(?m)(?:^|(?<=[;:,]))[ \t]*1\.\s")
_LEGAL_BASIS_DECLARATION_RE = re.compile("MEMUTUSKAN", re.IGNORECASE)
# Items of a list run together on one line follow the ";" of the item before.
_RUN_TOGETHER_ITEM_SPLIT_RE = re.compile(r"(?<=;)\s*(?=\d+\.\s)")
_LEGAL_BASIS_ITEM_NUMBER_RE = re.compile(r"\s*(\d+)\.\s")
_REVOCATION_ARTICLE_BOUND_RE = re.compile("(?m)^" + ARTICLE_HEADER_CORE + r"\s*$")
_INLINE_ARTICLE_HEADING_RE = re.compile(r"\b" + ARTICLE_HEADER_CORE + ARTICLE_HEADING_FOLLOWER)
_HEADING_LEAD_CONTEXT = 16
# A list marker opens a line or follows the colon, semicolon or "dan" before its item; "Pasal 5." ends a sentence.
_LIST_MARKER_END_RE = re.compile(r"(?:^|[\n:;]|\b(?:dan|atau))[ \t]*(?:[A-Za-z]|\d{1,3})\.$")
# The last word of a chapter title in capitals ("KETENTUAN PENUTUP").
_CHAPTER_TITLE_END_RE = re.compile(r"(?<![^\W\d_])[A-Z]{2,}$")

# Longer phrases stand before the shorter ones they contain: ties go to the earlier rule.
_LEGISLATION_TYPE_KEYWORD_RULES: tuple[tuple[tuple[str, ...], LegislationType], ...] = (
    (("SURAT EDARAN",), LegislationType.SE),
    (("PERATURAN OTORITAS JASA KEUANGAN",), LegislationType.POJK),
    (("PERATURAN BANK INDONESIA",), LegislationType.PBI),
    (("PERATURAN ANGGOTA DEWAN GUBERNUR",), LegislationType.PADG),
    (("PERATURAN MENTERI",), LegislationType.PERMEN),
    (("BADAN PENYELENGGARA JAMINAN SOSIAL",), LegislationType.PERBPJS),
    (("PERATURAN DIREKTUR JENDERAL",), LegislationType.PERDIRJEN),
    (("PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG",), LegislationType.PERPPU),
    (("PERATURAN PEMERINTAH",), LegislationType.PP),
    (("PERATURAN PRESIDEN",), LegislationType.PERPRES),
    (("KEPUTUSAN",), LegislationType.KEP),
    (("INSTRUKSI PRESIDEN",), LegislationType.INPRES),
    (("INSTRUKSI MENTERI",), LegislationType.INMEN),
    (("UNDANG-UNDANG DASAR NEGARA REPUBLIK INDONESIA",), LegislationType.UUD),
    (("UNDANG-UNDANG DASAR",), LegislationType.UUD),
    (("UNDANG-UNDANG",), LegislationType.UU),
)


def _build_type_to_keyword_variants() -> dict[LegislationType, list[tuple[str, ...]]]:
    variants: dict[LegislationType, list[tuple[str, ...]]] = {}
    for keywords, legislation_type in _LEGISLATION_TYPE_KEYWORD_RULES:
        variants.setdefault(legislation_type, []).append(keywords)
    return variants


_TYPE_TO_KEYWORD_VARIANTS = _build_type_to_keyword_variants()
# A keyword counts only as whole words: "PERUNDANG-UNDANGAN" names no "UNDANG-UNDANG".
_KEYWORD_RES = {
    keyword: re.compile(r"(?<![\w-])" + re.escape(keyword) + r"(?![\w-])")
    for keywords, _ in _LEGISLATION_TYPE_KEYWORD_RULES
    for keyword in keywords
}

# Issuer codes inside a slash number that settle the type on their own.
_NUMBER_CODE_TYPES = {
    "POJK": LegislationType.POJK,
    "PBI": LegislationType.PBI,
    "SEOJK": LegislationType.SE,
}


# --- Entry -----------------------------------------------------------------------


def extract_regulation_metadata(
    full_text: str, pdf_path: str | os.PathLike[str]
) -> VIVarizareruVevezaMetadata:
    """Read a regulation's document metadata from its element texts joined by "\\n"."""
    title = _read_title(full_text, pdf_path)
    number_candidates = _extract_regulation_number_candidates(full_text[:_NUMBER_SCAN_WINDOW])
    # The own number stands in the opening declaration; the considerations after it cite other laws.
    opening = _cut_at_preamble(full_text[:_TITLE_SCAN_WINDOW])
    regulation_number, year = _resolve_regulation_number(
        _read_title_number(title),
        _synthesize_number_year(opening[:_HEADER_NUMBER_WINDOW]),
        _extract_regulation_number_candidates(opening),
        full_text,
    )
    about = _read_subject(full_text)
    is_amendment = _read_amendment_flag(about)
    revokes_regulations = _extract_revoked_regulations(
        _strip_amendment_item_body(full_text, is_amendment)
    )
    legislation_type = _extract_legislation_type(regulation_number, full_text)
    legislation_sub_type = _extract_legislation_sub_type(legislation_type, full_text)
    amends_regulations = _extract_amended_regulations(full_text, is_amendment)
    if not amends_regulations:
        amended_id = _qualify_amends_regulation(
            _derive_amends_regulation(is_amendment, number_candidates, about, regulation_number),
            legislation_type,
            legislation_sub_type,
            about,
        )
        amends_regulations = [amended_id] if amended_id else []
    date, enacted_on, effective_date = _extract_dates(full_text, full_text[-_TAIL_SCAN_WINDOW:])
    return VIVarizareruVevezaMetadata(
        title=title,
        regulation_number=regulation_number,
        year=year,
        is_amendment=is_amendment,
        legislation_type=legislation_type,
        legislation_sub_type=legislation_sub_type,
        about=about,
        date=date,
        enacted_on=enacted_on,
        effective_date=effective_date,
        amends_regulations=amends_regulations,
        revokes_regulations=revokes_regulations,
        legal_bases=_extract_legal_bases(full_text),
        regulation_id=_build_regulation_id(
            legislation_type, regulation_number, year, legislation_sub_type
        ),
        version_tag=_build_version_tag(effective_date, enacted_on, date, year),
    )


def _read_title(full_text: str, pdf_path: str | os.PathLike[str]) -> str:
    match = _TITLE_RE.search(full_text[:_TITLE_SCAN_WINDOW])
    if match is None:
        return Path(pdf_path).stem
    return _clean_heading(match.group(0))


def _read_title_number(title: str) -> str | None:
    match = REGULATION_NUMBER_RE.search(title)
    if match is None:
        return None
    number = _normalize_slash_number(match.group(1))
    return number if "/" in number else None


def _read_subject(full_text: str) -> str:
    match = TENTANG_RE.search(full_text[:_TITLE_SCAN_WINDOW])
    return _clean_heading(match.group(1)) if match else ""


def _read_amendment_flag(about: str) -> bool:
    # A law that enacts a government regulation in lieu of a law amends nothing.
    if RATIFICATION_RE.match(about):
        return False
    return AMENDMENT_SUBJECT_RE.match(about) is not None


def _clean_heading(capture: str) -> str:
    text = _WHITESPACE_RUN_RE.sub(" ", _truncate_at_first_lowercase_line(capture))
    return text.rstrip(_HEADING_TRAILING_CHARACTERS).strip()


def _truncate_at_first_lowercase_line(text: str) -> str:
    """The lines before the first one holding lower-case text: body prose ends a heading."""
    lines = text.split("\n")
    for index, line in enumerate(lines):
        stripped = line.strip()
        if stripped and stripped != stripped.upper():
            return "\n".join(lines[:index])
    return text


def _unique(ids: list[str]) -> list[str]:
    return list(dict.fromkeys(ids))


# --- Legislation type and sub-type ---------------------------------------------------


def _find_earliest_keyword_position(keywords: tuple[str, ...], header: str) -> int | None:
    positions = []
    for keyword in keywords:
        found = _KEYWORD_RES[keyword].search(header)
        if found is None:
            return None
        positions.append(found.start())
    return min(positions)


def _earliest_rule_type(header: str) -> LegislationType:
    best_type, best_position = LegislationType.UNKNOWN, len(header)
    for keywords, legislation_type in _LEGISLATION_TYPE_KEYWORD_RULES:
        position = _find_earliest_keyword_position(keywords, header)
        if position is not None and position < best_position:
            best_type, best_position = legislation_type, position
    return best_type


def _cut_at_preamble(header: str) -> str:
    """The header up to the preamble.

    Scans read the margin labels of the preamble ("Menimbang" alone on its line)
    before the title heading: such a label before the title cuts nothing.
    """
    title = _TITLE_RE.search(header)
    title_start = title.start() if title else 0
    for boundary in _PREAMBLE_BOUNDARY_RE.finditer(header):
        if boundary.start() < title_start and _is_label_line(header, boundary):
            continue
        return header[: boundary.start()]
    return header


def _is_label_line(text: str, keyword: re.Match[str]) -> bool:
    line_start = text.rfind("\n", 0, keyword.start()) + 1
    line_end = text.find("\n", keyword.end())
    line = text[line_start : line_end if line_end != -1 else len(text)]
    return line.strip().rstrip(":").rstrip().upper() == keyword.group(0).upper()


def _extract_legislation_type(regulation_number: str, full_text: str) -> LegislationType:
    code = LEGISLATION_TYPE_FROM_NUMBER_RE.search(regulation_number)
    if code is not None and code.group(1).upper() in _NUMBER_CODE_TYPES:
        return _NUMBER_CODE_TYPES[code.group(1).upper()]
    header = _cut_at_preamble(full_text[:_HEADER_SCAN_WINDOW].upper())
    # A gazette declaration's own NOMOR must not stand in for the declaration's.
    header = STATE_GAZETTE_DECLARATION_RE.sub(" ", header)
    nomor = header.find("NOMOR")
    if nomor == -1:
        if _CONSTITUTION_START_RE.match(header):
            return LegislationType.UUD
        return LegislationType.UNKNOWN
    return _earliest_rule_type(header[:nomor])


def _extract_legislation_sub_type(
    legislation_type: LegislationType | str, text: str
) -> str | None:
    """The issuer or ministry named after the type phrase ("KEUANGAN"), or None."""
    variants = _TYPE_TO_KEYWORD_VARIANTS.get(legislation_type)
    if not variants:
        return None
    header = _WHITESPACE_RUN_RE.sub(" ", _cut_at_preamble(text[:_HEADER_SCAN_WINDOW].upper()))
    for keywords in variants:
        position = _find_earliest_keyword_position(keywords, header)
        if position is not None:
            match_end = position + len(keywords[0])
            break
    else:
        return None
    remainder = _SUB_TYPE_REMAINDER_RE.match(header[match_end:])
    sub_type = remainder.group(1).strip(_HEADING_TRAILING_CHARACTERS) if remainder else ""
    if sub_type.startswith(_SUB_TYPE_REJECTED_PREFIXES):
        return None
    if any(character.isdigit() for character in sub_type) or len(sub_type) > _SUB_TYPE_MAX_LENGTH:
        return None
    return sub_type or None


# --- Number and year -------------------------------------------------------------------


def _normalize_slash_number(raw: str) -> str:
    # A sentence's full stop after the number is no part of it ("112/PMK.03/2022.").
    return _WHITESPACE_RUN_RE.sub("", raw).rstrip(".")


def _extract_regulation_number_candidates(text: str) -> list[str]:
    """Slash numbers in order of appearance, skipping gazette and court numbers."""
    candidates = []
    for match in REGULATION_NUMBER_RE.finditer(text):
        number = _normalize_slash_number(match.group(1))
        if "/" not in number:
            continue
        context = text[max(0, match.start() - _CANDIDATE_CONTEXT_LENGTH) : match.start()]
        if STATE_GAZETTE_CONTEXT_RE.search(context) or COURT_CONTEXT_RE.search(context):
            continue
        candidates.append(number)
    return candidates


def _synthesize_number_year(text: str) -> str | None:
    """The earliest "NOMOR X TAHUN YYYY" of the text as "X/YYYY"."""
    matches = [
        match
        for pattern in (NOMOR_TAHUN_RE, NOMOR_TAHUN_ALPHA_RE, NOMOR_TAHUN_ROMAN_RE)
        if (match := pattern.search(text)) is not None
    ]
    if not matches:
        return None
    earliest = min(matches, key=lambda match: match.start())
    return _WHITESPACE_RUN_RE.sub(" ", earliest.group(1)) + "/" + earliest.group(2)


def _resolve_regulation_number(
    title_number: str | None,
    header_number: str | None,
    number_candidates: list[str],
    full_text: str,
) -> tuple[str, int]:
    number = (
        title_number
        or header_number
        or (number_candidates[0] if number_candidates else None)
        or _synthesize_number_year(_cut_at_preamble(full_text[:_TITLE_SCAN_WINDOW]))
        or UNKNOWN_REGULATION_NUMBER
    )
    year = YEAR_RE.search(number) or YEAR_RE.search(full_text[:_YEAR_SCAN_WINDOW])
    return number, int(year.group(1)) if year else 0


# --- Dates -------------------------------------------------------------------------------


# A place-and-date clause spans at most three lines up to the word before its anchor and three
# words after it; an effective-date clause holds at most five words after its anchor and one word
# before the white space before it; a revocation formula at most two words before its anchor.
_PLACE_AND_DATE_LINES = 2
_PLACE_AND_DATE_WORDS_AFTER_ANCHOR = 3
_EFFECTIVE_DATE_WORDS_AFTER_ANCHOR = 5
_EFFECTIVE_DATE_LEAD_LENGTH = len("mulai")
# Both forms of an amendment declaration end within two words after their anchor (the verb's
# look-ahead reads at most "Surat Edaran" or "Undang- Undang").
_AMENDMENT_DECLARATION_WORDS_AFTER_ANCHOR = 2
_REVOCATION_INDICATOR_WORDS_AFTER_ANCHOR = 4
_REVOCATION_INDICATOR_WORDS_BEFORE_ANCHOR = 2
_WORD_RUN_RES = {
    count: re.compile(r"\S*(?:\s+\S+){0,%d}" % count)
    for count in (
        _PLACE_AND_DATE_WORDS_AFTER_ANCHOR,
        _EFFECTIVE_DATE_WORDS_AFTER_ANCHOR,
        _AMENDMENT_DECLARATION_WORDS_AFTER_ANCHOR,
        _REVOCATION_INDICATOR_WORDS_AFTER_ANCHOR,
    )
}


def _words_end(text: str, position: int, words_after: int) -> int:
    """Where the word at `position` and the `words_after` words after it end."""
    return _WORD_RUN_RES[words_after].match(text, position).end()


def _words_start(text: str, position: int, words_before: int) -> int:
    """Where the `words_before` words before `position` start."""
    start = position
    for _ in range(words_before):
        while start > 0 and text[start - 1].isspace():
            start -= 1
        while start > 0 and not text[start - 1].isspace():
            start -= 1
    return start


def _anchor_positions(text: str, anchor: str) -> list[int]:
    """Where the anchor stands, matched as the date patterns match it (ignoring case)."""
    if not text.isascii():
        return [match.start() for match in re.finditer(re.escape(anchor), text, re.IGNORECASE)]
    # In ASCII text ignoring case is lower-casing, and lower-casing keeps every offset.
    lowered, positions = text.lower(), []
    position = lowered.find(anchor)
    while position != -1:
        positions.append(position)
        position = lowered.find(anchor, position + 1)
    return positions


def _merged(spans: list[Span]) -> list[Span]:
    merged: list[Span] = []
    for start, end in sorted(spans):
        if merged and start <= merged[-1][1]:
            merged[-1] = (merged[-1][0], max(end, merged[-1][1]))
        else:
            merged.append((start, end))
    return merged


def _line_start(text: str, position: int, lines_up: int) -> int:
    start = text.rfind("\n", 0, position) + 1
    for _ in range(lines_up):
        if start == 0:
            break
        start = text.rfind("\n", 0, start - 1) + 1
    return start


def _line_end(text: str, position: int, lines_down: int) -> int:
    end = text.find("\n", position)
    for _ in range(lines_down):
        if end == -1:
            break
        end = text.find("\n", end + 1)
    return len(text) if end == -1 else end


def _place_and_date_spans(text: str) -> list[Span]:
    """Stretches that hold every place-and-date match of the text whole; nothing outside does."""
    return _merged(
        [
            (
                _line_start(text, _words_start(text, position, 1), _PLACE_AND_DATE_LINES),
                _words_end(text, position, _PLACE_AND_DATE_WORDS_AFTER_ANCHOR),
            )
            for position in _anchor_positions(text, PLACE_AND_DATE_ANCHOR)
        ]
    )


def _effective_date_spans(text: str) -> list[Span]:
    """Stretches that hold every effective-date match of the text whole; nothing outside does."""
    spans = []
    for position in _anchor_positions(text, EFFECTIVE_DATE_ANCHOR):
        start = position
        while start > 0 and text[start - 1].isspace():
            start -= 1
        end = _words_end(text, position, _EFFECTIVE_DATE_WORDS_AFTER_ANCHOR)
        spans.append((max(0, start - _EFFECTIVE_DATE_LEAD_LENGTH), end))
    return _merged(spans)


def _amendment_declaration_spans(text: str) -> list[Span]:
    """Stretches that hold every amendment declaration of the text whole; nothing outside does."""
    opener_spans = [
        (position, _words_end(text, position, _AMENDMENT_DECLARATION_WORDS_AFTER_ANCHOR))
        for position in _anchor_positions(text, AMENDMENT_OPENER_ANCHOR)
    ]
    verb_spans = [
        (_line_start(text, position, 0), _words_end(text, position, _AMENDMENT_DECLARATION_WORDS_AFTER_ANCHOR))
        for position in _anchor_positions(text, AMENDMENT_VERB_ANCHOR)
    ]
    return _merged(opener_spans + verb_spans)


def _revocation_indicator_spans(text: str) -> list[Span]:
    return _merged(
        [
            (
                _words_start(text, position, _REVOCATION_INDICATOR_WORDS_BEFORE_ANCHOR),
                _words_end(text, position, _REVOCATION_INDICATOR_WORDS_AFTER_ANCHOR),
            )
            for position in _anchor_positions(text, REVOCATION_INDICATOR_ANCHOR)
        ]
    )


def _anchor_line_spans(text: str, anchor: str) -> list[Span]:
    """The lines on which the anchor stands."""
    return _merged(
        [(_line_start(text, position, 0), _line_end(text, position, 0)) for position in _anchor_positions(text, anchor)]
    )


def _search_in_spans(pattern: re.Pattern[str], text: str, spans: list[Span]) -> re.Match[str] | None:
    # Spans are disjoint and hold every match whole, so the first found is the leftmost of the text.
    for start, end in spans:
        match = pattern.search(text, start, end)
        if match is not None:
            return match
    return None


class _PlaceAndDateSearch:
    """Searches the tail, then the full text, each only where its place-and-date anchors stand."""

    def __init__(self, tail: str, full_text: str) -> None:
        self._texts = [(tail, _place_and_date_spans(tail)), (full_text, _place_and_date_spans(full_text))]

    def __call__(self, pattern: re.Pattern[str]) -> re.Match[str] | None:
        for text, spans in self._texts:
            match = _search_in_spans(pattern, text, spans)
            if match is not None:
                return match
        return None


def _parse_id_date(day: str, month_name: str, month_number: str, year: str) -> datetime.date | None:
    """A clause's date, its month named ("Agustus") or numbered ("30-12-2025")."""
    month = int(month_number) if month_number else MONTH_ID.get(month_name.lower())
    if month is None:
        return None
    try:
        return datetime.date(int(year), month, int(day))
    except ValueError as error:
        logger.warning(
            "Failed to parse date_id (day=%s, month_name=%s, year=%s): %s",
            day,
            month_name or month_number,
            year,
            error,
            exc_info=True,
        )
        return None


def _extract_dates(
    full_text: str, tail: str
) -> tuple[datetime.date | None, datetime.date | None, datetime.date | None]:
    """(signing, promulgation, effective) dates; the enactment block in the tail wins."""
    search_tail_then_full = _PlaceAndDateSearch(tail, full_text)
    signing_date = None
    for pattern in (DITETAPKAN_RE, DISAHKAN_RE, ISSUANCE_RE):
        match = search_tail_then_full(pattern)
        if match is not None:
            signing_date = _parse_id_date(*match.groups())
            break
    promulgation = search_tail_then_full(DIUNDANGKAN_RE)
    enacted_on = _parse_id_date(*promulgation.groups()) if promulgation else None
    return signing_date, enacted_on, _effective_date(full_text, tail, signing_date, enacted_on)


def _effective_date(
    full_text: str,
    tail: str,
    signing_date: datetime.date | None,
    enacted_on: datetime.date | None,
) -> datetime.date | None:
    tail_clauses = _find_effective_date_clauses(tail)
    full_clauses = _find_effective_date_clauses(full_text)
    # A clause tied to establishment can stand incidentally (in an annex): it decides last.
    chosen = (
        _strong_clauses(tail_clauses) or _strong_clauses(full_clauses) or tail_clauses or full_clauses
    )
    if not chosen:
        return None
    # The final entry-into-force clause is the regulation's own; earlier ones concern single matters.
    *date, promulgated, established = chosen[-1]
    if established:
        return signing_date
    if promulgated:
        return enacted_on
    return _parse_id_date(*date)


def _find_effective_date_clauses(text: str) -> list[tuple[str, ...]]:
    return [
        clause
        for start, end in _effective_date_spans(text)
        for clause in EFFECTIVE_DATE_RE.findall(text, start, end)
    ]


def _strong_clauses(clauses: list[tuple[str, ...]]) -> list[tuple[str, ...]]:
    return [clause for clause in clauses if not clause[EFFECTIVE_DATE_ESTABLISHED_INDEX]]


# --- Identifiers and version tags -------------------------------------------------------


def _regulation_id_prefix(
    legislation_type: LegislationType | str, legislation_sub_type: str | None = None
) -> str:
    code = str(legislation_type)
    if legislation_type in LEGISLATION_TYPES_WITH_SUB_TYPE_IN_ID and legislation_sub_type:
        return f"{code} {legislation_sub_type}"
    return code


def _build_regulation_id(
    legislation_type: LegislationType | str,
    regulation_number: str,
    year: int,
    legislation_sub_type: str | None = None,
) -> str | None:
    # The constitution has no number: its year names it.
    if legislation_type == LegislationType.UUD and year != 0:
        return f"{LegislationType.UUD} {year}"
    if (
        regulation_number == UNKNOWN_REGULATION_NUMBER
        or legislation_type == LegislationType.UNKNOWN
        or year == 0
    ):
        return None
    prefix = _regulation_id_prefix(legislation_type, legislation_sub_type)
    if "/" in regulation_number:
        return f"{prefix} {regulation_number}"
    return f"{prefix} {regulation_number}/{year}"


def _build_version_tag(
    effective_date: datetime.date | None,
    enacted_on: datetime.date | None,
    signing_date: datetime.date | None,
    year: int,
) -> str | None:
    for date in (effective_date, enacted_on, signing_date):
        if date is not None:
            return date.isoformat()
    return str(year) if year else None


def _derive_amends_regulation(
    is_amendment: bool, number_candidates: list[str], about: str, regulation_number: str
) -> str | None:
    """The bare number of the regulation amended, from the opening's numbers or the subject."""
    if not is_amendment:
        return None
    if len(number_candidates) >= _MIN_CANDIDATES_FOR_AMENDMENT:
        # The opening repeats the own number; a regulation never amends itself.
        others = [number for number in number_candidates[1:] if number != regulation_number]
        if others:
            return others[0]
    return _synthesize_number_year(about)


def _qualify_amends_regulation(
    amends_number: str | None,
    legislation_type: LegislationType | str,
    legislation_sub_type: str | None = None,
    about: str = "",
) -> str | None:
    """The amended number as an id, of the type the subject names, else of the own type."""
    if not amends_number or legislation_type == LegislationType.UNKNOWN:
        return None
    subject_type = _resolve_citation_legislation_type(about)
    if subject_type != LegislationType.UNKNOWN:
        legislation_type = subject_type
        legislation_sub_type = _extract_legislation_sub_type(subject_type, about)
    return f"{_regulation_id_prefix(legislation_type, legislation_sub_type)} {amends_number}"


# --- Legal bases, citations and references ------------------------------------------------


def _resolve_citation_legislation_type(item: str) -> LegislationType:
    """The type named earliest in a citation; "Undang- Undang" reads as "UNDANG-UNDANG".

    A type's name keeps its type across a line break or a run of spaces ("Peraturan\nPresiden").
    """
    joined = _HYPHEN_LINE_BREAK_RE.sub("-", item.upper())
    return _earliest_rule_type(_WHITESPACE_RUN_RE.sub(" ", joined))


def _get_citation_year(number: str, year_group: str | None) -> int:
    candidate = year_group if year_group else number.rsplit("/", 1)[-1]
    return int(candidate) if YEAR_RE.fullmatch(candidate) else 0


def _resolve_regulation_id_from_citation(citation: re.Match[str]) -> str | None:
    type_phrase = citation.group("type")
    legislation_type = _resolve_citation_legislation_type(type_phrase)
    if legislation_type == LegislationType.UNKNOWN:
        return None
    number = _normalize_slash_number(citation.group("number"))
    year = _get_citation_year(number, citation.group("year"))
    sub_type = _extract_legislation_sub_type(legislation_type, type_phrase)
    return _build_regulation_id(legislation_type, number, year, sub_type)


def resolve_regulation_reference(text: str) -> str | None:
    """The id of the regulation that the first "Nomor N Tahun YYYY" of a reference names."""
    legislation_type = _resolve_citation_legislation_type(text)
    if legislation_type == LegislationType.UNKNOWN:
        return None
    reference = NOMOR_TAHUN_RE.search(text)
    slash_number = _first_slash_number(text, reference.start() if reference else len(text))
    if slash_number is not None:
        number, year = slash_number, _get_citation_year(slash_number, None)
    elif reference is not None:
        number, year = reference.group(1), int(reference.group(2))
    else:
        # Only the constitution is cited by its year alone.
        year_match = YEAR_RE.search(text)
        if year_match is None:
            return None
        number, year = UNKNOWN_REGULATION_NUMBER, int(year_match.group(1))
    sub_type = _extract_legislation_sub_type(legislation_type, text)
    return _build_regulation_id(legislation_type, number, year, sub_type)


def _first_slash_number(text: str, before: int) -> str | None:
    """A ministry's slash number ("16/M-IND/PER/2/2011") that stands first, before `before`."""
    number = REGULATION_NUMBER_RE.search(text, 0, before)
    if number is None:
        return None
    normalized = _normalize_slash_number(number.group(1))
    return normalized if "/" in normalized else None


def _extract_legal_bases(full_text: str) -> list[str]:
    label = _search_in_spans(
        _BARE_LEGAL_BASIS_LABEL_RE, full_text, _anchor_line_spans(full_text, _BARE_LEGAL_BASIS_LABEL_ANCHOR)
    )
    if label is not None and not _LABEL_LIST_START_RE.match(full_text, label.end()):
        return _resolve_legal_basis_items(_list_after_considerations(full_text, label.end()))
    block = LEGAL_BASIS_BLOCK_RE.search(full_text)
    if block is None:
        return []
    return _resolve_legal_basis_items(block.group(1))


def _list_after_considerations(full_text: str, start: int) -> str:
    """The numbered list after the considerations, up to the declaration; "" when either is missing."""
    considerations = _CONSIDERATIONS_START_RE.search(full_text, start)
    if considerations is None:
        return ""
    first_item = _NUMBERED_LIST_START_RE.search(full_text, considerations.end())
    if first_item is None:
        return ""
    declaration = _LEGAL_BASIS_DECLARATION_RE.search(full_text, first_item.end())
    return full_text[first_item.start() : declaration.start()] if declaration else ""


def _resolve_legal_basis_items(block: str) -> list[str]:
    items = _split_legal_basis_items(_LINE_INDENT_RE.sub("", block))
    resolved = (resolve_regulation_reference(item.strip()) for item in items if item.strip())
    return _unique([regulation_id for regulation_id in resolved if regulation_id])


def _split_legal_basis_items(block: str) -> list[str]:
    """Items at numbered line starts, and where the loader joined lines, at the next item's number after a ";"."""
    items = []
    for line_item in LEGAL_BASIS_ITEM_SPLIT_RE.split(block):
        start, number = 0, _legal_basis_item_number(line_item, 0)
        for boundary in _RUN_TOGETHER_ITEM_SPLIT_RE.finditer(line_item):
            following = _legal_basis_item_number(line_item, boundary.end())
            if number is not None and following == number + 1:
                items.append(line_item[start : boundary.start()])
                start, number = boundary.end(), following
        items.append(line_item[start:])
    return items


def _legal_basis_item_number(text: str, position: int) -> int | None:
    number = _LEGAL_BASIS_ITEM_NUMBER_RE.match(text, position)
    return int(number.group(1)) if number else None


# --- Amended regulations -------------------------------------------------------------------


def _find_amendment_item_body_spans(full_text: str, is_amendment: bool) -> list[Span]:
    """Every "Pasal I" body: from its header to the next roman header of another numeral."""
    if not is_amendment:
        return []
    headers = list(AMENDMENT_ROMAN_ARTICLE_BOUND_RE.finditer(full_text))
    spans = []
    for index, header in enumerate(headers):
        if header.group(1).upper() != "I":
            continue
        end = next(
            (later.start() for later in headers[index + 1 :] if later.group(1).upper() != "I"),
            len(full_text),
        )
        spans.append((header.start(), end))
    return spans


def _find_amendment_quoted_payload_spans(full_text: str, is_amendment: bool) -> list[Span]:
    """The quoted amendment items of each "Pasal I" body, after its declaration."""
    payloads = []
    for start, end in _find_amendment_item_body_spans(full_text, is_amendment):
        item = AMENDMENT_QUOTED_ITEM_RE.search(full_text[start:end])
        if item is not None:
            payloads.append((start + item.start(), end))
    return payloads


def _strip_amendment_item_body(full_text: str, is_amendment: bool) -> str:
    spans = _find_amendment_item_body_spans(full_text, is_amendment)
    if not spans:
        return full_text
    kept, cursor = [], 0
    for start, end in spans:
        if start > cursor:
            kept.append(full_text[cursor:start])
        cursor = end
    kept.append(full_text[cursor:])
    return "".join(kept)


def _is_within(offset: int, spans: list[Span]) -> bool:
    return any(start <= offset < end for start, end in spans)


def _resolve_amended_id(window: str) -> str | None:
    # The first citation is the base regulation; later ones are its earlier amenders.
    citation = REGULATION_CITATION_RE.search(window)
    return _resolve_regulation_id_from_citation(citation) if citation else None


def _extract_amended_regulations(text: str, is_amendment: bool) -> list[str]:
    """Ids named by the operative amendment declarations, quoted "mengubah" lines skipped."""
    quoted_payloads = _find_amendment_quoted_payload_spans(text, is_amendment)
    amended = []
    declarations = (
        declaration
        for start, end in _amendment_declaration_spans(text)
        for declaration in AMENDMENT_DECLARATION_RE.finditer(text, start, end)
    )
    for declaration in declarations:
        if declaration.group("verb") is not None and _is_within(declaration.start(), quoted_payloads):
            continue
        window = text[declaration.end() : declaration.end() + _AMENDMENT_CITATION_WINDOW]
        regulation_id = _resolve_amended_id(window)
        if regulation_id:
            amended.append(regulation_id)
    return _unique(amended)


# --- Revoked regulations --------------------------------------------------------------------


def _extract_revoked_regulations(text: str) -> list[str]:
    """Ids of the regulations that the text's revocation clauses revoke in their entirety."""
    revoked: list[str] = []
    floor = 0
    verbs = (
        verb
        for start, end in _revocation_indicator_spans(text)
        for verb in REVOCATION_INDICATOR_RE.finditer(text, start, end)
    )
    for verb in verbs:
        preceding = text[floor : verb.start()]
        # Regulations kept in force stand before the clause, never in it.
        kept = None
        for kept in KEPT_IN_FORCE_RE.finditer(preceding):
            pass
        if kept is not None:
            preceding = preceding[kept.end() :]
        heading_end = _last_article_heading_end(preceding)
        if heading_end is not None:
            window = preceding[heading_end:]
        else:
            window = _build_unstructured_revocation_window(preceding)
        revoked.extend(_revoked_ids_in_window(window))
        floor = verb.end()
    return _unique(revoked)


def _last_article_heading_end(text: str) -> int | None:
    """Where the last article heading of the text ends: a "Pasal N" line, or one that opens its article
    inside a block, after a finished sentence or a chapter title ("... berlaku. Pasal 5 Pada saat ...")."""
    standalone = None
    for standalone in _REVOCATION_ARTICLE_BOUND_RE.finditer(text):
        pass
    inline_end = None
    for heading in _INLINE_ARTICLE_HEADING_RE.finditer(text, standalone.end() if standalone else 0):
        if _opens_article(text, heading.start()):
            inline_end = heading.end()
    if inline_end is not None:
        return inline_end
    return standalone.end() if standalone else None


def _opens_article(text: str, start: int) -> bool:
    end = start
    while end > 0 and text[end - 1].isspace():
        end -= 1
    if end == 0:
        return True
    before = text[max(0, end - _HEADING_LEAD_CONTEXT) : end]
    if before.endswith("."):
        # The dot of a list marker ("b. Pasal 5 Peraturan ...") ends no sentence.
        return _LIST_MARKER_END_RE.search(before) is None
    return _CHAPTER_TITLE_END_RE.search(before) is not None


def _build_unstructured_revocation_window(preceding: str) -> str:
    """The trailing lines that hold the clause: up to six, then only whole-citation lines."""
    lines = preceding.split("\n")
    taken, found = 0, False
    for count in range(1, len(lines) + 1):
        if found and REGULATION_CITATION_RE.search(lines[-count]) is None:
            break
        if not found and count > _UNSTRUCTURED_WINDOW_MAX_LINES:
            break
        taken = count
        # Once a citation is in, the window only grows: it stays in.
        if not found:
            found = REGULATION_CITATION_RE.search("\n".join(lines[-count:])) is not None
    # A type name broken over lines ("Peraturan Pemerintah\nPengganti Undang-Undang") starts a line higher.
    while found and taken < len(lines) and _citation_starts_in_first_line(lines[-taken - 1 :]):
        taken += 1
    return "\n".join(lines[-taken:]) if taken else ""


def _citation_starts_in_first_line(lines: list[str]) -> bool:
    citation = REGULATION_CITATION_RE.search("\n".join(lines))
    return citation is not None and citation.start() < len(lines[0])


def _revoked_ids_in_window(window: str) -> list[str]:
    item_starts = sorted(
        match.start()
        for pattern in (REVOCATION_ITEM_SPLIT_RE, REVOCATION_NUMBERED_ITEM_SPLIT_RE)
        for match in pattern.finditer(window)
    )
    bounds = [0, *item_starts, len(window)]
    revoked = []
    for start, end in zip(bounds, bounds[1:]):
        item = window[start:end]
        citation = REGULATION_CITATION_RE.search(item)
        if citation is None:
            continue
        if _is_provision_scoped(item[: citation.start()]) or _is_provision_scoped_after(
            item[citation.end() :]
        ):
            continue
        regulation_id = _resolve_regulation_id_from_citation(citation)
        if regulation_id:
            revoked.append(regulation_id)
    return revoked


def _is_provision_scoped(pre_citation: str) -> bool:
    """Whether the text before a citation ends in locators naming an article or a group."""
    tail = pre_citation.rstrip()
    if not tail:
        return False
    if REVOCATION_ARBITRARY_SCOPE_RE.search(tail) or REVOCATION_SUBJECT_SCOPE_RE.search(tail):
        return True
    seen_anchor = False
    while tail:
        unit = REVOCATION_SCOPE_UNIT_RE.search(tail)
        if unit is not None:
            if unit.group("pasal_num") is not None or unit.group("scope_anchor") is not None:
                seen_anchor = True
            tail = tail[: unit.start()].rstrip()
            continue
        connector = REVOCATION_SCOPE_CONNECTOR_RE.search(tail)
        if connector is None:
            break
        tail = tail[: connector.start()].rstrip()
    return seen_anchor


def _is_provision_scoped_after(post_citation: str) -> bool:
    if REVOCATION_ARBITRARY_SCOPE_RE.search(post_citation):
        return True
    unit = REVOCATION_SCOPE_UNIT_LEADING_RE.match(post_citation.lstrip(" ,;"))
    return unit is not None and unit.group("pasal_num") is not None
