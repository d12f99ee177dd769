"""Runs one benchmark for `make bench`, telling a broken benchmark from one that missed a target.

A benchmark exits non-zero when it misses a target, and also when it breaks. Here a non-zero exit
after the benchmark recorded a missed figure counts as a completed run (the summary table shows
the miss); an uncaught error, or a non-zero exit with no missed figure, fails the run.
"""

from __future__ import annotations

import json
import os
import runpy
import sys
import traceback
from pathlib import Path

from _figures import FIGURES_FILE


def _missed_figures() -> int:
    path = os.environ.get(FIGURES_FILE)
    if not path or not Path(path).exists():
        return 0
    lines = Path(path).read_text(encoding="utf-8").splitlines()
    return sum(not json.loads(line)["met"] for line in lines if line.strip())


def main(script: str) -> int:
    missed_before = _missed_figures()
    sys.argv = [script]
    sys.path[0] = str(Path(script).resolve().parent)
    try:
        runpy.run_path(script, run_name="__main__")
    except SystemExit as finished:
        code = finished.code
        if code is None or code == 0:
            return 0
        if _missed_figures() > missed_before:
            print(f"{script}: ran to the end and missed a target (see the table)", file=sys.stderr)
            return 0
        if not isinstance(code, int):
            print(code, file=sys.stderr)
        return code if isinstance(code, int) else 1
    except BaseException:
        traceback.print_exc()
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
