"""The figures of a benchmark run, gathered for the table that `make bench` prints at the end,
and the timing that the newer benchmarks share.

A benchmark calls `report` for each figure that has a target; when the environment names a
figures file (as `make bench` does), the figure is appended to it as one JSON line.
"""

from __future__ import annotations

import gc
import json
import operator
import os
import time
from collections.abc import Callable
from pathlib import Path

FIGURES_FILE = "KAVO_BENCH_FIGURES"
_COMPARISONS = {"<=": operator.le, "<": operator.lt, ">=": operator.ge}


def report(benchmark: str, figure: str, value: float, comparison: str, target: float) -> bool:
    """Whether `value` meets the target (value `comparison` target), recording it for the table."""
    met = bool(_COMPARISONS[comparison](value, target))
    path = os.environ.get(FIGURES_FILE)
    if path:
        line = {"benchmark": benchmark, "figure": figure, "value": value, "comparison": comparison,
                "target": target, "met": met}
        with Path(path).open("a", encoding="utf-8") as figures:
            figures.write(json.dumps(line) + "\n")
    return met


def best_of(operation: Callable[[], object], rounds: int) -> float:
    """The shortest of several runs, each after a full collection: the one least disturbed."""
    timings = []
    for _ in range(rounds):
        gc.collect()
        start = time.perf_counter()
        operation()
        timings.append(time.perf_counter() - start)
    return min(timings)
