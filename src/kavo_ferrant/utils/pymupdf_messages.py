"""PyMuPDF's messages go to the library's logger, unless the host routes them itself: a library writes nothing
to its host's standard output, which may be a protocol (JSON lines, a pipe), and overrides no choice its host made.

PyMuPDF writes its messages to the standard output it found at its import unless told otherwise (by
``pymupdf.set_messages``/``set_log`` or the ``PYMUPDF_MESSAGE``/``PYMUPDF_LOG`` variables). Only a destination
still left at that default is routed here; a host that routes the messages, before or after this import, keeps
its own routing. A MuPDF error that changes nothing in what is read is a debug line; any other names the file
that a loader or router was reading when it came. Within `counted_messages` (the reading of one file), a
message that MuPDF repeats (a damaged file repeats one per object it looks for) is one line with its count.
"""

from __future__ import annotations

import logging
import os
import sys
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from contextvars import ContextVar
from typing import Any

import pymupdf
from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.utils.source_in_messages import current_source
from kavo_ferrant.utils.url_credentials import hide_in_text

_logger = LoggerManager().get_logger(__name__)

# MuPDF errors after which MuPDF reads the file as well as it can be read.
MESSAGES_THAT_CHANGE_NOTHING = (
    # Optional content without a default configuration: MuPDF shows every layer, as viewers do.
    "format error: No default Layer config",
)
# The distinct messages one reading keeps; past them, only how many more came.
_MAX_DISTINCT_MESSAGES = 100


def route_pymupdf_messages() -> None:
    """MuPDF's errors (such as "MuPDF error: format error: ...") as warnings, PyMuPDF's own trace as debug records,
    each where the host has not routed it."""
    _route_if_default("_g_out_message", "PYMUPDF_MESSAGE", pymupdf.set_messages, logging.WARNING)
    _route_if_default("_g_out_log", "PYMUPDF_LOG", pymupdf.set_log, logging.DEBUG)


def _route_if_default(current: str, variable: str, route: Callable[..., Any], level: int) -> None:
    # A PyMuPDF that keeps its destination elsewhere is routed as before: its default is standard output.
    destination = getattr(pymupdf, current, sys.stdout)
    if os.environ.get(variable) or destination is None or destination not in (sys.stdout, sys.__stdout__):
        return
    route(stream=_MessageRecords(level))


class _Tally:
    """The messages of one reading, each with the times it came, in the order they first came."""

    def __init__(self) -> None:
        self.counts: dict[tuple[int, str], int] = {}
        self.others = 0

    def add(self, level: int, text: str) -> None:
        key = (level, text)
        if key in self.counts:
            self.counts[key] += 1
        elif len(self.counts) < _MAX_DISTINCT_MESSAGES:
            self.counts[key] = 1
        else:
            self.others += 1

    def log(self, source: str | None) -> None:
        for (level, text), count in self.counts.items():
            _log(level, text, source, count)
        if self.others:
            _log(logging.WARNING, f"{self.others} more MuPDF message(s), past the {_MAX_DISTINCT_MESSAGES} kinds above", source, 1)


_tally: ContextVar[_Tally | None] = ContextVar("kavo_ferrant_pymupdf_messages", default=None)


@contextmanager
def counted_messages() -> Iterator[None]:
    """Within the block, each distinct MuPDF message is logged once, when the block ends, with its count."""
    tally = _Tally()
    token = _tally.set(tally)
    try:
        yield
    finally:
        _tally.reset(token)
        tally.log(current_source())


def _log(level: int, text: str, source: str | None, count: int) -> None:
    notes = [] if source is None else [f"reading {hide_in_text(source)!r}"]
    if count > 1:
        notes.append(f"{count} times")
    if notes:
        _logger.log(level, "%s (%s)", text, ", ".join(notes))
    else:
        _logger.log(level, "%s", text)


class _MessageRecords:
    """A message stream for PyMuPDF that makes each message a record of the library's logger."""

    def __init__(self, level: int) -> None:
        self._level = level

    def write(self, text: str) -> None:
        text = text.rstrip("\n")  # the print() that writes a message adds a line break of its own
        if not text:
            return
        changes_nothing = any(message in text for message in MESSAGES_THAT_CHANGE_NOTHING)
        level = logging.DEBUG if changes_nothing else self._level
        tally = _tally.get()
        if tally is not None:
            tally.add(level, text)
        elif changes_nothing:
            _logger.debug("%s", text)
        else:
            _log(level, text, current_source(), 1)

    def flush(self) -> None:
        """Records need no flushing."""


route_pymupdf_messages()
