"""Growth of the two pre-splitters on the hostile shapes of the tests: 100,000 then 1,000,000
characters of each shape (inline articles, chapter or part headings with no article after them,
prose titles before one article, fused headings numbered in another script's digits, annex lines),
and, through the whole parser, one element a line of closing-formula words inside articles; each
in a child process that reports its time and, in another, its peak memory. Target: ten times the text
takes under fifteen times the time and the memory growth past the imports. Shape names as arguments
measure those shapes only.
"""

from __future__ import annotations

import json
import subprocess
import sys
import textwrap
from pathlib import Path

from _figures import report

ROOT = Path(__file__).resolve().parents[1]
SHAPES_FOLDER = ROOT / "tests" / "regulation_preprocess"
sys.path.insert(0, str(SHAPES_FOLDER))
from hostile_shapes import SHAPES  # noqa: E402 - the shapes the limit tests split

TARGET = 15.0
SMALL, LARGE = 100_000, 1_000_000
ROUNDS = 7

CHILD = textwrap.dedent(
    """
    import gc, json, resource, sys, time
    sys.path.insert(0, {folder!r})
    from hostile_shapes import SHAPES, run_shape
    kind, build = SHAPES[{shape!r}]
    sizes = {sizes!r}
    inputs = {{size: [{{"text": build(size), "metadata": {{}}}}] for size in sizes}}
    best = {{size: float("inf") for size in sizes}}
    # The sizes in turn, so that a busy moment of the machine touches both; as timeit does, without
    # the cyclic collector's passes over the pieces, which would time Python rather than the split.
    for _ in range({rounds}):
        for size in sizes:
            gc.collect()
            gc.disable()
            start = time.perf_counter()
            run_shape(kind, inputs[size])
            best[size] = min(best[size], time.perf_counter() - start)
            gc.enable()
    print(json.dumps(best))
    """
)
MEMORY_CHILD = textwrap.dedent(
    """
    import resource, sys
    sys.path.insert(0, {folder!r})
    from hostile_shapes import SHAPES, run_shape
    kind, build = SHAPES[{shape!r}]
    elements = [{{"text": build({size}), "metadata": {{}}}}]
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    run_shape(kind, elements)
    print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before)
    """
)


def child(script: str) -> str:
    return subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True).stdout


def times(shape: str) -> dict[str, float]:
    return json.loads(child(CHILD.format(folder=str(SHAPES_FOLDER), shape=shape, sizes=[SMALL, LARGE], rounds=ROUNDS)))


def peak_growth_kib(shape: str, size: int) -> int:
    return int(child(MEMORY_CHILD.format(folder=str(SHAPES_FOLDER), shape=shape, size=size)))


def main() -> int:
    met = True
    for shape in sorted(name for name in SHAPES if not sys.argv[1:] or name in sys.argv[1:]):
        seconds = times(shape)
        small, large = seconds[str(SMALL)], seconds[str(LARGE)]
        small_kib, large_kib = peak_growth_kib(shape, SMALL), peak_growth_kib(shape, LARGE)
        time_ratio = large / max(small, 1e-6)
        # A growth under a few MiB is the allocator's noise; a floor keeps the ratio meaningful.
        memory_ratio = max(large_kib, 4096) / max(small_kib, 4096)
        print(
            f"{shape:>32}: {small * 1000:8.1f} ms -> {large * 1000:8.1f} ms (x{time_ratio:5.1f}), "
            f"peak growth {small_kib / 1024:6.1f} -> {large_kib / 1024:6.1f} MiB (x{memory_ratio:5.1f})"
        )
        met &= report("regulation_presplit_growth", f"{shape} time x10 text", time_ratio, "<", TARGET)
        met &= report("regulation_presplit_growth", f"{shape} memory x10 text", memory_ratio, "<", TARGET)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
