"""Text helpers the metadata readers share: headings, slash numbers, and the clause windows
that keep each pattern to where its anchor stands."""

from __future__ import annotations

import functools
import re


Span = tuple[int, int]


_HEADING_TRAILING_CHARACTERS = " :,-"
_WHITESPACE_RUN_RE = re.compile(r"\s+")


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


def _normalize_slash_number(raw: str) -> str:
    # A sentence's full stop after the number is no part of it ("112/PMK.03/2022.").
    return _WHITESPACE_RUN_RE.sub("", raw).rstrip(".")


@functools.cache
def _word_run_re(words_after: int) -> re.Pattern[str]:
    return re.compile(r"\S*(?:\s+\S+){0,%d}" % words_after)


def _words_end(text: str, position: int, words_after: int) -> int:
    """Where the word at `position` and the `words_after` words after it end."""
    return _word_run_re(words_after).match(text, position).end()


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
