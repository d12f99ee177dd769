"""PyMuPDF's messages go to the library's logger, unless the host routes them itself: a library writes nothing
to its host's standard output, which may be a protocol (JSON lines, a pipe), and overrides no choice its host made.

PyMuPDF writes its messages to the standard output it found at its import unless told otherwise (by
``pymupdf.set_messages``/``set_log`` or the ``PYMUPDF_MESSAGE``/``PYMUPDF_LOG`` variables). Only a destination
still left at that default is routed here; a host that routes the messages, before or after this import, keeps
its own routing.
"""

from __future__ import annotations

import logging
import os
import sys
from collections.abc import Callable
from typing import Any

import pymupdf
from kavo_core.utils.logger_manager import LoggerManager

_logger = LoggerManager().get_logger(__name__)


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
    route(pylogging_logger=_logger, pylogging_level=level)


route_pymupdf_messages()
