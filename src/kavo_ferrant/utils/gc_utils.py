"""Pausing the cyclic garbage collector while a step converts elements in bulk."""

from __future__ import annotations

import contextlib
import gc
import threading

_lock = threading.Lock()
_holders = 0
_was_enabled = False


class _CyclicGCPause(contextlib.ContextDecorator):
    """The pause that paused_cyclic_gc gives; it keeps no state of its own, so one instance serves
    as a decorator on every call, from every thread, and nests."""

    def __enter__(self) -> None:
        global _holders, _was_enabled
        with _lock:
            if _holders == 0:
                _was_enabled = gc.isenabled()
                gc.disable()
            _holders += 1

    def __exit__(self, *exc_info: object) -> None:
        global _holders
        with _lock:
            _holders -= 1
            if _holders == 0 and _was_enabled:
                gc.enable()


def paused_cyclic_gc() -> contextlib.ContextDecorator:
    """Keep the cyclic collector off for the duration of the block.

    A bulk conversion creates many small acyclic objects, whose allocation would otherwise trigger
    full collections that walk every object of the process in the middle of the step. Reference
    counting still frees everything as usual. The blocks of all threads share one pause: the first
    to enter records whether the collector was on, the last to leave restores that, also when a
    block raises. Usable as a decorator.
    """
    return _CyclicGCPause()
