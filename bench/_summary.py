"""The table of every benchmark figure against its target, after a `make bench` run.

Arguments: the figures file the benchmarks appended to, and a file listing the benchmarks that
broke (see bench/_run.py); either may be missing. The missed targets are listed after the table;
only a broken benchmark makes the exit status non-zero.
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
    missed = [figure for figure in figures if not figure["met"]]
    if missed:
        print("\nmissed targets:")
        for figure in missed:
            print(f"  {figure['benchmark']}: {figure['figure']} = {figure['value']:.3f}, "
                  f"target {figure['comparison']} {figure['target']:g}")
    print(f"\n{len(figures)} figures, {len(missed)} missed; {len(failed)} benchmarks broke")
    for name in failed:
        print(f"  broken: {name}")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:3]))
