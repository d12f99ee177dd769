"""The notice that an optional package is not installed, given once per process: a step that meets
the missing package at every picture of every page would otherwise repeat one line hundreds of times."""

from __future__ import annotations

import logging
import threading

_LOCK = threading.Lock()
_GIVEN: set[tuple[str, str]] = set()


def warn_missing_package(logger: logging.Logger, feature: str, package: str, extra: str, skipped: str) -> None:
    """Log at warning level, once per process for each logger and package, that `feature` is not
    available because `package` is not installed, which extra brings it, and what is skipped meanwhile."""
    key = (logger.name, package)
    with _LOCK:
        if key in _GIVEN:
            return
        _GIVEN.add(key)
    logger.warning(
        "%s not available: %s not installed. Install the '%s' extra to use it; until then %s "
        "(this is said once per process).",
        feature,
        package,
        extra,
        skipped,
    )
