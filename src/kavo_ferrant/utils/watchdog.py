"""A timer that acts once a deadline passes, for blocking I/O that a deadline must be able to cut."""

from __future__ import annotations

import heapq
import itertools
import logging
import math
import threading
import time
from collections.abc import Callable
from types import TracebackType

_logger = logging.getLogger(__name__)


# About 31 years: a longer deadline is no bound anyone means, and it overflows the platform's clock
# types in socket timeouts and thread waits (about 9.2e9 seconds), so it is taken as this one.
LONGEST_DEADLINE_SECONDS = 1e9
# The longest single wait of the timer thread; a watchdog given a farther deadline is waited for in slices.
_LONGEST_WAIT = 86_400.0


def check_deadline_seconds(name: str, seconds: object) -> float:
    """`seconds` as a float when it is a positive finite number, at most `LONGEST_DEADLINE_SECONDS`;
    ValueError naming `name` otherwise."""
    try:
        usable = (
            not isinstance(seconds, bool)
            and isinstance(seconds, int | float)
            and math.isfinite(seconds)
            and seconds > 0
        )
    except OverflowError:  # a whole number beyond any float
        usable = False
    if not usable:
        raise ValueError(f"{name} must be a positive, finite number of seconds, not {seconds!r}")
    return min(float(seconds), LONGEST_DEADLINE_SECONDS)


class Watchdog:
    """Runs `on_expiry` on a timer thread `seconds` after entering, unless the block ends first.

    `on_expiry` must be safe to call while the guarded block is still running (shutting a socket
    down is: the blocked call then returns or fails). Every watchdog of the process shares one
    timer thread, so guarding a short call costs no thread of its own.
    """

    def __init__(self, seconds: float, on_expiry: Callable[[], None]) -> None:
        self._seconds = seconds
        self._expired = threading.Event()
        self._on_expiry = on_expiry
        self._lock = threading.Lock()
        self._done = False

    @property
    def expired(self) -> bool:
        return self._expired.is_set()

    def _expire(self) -> None:
        with self._lock:
            if self._done:
                return
            self._done = True
            self._expired.set()
        self._on_expiry()

    def _cancel(self) -> None:
        with self._lock:
            self._done = True

    @property
    def _cancelled(self) -> bool:
        return self._done and not self._expired.is_set()

    def __enter__(self) -> Watchdog:
        _TIMERS.add(time.monotonic() + self._seconds, self)
        return self

    def __exit__(
        self, kind: type[BaseException] | None, error: BaseException | None, traceback: TracebackType | None
    ) -> None:
        self._cancel()
        _TIMERS.forget_cancelled()


class _TimerThread:
    """One daemon thread that fires the watchdogs of the process in the order of their deadlines."""

    # Ended watchdogs stay queued until their deadline; past this many the queue is compacted.
    _COMPACT_AT = 1024

    def __init__(self) -> None:
        self._condition = threading.Condition()
        self._queue: list[tuple[float, int, Watchdog]] = []
        self._order = itertools.count()
        self._thread: threading.Thread | None = None

    def add(self, when: float, watchdog: Watchdog) -> None:
        with self._condition:
            heapq.heappush(self._queue, (when, next(self._order), watchdog))
            # A forked child has no copy of the thread: start one wherever none runs.
            if self._thread is None or not self._thread.is_alive():
                self._thread = threading.Thread(target=self._run, name="kavo-watchdog", daemon=True)
                self._thread.start()
            self._condition.notify()

    def forget_cancelled(self) -> None:
        with self._condition:
            if len(self._queue) >= self._COMPACT_AT:
                self._queue = [entry for entry in self._queue if not entry[2]._cancelled]
                heapq.heapify(self._queue)

    def _run(self) -> None:
        while True:
            watchdog = self._next_due()
            try:
                watchdog._expire()
            except Exception:  # one failing expiry must not stop the deadlines queued behind it
                _logger.exception("A deadline's expiry failed")

    def _next_due(self) -> Watchdog:
        with self._condition:
            while True:
                while self._queue and self._queue[0][2]._cancelled:
                    heapq.heappop(self._queue)
                if not self._queue:
                    self._condition.wait()
                    continue
                delay = self._queue[0][0] - time.monotonic()
                if delay <= 0:
                    return heapq.heappop(self._queue)[2]
                self._condition.wait(min(delay, _LONGEST_WAIT))


_TIMERS = _TimerThread()
