"""Bounds a crawl in a test: a crawl that stalls fails the test instead of hanging the run."""

from __future__ import annotations

import os
import signal
import threading
from collections.abc import Callable
from typing import Any


def within(seconds: float, operation: Callable[[], Any]) -> Any:
    """``operation()``'s result; past ``seconds`` the crawl processes are killed and the test fails.
    Children that were there before (the servers of the test run) are left alone."""
    outcome: dict[str, Any] = {}
    before = set(_child_processes())

    def run() -> None:
        try:
            outcome["result"] = operation()
        except BaseException as error:  # handed to the test's thread below
            outcome["error"] = error

    worker = threading.Thread(target=run, daemon=True)
    worker.start()
    worker.join(seconds)
    if worker.is_alive():
        for pid in set(_child_processes()) - before:
            os.kill(pid, signal.SIGKILL)
        worker.join(30)
        raise AssertionError(f"the crawl did not end within {seconds} s")
    if "error" in outcome:
        raise outcome["error"]
    return outcome["result"]


def _child_processes() -> list[int]:
    """The ids of this process's direct children (Linux)."""
    children = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                parent = int(stat.read().rsplit(")", 1)[1].split()[1])
        except (OSError, ValueError, IndexError):
            continue
        if parent == os.getpid():
            children.append(int(entry))
    return children
