"""Growth of the two pre-splitters on the hostile shapes of the tests: 100,000 then 1,000,000
characters of each shape (inline articles, chapter or part headings with no article after them,
prose titles before one article, fused headings numbered in another script's digits, annex lines),
each run in a child process that reports its time and peak memory. Target: ten times the text
takes under fifteen times the time and the memory growth past the imports.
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
ROUNDS = 5

CHILD = textwrap.dedent(
    """
    import gc, json, resource, sys, time
    sys.path.insert(0, {folder!r})
    from hostile_shapes import SHAPES
    from kavo_ferrant.parser.id_regulation.parser_utils import (
        presplit_at_annex_headings, presplit_at_article_boundaries)
    split = {{"article": presplit_at_article_boundaries, "annex": presplit_at_annex_headings}}
    kind, build = SHAPES[{shape!r}]
    elements = [{{"text": build({length}), "metadata": {{}}}}]
    before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
    best = float("inf")
    # As timeit does: the cyclic collector's passes over the pieces would time Python, not the split.
    for _ in range({rounds}):
        gc.collect()
        gc.disable()
        start = time.perf_counter()
        split[kind](elements)
        best = min(best, time.perf_counter() - start)
        gc.enable()
    grown = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss - before
    print(json.dumps({{"seconds": best, "kib": grown}}))
    """
)


def run(shape: str, length: int) -> dict[str, float]:
    script = CHILD.format(folder=str(SHAPES_FOLDER), shape=shape, length=length, rounds=ROUNDS)
    finished = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, check=True)
    return json.loads(finished.stdout)


def main() -> int:
    met = True
    for shape in sorted(SHAPES):
        small, large = run(shape, SMALL), run(shape, LARGE)
        time_ratio = large["seconds"] / max(small["seconds"], 1e-6)
        # A growth under a few MiB is noise of the allocator; a floor keeps the ratio meaningful.
        memory_ratio = max(large["kib"], 4096) / max(small["kib"], 4096)
        print(
            f"{shape:>32}: {small['seconds'] * 1000:8.1f} ms -> {large['seconds'] * 1000:8.1f} ms "
            f"(x{time_ratio:5.1f}), peak growth {small['kib'] / 1024:6.1f} -> {large['kib'] / 1024:6.1f} MiB "
            f"(x{memory_ratio:5.1f})"
        )
        met &= report("regulation_presplit_growth", f"{shape} time x10 text", time_ratio, "<", TARGET)
        met &= report("regulation_presplit_growth", f"{shape} memory x10 text", memory_ratio, "<", TARGET)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
