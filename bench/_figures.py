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


# A pass over the input takes under this many times as long on 10 times the input.
GROWTH_TARGET = 15


def growth(benchmark: str, name: str, make: Callable[[int], Callable[[], object]], size: int, rounds: int = 5) -> bool:
    """Whether the operation that `make(size)` returns takes under GROWTH_TARGET times as long on 10 times `size`."""
    small, large = make(size), make(10 * size)
    small_time, large_time = best_of(small, rounds), best_of(large, rounds)
    ratio = large_time / small_time
    print(f"== {name}: {small_time * 1e3:.1f} ms, 10 x the input {large_time * 1e3:.1f} ms, "
          f"{ratio:.1f} x (target < {GROWTH_TARGET})")
    return report(benchmark, f"growth on 10 x the input, {name}", ratio, "<", GROWTH_TARGET)
