"""PyMuPDF's messages go to the library's logger: a library writes nothing to its host's standard output,
which may be a protocol (JSON lines, a pipe)."""

from __future__ import annotations

import logging

import pymupdf
from kavo_core.utils.logger_manager import LoggerManager

_logger = LoggerManager().get_logger(__name__)


def route_pymupdf_messages() -> None:
    """MuPDF's errors (such as "MuPDF error: format error: ...") as warnings, PyMuPDF's own trace as debug records."""
    pymupdf.set_messages(pylogging_logger=_logger, pylogging_level=logging.WARNING)
    pymupdf.set_log(pylogging_logger=_logger, pylogging_level=logging.DEBUG)


route_pymupdf_messages()
