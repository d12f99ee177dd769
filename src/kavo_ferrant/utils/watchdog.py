"""A timer that acts once a deadline passes, for blocking I/O that a deadline must be able to cut."""

from __future__ import annotations

import math
import threading
from collections.abc import Callable
from types import TracebackType


def check_deadline_seconds(name: str, seconds: object) -> float:
    """`seconds` as a float when it is a positive finite number; ValueError naming `name` otherwise."""
    if isinstance(seconds, bool) or not isinstance(seconds, int | float) or not math.isfinite(seconds) or seconds <= 0:
        raise ValueError(f"{name} must be a positive, finite number of seconds, not {seconds!r}")
    return float(seconds)


class Watchdog:
    """Runs `on_expiry` on a timer thread `seconds` after entering, unless the block ends first.

    `on_expiry` must be safe to call while the guarded block is still running (shutting a socket
    down is: the blocked call then returns or fails).
    """

    def __init__(self, seconds: float, on_expiry: Callable[[], None]) -> None:
        self._expired = threading.Event()
        self._on_expiry = on_expiry
        self._timer = threading.Timer(seconds, self._expire)
        self._timer.daemon = True

    @property
    def expired(self) -> bool:
        return self._expired.is_set()

    def _expire(self) -> None:
        self._expired.set()
        self._on_expiry()

    def __enter__(self) -> Watchdog:
        self._timer.start()
        return self

    def __exit__(
        self, kind: type[BaseException] | None, error: BaseException | None, traceback: TracebackType | None
    ) -> None:
        self._timer.cancel()
