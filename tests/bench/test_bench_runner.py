"""`make bench` tells a benchmark that missed a target from one that broke."""

from __future__ import annotations

import json
import subprocess
import sys
import textwrap
from pathlib import Path

import pytest

BENCH = Path(__file__).resolve().parents[2] / "bench"

MISSED = """
    import sys
    from _figures import report
    met = report("fake", "ratio", 2.0, "<=", 1.0)
    sys.exit(0 if met else 1)
"""
MISSED_WITH_MESSAGE = """
    import sys
    from _figures import report
    report("fake", "ratio", 2.0, "<=", 1.0)
    sys.exit("missed a target")
"""
MET = """
    from _figures import report
    report("fake", "ratio", 0.5, "<=", 1.0)
"""
RAISES_AFTER_A_MISS = """
    from _figures import report
    report("fake", "ratio", 2.0, "<=", 1.0)
    raise RuntimeError("the input is wrong")
"""
EXITS_WITHOUT_A_MISS = """
    import sys
    sys.exit("the loader gave 3 elements, expected 4")
"""
FAILS_TO_IMPORT = """
    from regulation_documents import best_of
"""


def run_benchmark(folder: Path, source: str, figures: Path) -> subprocess.CompletedProcess[str]:
    script = folder / "fake_benchmark.py"
    script.write_text(textwrap.dedent(source), encoding="utf-8")
    environment = {"KAVO_BENCH_FIGURES": str(figures), "PYTHONPATH": str(BENCH)}
    return subprocess.run(
        [sys.executable, str(BENCH / "_run.py"), str(script)], capture_output=True, text=True, env=environment,
        timeout=120,
    )


@pytest.mark.parametrize(
    ("source", "broken"),
    [
        pytest.param(MISSED, False, id="missed-target"),
        pytest.param(MISSED_WITH_MESSAGE, False, id="missed-target-exit-message"),
        pytest.param(MET, False, id="met"),
        pytest.param(RAISES_AFTER_A_MISS, True, id="error-after-a-miss"),
        pytest.param(EXITS_WITHOUT_A_MISS, True, id="exit-without-a-miss"),
        pytest.param(FAILS_TO_IMPORT, True, id="import-error"),
    ],
)
def test_only_a_broken_benchmark_fails_the_run(tmp_path: Path, source: str, broken: bool) -> None:
    done = run_benchmark(tmp_path, source, tmp_path / "figures.jsonl")
    assert (done.returncode != 0) is broken, done.stderr


def test_summary_lists_missed_targets_and_fails_only_for_broken_benchmarks(tmp_path: Path) -> None:
    figures, failed = tmp_path / "figures.jsonl", tmp_path / "failed.txt"
    lines = [
        {"benchmark": "chunking", "figure": "chunk / split_text", "value": 7.5, "comparison": "<=", "target": 5, "met": False},
        {"benchmark": "records", "figure": "round trip / flat", "value": 0.9, "comparison": "<=", "target": 1.2, "met": True},
    ]
    figures.write_text("".join(json.dumps(line) + "\n" for line in lines), encoding="utf-8")

    def summary() -> subprocess.CompletedProcess[str]:
        return subprocess.run(
            [sys.executable, str(BENCH / "_summary.py"), str(figures), str(failed)], capture_output=True, text=True,
            timeout=60,
        )

    only_missed = summary()
    assert only_missed.returncode == 0
    assert "missed targets:\n  chunking: chunk / split_text = 7.500, target <= 5" in only_missed.stdout
    assert "records: round trip" not in only_missed.stdout.split("missed targets:")[1]

    failed.write_text("bench/regulation_routing.py\n", encoding="utf-8")
    with_broken = summary()
    assert with_broken.returncode == 1
    assert "broken: bench/regulation_routing.py" in with_broken.stdout


@pytest.mark.parametrize("name", ["regulation_chunking", "regulation_routing"])
def test_regulation_benchmarks_import(name: str) -> None:
    """The two benchmarks load their shared documents module (they import it at the top)."""
    script = f"import sys; sys.path.insert(0, {str(BENCH)!r}); import {name}"
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300)
    assert done.returncode == 0, done.stderr[-2000:]
