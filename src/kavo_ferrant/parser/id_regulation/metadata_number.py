"""The regulation's own number and year."""

from __future__ import annotations

import re

from kavo_ferrant.parser.id_regulation.metadata_text import WHITESPACE_RUN_RE, normalize_slash_number
from kavo_ferrant.parser.id_regulation.metadata_title import (
    TITLE_RE,
    TITLE_SCAN_WINDOW,
    before_subject,
    heading_start,
    read_header,
)
from kavo_ferrant.parser.id_regulation.models import UNKNOWN_REGULATION_NUMBER
from kavo_ferrant.utils.id_regulation_constants import (
    COURT_CONTEXT_RE,
    NOMOR_TAHUN_ALPHA_RE,
    NOMOR_TAHUN_RE,
    NOMOR_TAHUN_ROMAN_RE,
    NUMBER_WORD,
    REGULATION_NUMBER_RE,
    STATE_GAZETTE_CONTEXT_RE,
    YEAR_RE,
)


# How far before a slash number a gazette or court mention disqualifies it.
_CANDIDATE_CONTEXT_LENGTH = 120
# Where the year stands when the number holds none, in characters of the joined text.
_YEAR_SCAN_WINDOW = 500
# Older headers spell the number word "NO.", "Nomer" or "Nomer." ("NO. 17 TAHUN 1946"); the 1949 volume puts
# the year first and repeats the pair in slash form ("(UU) 1949 No. 10 (10/1949)"), which tells it from a
# gazette's "1932 No. 517" wherever it stands.
_OLDER_HEADER_NUMBER_RE = re.compile(
    r"\b" + NUMBER_WORD + r"[ \t]*(?P<number>\d+)(?=\s+TAHUN\b)"
    r"|\b(?P<year>(?:19|20)\d{2})[ \t]+" + NUMBER_WORD + r"[ \t]*(?P<paired>\d+)\s*\(\s*(?P=paired)\s*/\s*(?P=year)\s*\)",
    re.IGNORECASE,
)
# The year first right after the type words ("UNDANG-UNDANG 1947 Nomer. 19.") needs no slash form, but one
# that disagrees ("1949 No. 8 (9/1949)") leaves the number unread.
_YEAR_FIRST_AFTER_TYPE_RE = re.compile(
    r"(?:[^\W\d_][\w-]*\s+|\(\w+\)\s*){1,6}?(?P<year>(?:19|20)\d{2})\s+" + NUMBER_WORD
    + r"[ \t]*(?P<number>\d+)\b(?!\s*\(\s*\d+\s*/)",
    re.IGNORECASE,
)


def extract_regulation_number_candidates(text: str) -> list[str]:
    """Slash numbers in order of appearance, skipping gazette and court numbers."""
    candidates = []
    for match in REGULATION_NUMBER_RE.finditer(text):
        number = normalize_slash_number(match.group(1))
        if "/" not in number:
            continue
        context = text[max(0, match.start() - _CANDIDATE_CONTEXT_LENGTH) : match.start()]
        if STATE_GAZETTE_CONTEXT_RE.search(context) or COURT_CONTEXT_RE.search(context):
            continue
        candidates.append(number)
    return candidates


def synthesize_number_year(text: str) -> str | None:
    """The earliest "NOMOR X TAHUN YYYY" of the text as "X/YYYY"."""
    matches = [
        match
        for pattern in (NOMOR_TAHUN_RE, NOMOR_TAHUN_ALPHA_RE, NOMOR_TAHUN_ROMAN_RE)
        if (match := pattern.search(text)) is not None
    ]
    if not matches:
        return None
    earliest = min(matches, key=lambda match: match.start())
    return WHITESPACE_RUN_RE.sub(" ", earliest.group(1)) + "/" + earliest.group(2)


def resolve_regulation_number(
    title_number: str | None,
    header_number: str | None,
    number_candidates: list[str],
    full_text: str,
) -> tuple[str, int]:
    # Only the header gives the own number and year: the preamble after it cites other laws.
    header = before_subject(read_header(full_text[:TITLE_SCAN_WINDOW]))
    number = (
        title_number
        or header_number
        or (number_candidates[0] if number_candidates else None)
        or synthesize_number_year(header)
        or UNKNOWN_REGULATION_NUMBER
    )
    year = YEAR_RE.search(number) or YEAR_RE.search(header[:_YEAR_SCAN_WINDOW])
    return number, int(year.group(1)) if year else 0


def standard_header_number(text: str) -> str:
    """The text with the opening declaration's older number form written "NOMOR N TAHUN YYYY".

    Only the declaration from its type word on is read: a gazette masthead above it has numbers of its own.
    """
    window = text[:TITLE_SCAN_WINDOW]
    header = before_subject(read_header(window))
    # The header opens at the heading, where there is one: its offsets are the text's from there.
    offset = heading_start(window) or 0
    title = TITLE_RE.search(header)
    start = title.start() if title else 0
    match = _YEAR_FIRST_AFTER_TYPE_RE.match(header, start) or _OLDER_HEADER_NUMBER_RE.search(header, start)
    if match is None:
        return text
    if match.group("year") is None:
        written, begin = f"NOMOR {match.group('number')}", match.start()
    else:
        number = match.group("number") or match.group("paired")
        written, begin = f"NOMOR {number} TAHUN {match.group('year')}", match.start("year")
    return text[: offset + begin] + written + text[offset + match.end() :]
