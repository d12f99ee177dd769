"""Checks of numeric settings that callers pass to validators, loaders and routers."""

from __future__ import annotations

import math


def check_limit(name: str, limit: object) -> None:
    """ValueError naming the setting unless `limit` is a positive, finite number: NaN and infinity bound nothing."""
    if isinstance(limit, bool) or not isinstance(limit, (int, float)):
        raise ValueError(f"{name} must be a number, got {limit!r}")
    # A whole number of any size is finite (and too large for `math.isfinite`).
    if not isinstance(limit, int) and not math.isfinite(limit):
        raise ValueError(f"{name} must be a finite number, not {limit!r}")
    if limit <= 0:
        raise ValueError(f"{name} must be greater than 0")


def check_count(name: str, value: object, minimum: int) -> None:
    """ValueError naming the setting unless `value` is a whole number (not a boolean) of at least `minimum`."""
    if isinstance(value, bool) or not isinstance(value, int) or value < minimum:
        raise ValueError(f"{name} must be a whole number of at least {minimum}, got {value!r}")


def check_reading_limits(max_reading_seconds: object, max_reading_memory_bytes: object) -> None:
    """Check a reading's bounds where they are given (None leaves the default)."""
    if max_reading_seconds is not None:
        check_limit("max_reading_seconds", max_reading_seconds)
    if max_reading_memory_bytes is not None:
        check_count("max_reading_memory_bytes", max_reading_memory_bytes, 1)
