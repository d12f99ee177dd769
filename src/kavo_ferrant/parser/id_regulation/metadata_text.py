"""Text helpers the metadata readers share: headings, slash numbers, and the clause windows
that keep each pattern to where its anchor stands."""

from __future__ import annotations

import bisect
import functools
import re

from kavo_ferrant import _native


Span = tuple[int, int]

HEADING_TRAILING_CHARACTERS = " :,-"
WHITESPACE_RUN_RE = re.compile(r"\s+")
_NEWLINE_RE = re.compile("\n")


def clean_heading(capture: str) -> str:
    text = WHITESPACE_RUN_RE.sub(" ", truncate_at_first_lowercase_line(capture))
    return text.rstrip(HEADING_TRAILING_CHARACTERS).strip()


def truncate_at_first_lowercase_line(text: str) -> str:
    """The lines before the first one holding lower-case text: body prose ends a heading."""
    lines = text.split("\n")
    for index, line in enumerate(lines):
        stripped = line.strip()
        if stripped and stripped != stripped.upper():
            return "\n".join(lines[:index])
    return text


def unique_in_order(ids: list[str]) -> list[str]:
    return list(dict.fromkeys(ids))


_DASHES = str.maketrans(dict.fromkeys("\u2010\u2011\u2012\u2013", "-"))


def normalize_slash_number(raw: str) -> str:
    # A sentence's full stop after the number is no part of it ("112/PMK.03/2022."); a line break inside
    # it is none either, and its dashes are hyphens.
    return WHITESPACE_RUN_RE.sub("", raw).rstrip(".").translate(_DASHES)


class TextIndex:
    """The line breaks and words of one text, found once, so that each window bound is a
    bisection rather than a walk back over a long line or a long word. One is built per document
    and handed to every reader that bounds its windows in that text."""

    def __init__(self, text: str) -> None:
        self._text = text
        self._length = len(text)

    @property
    def text(self) -> str:
        return self._text

    @functools.cached_property
    def _newlines(self) -> list[int]:
        return [match.start() for match in _NEWLINE_RE.finditer(self._text)]

    @functools.cached_property
    def _words(self) -> tuple[list[int], list[int]]:
        return _native.word_bounds(self._text)

    @property
    def _word_starts(self) -> list[int]:
        return self._words[0]

    @property
    def _word_ends(self) -> list[int]:
        return self._words[1]

    def words_end(self, position: int, words_after: int) -> int:
        """Where the word at `position` (if any) and the `words_after` words after it end."""
        index = bisect.bisect_right(self._word_starts, position) - 1
        inside = index >= 0 and self._word_ends[index] > position
        last = min(index + words_after, len(self._word_ends) - 1)
        if last < 0 or (not inside and last == index):
            return position
        return self._word_ends[last]

    def words_start(self, position: int, words_before: int) -> int:
        """Where the `words_before` words before `position` start."""
        if words_before == 0:
            return position
        index = bisect.bisect_right(self._word_starts, position - 1) - 1 - (words_before - 1)
        return self._word_starts[index] if index >= 0 else 0

    def line_start(self, position: int, lines_up: int) -> int:
        """The start of the line `lines_up` lines above the one holding `position`."""
        index = bisect.bisect_left(self._newlines, position) - 1 - lines_up
        return self._newlines[index] + 1 if index >= 0 else 0

    def line_end(self, position: int, lines_down: int) -> int:
        """The end of the line `lines_down` lines below the one holding `position`."""
        index = bisect.bisect_left(self._newlines, position) + lines_down
        return self._newlines[index] if index < len(self._newlines) else self._length


def anchor_positions(text: str, anchor: str) -> list[int]:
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


def merge_spans(spans: list[Span]) -> list[Span]:
    merged: list[Span] = []
    for start, end in sorted(spans):
        if merged and start <= merged[-1][1]:
            merged[-1] = (merged[-1][0], max(end, merged[-1][1]))
        else:
            merged.append((start, end))
    return merged


def anchor_line_spans(index: TextIndex, anchor: str) -> list[Span]:
    """The lines of the indexed text on which the anchor stands."""
    return merge_spans(
        [
            (index.line_start(position, 0), index.line_end(position, 0))
            for position in anchor_positions(index.text, anchor)
        ]
    )


def search_in_spans(pattern: re.Pattern[str], text: str, spans: list[Span]) -> re.Match[str] | None:
    # Spans are disjoint and hold every match whole, so the first found is the leftmost of the text.
    for start, end in spans:
        match = pattern.search(text, start, end)
        if match is not None:
            return match
    return None
