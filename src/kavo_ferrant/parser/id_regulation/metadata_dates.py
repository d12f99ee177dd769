"""Signing, promulgation and effective dates, read from the place-and-date and entry-into-force clauses."""

from __future__ import annotations

import datetime
import re

from kavo_core.logging import LoggerManager

from kavo_ferrant.parser.id_regulation.metadata_text import (
    Span,
    TextIndex,
    anchor_positions,
    merge_spans,
    search_in_spans,
)
from kavo_ferrant.utils.id_regulation_constants import (
    DISAHKAN_RE,
    DITETAPKAN_RE,
    DIUNDANGKAN_RE,
    EFFECTIVE_DATE_ANCHOR,
    EFFECTIVE_DATE_ESTABLISHED_INDEX,
    EFFECTIVE_DATE_RE,
    ISSUANCE_RE,
    MONTH_ID,
    MONTH_ID_OLD_SPELLINGS,
    PLACE_AND_DATE_ANCHOR,
)

logger = LoggerManager().get_logger(__name__)

# A place-and-date clause spans at most three lines up to the word before its anchor and four
# words after it (a colon may stand before the date); an effective-date clause holds at most five
# words after its anchor and one word before the white space before it.
_PLACE_AND_DATE_LINES = 2
_PLACE_AND_DATE_WORDS_AFTER_ANCHOR = 4
_EFFECTIVE_DATE_WORDS_AFTER_ANCHOR = 5
_EFFECTIVE_DATE_LEAD_LENGTH = len("mulai")


def place_and_date_spans(index: TextIndex) -> list[Span]:
    """Stretches that hold every place-and-date match of the indexed text whole; nothing outside does."""
    return merge_spans(
        [
            (
                index.line_start(index.words_start(position, 1), _PLACE_AND_DATE_LINES),
                index.words_end(position, _PLACE_AND_DATE_WORDS_AFTER_ANCHOR),
            )
            for position in anchor_positions(index.text, PLACE_AND_DATE_ANCHOR)
        ]
    )


def effective_date_spans(index: TextIndex) -> list[Span]:
    """Stretches that hold every effective-date match of the indexed text whole; nothing outside does."""
    text, spans = index.text, []
    for position in anchor_positions(text, EFFECTIVE_DATE_ANCHOR):
        start = position
        while start > 0 and text[start - 1].isspace():
            start -= 1
        end = index.words_end(position, _EFFECTIVE_DATE_WORDS_AFTER_ANCHOR)
        spans.append((max(0, start - _EFFECTIVE_DATE_LEAD_LENGTH), end))
    return merge_spans(spans)


def _from(spans: list[Span], start: int) -> list[Span]:
    """The parts of the spans from `start` on: the spans of the text's tail."""
    return [(max(span_start, start), end) for span_start, end in spans if end > start]


class _PlaceAndDateSearch:
    """Searches the tail, then the full text, each only where its place-and-date anchors stand."""

    def __init__(self, index: TextIndex, tail_start: int) -> None:
        self._text = index.text
        spans = place_and_date_spans(index)
        self._spans = [_from(spans, tail_start), spans]

    def __call__(self, pattern: re.Pattern[str]) -> re.Match[str] | None:
        for spans in self._spans:
            match = search_in_spans(pattern, self._text, spans)
            if match is not None:
                return match
        return None


def _month_of(name: str) -> int | None:
    return MONTH_ID.get(name) or MONTH_ID_OLD_SPELLINGS.get(name)


def parse_id_date(day: str, month_name: str, month_number: str, year: str) -> datetime.date | None:
    """A clause's date, its month named ("Agustus") or numbered ("30-12-2025")."""
    month = int(month_number) if month_number else _month_of(month_name.lower())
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


def extract_dates(
    index: TextIndex, tail_start: int
) -> tuple[datetime.date | None, datetime.date | None, datetime.date | None]:
    """(signing, promulgation, effective) dates; the enactment block in the tail (the text from
    `tail_start` on) wins."""
    search_tail_then_full = _PlaceAndDateSearch(index, tail_start)
    signing_date = None
    for pattern in (DITETAPKAN_RE, DISAHKAN_RE, ISSUANCE_RE):
        match = search_tail_then_full(pattern)
        if match is not None:
            signing_date = parse_id_date(*match.groups())
            break
    promulgation = search_tail_then_full(DIUNDANGKAN_RE)
    enacted_on = parse_id_date(*promulgation.groups()) if promulgation else None
    return signing_date, enacted_on, _effective_date(index, tail_start, signing_date, enacted_on)


def _effective_date(
    index: TextIndex,
    tail_start: int,
    signing_date: datetime.date | None,
    enacted_on: datetime.date | None,
) -> datetime.date | None:
    spans = effective_date_spans(index)
    tail_clauses = _find_effective_date_clauses(index.text, _from(spans, tail_start))
    full_clauses = _find_effective_date_clauses(index.text, spans)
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
    return parse_id_date(*date)


def _find_effective_date_clauses(text: str, spans: list[Span]) -> list[tuple[str, ...]]:
    return [clause for start, end in spans for clause in EFFECTIVE_DATE_RE.findall(text, start, end)]


def _strong_clauses(clauses: list[tuple[str, ...]]) -> list[tuple[str, ...]]:
    return [clause for clause in clauses if not clause[EFFECTIVE_DATE_ESTABLISHED_INDEX]]
