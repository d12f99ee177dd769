"""The table of every benchmark figure against its target, after a `make bench` run.

Arguments: the figures file the benchmarks appended to, and a file listing the benchmarks that
exited non-zero; either may be missing. Exits non-zero when a target was missed or a benchmark
failed.
"""

from __future__ import annotations

import json
import sys
from pathlib import Path


def _lines(path: Path) -> list[str]:
    return path.read_text(encoding="utf-8").splitlines() if path.exists() else []


def main(figures_file: str, failed_file: str) -> int:
    figures = [json.loads(line) for line in _lines(Path(figures_file)) if line.strip()]
    failed = [line for line in _lines(Path(failed_file)) if line.strip()]
    reported = {figure["benchmark"] for figure in figures}
    print(f"\n{'benchmark':<28}{'figure':<66}{'value':>10}  {'target':<10}result")
    for figure in figures:
        target = f"{figure['comparison']} {figure['target']:g}"
        result = "met" if figure["met"] else "MISSED"
        print(f"{figure['benchmark']:<28}{figure['figure']:<66}{figure['value']:>10.3f}  {target:<10}{result}")
    unreported = [name for name in failed if Path(name).stem not in reported]
    for name in unreported:
        print(f"{Path(name).stem:<28}{'(failed before reporting a figure)':<66}{'':>10}  {'':<10}FAILED")
    missed = sum(not figure["met"] for figure in figures)
    print(f"\n{len(figures)} figures, {missed} missed; {len(failed)} benchmarks exited non-zero")
    return 1 if missed or failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
