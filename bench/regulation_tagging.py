"""Regulation structure tagging against the time PyMuPDFLoader takes to load the same document.

For each sample regulation and for a generated 1,500-page omnibus-style law (chapters, own
articles with clauses, host articles amending other laws, an elucidation and an annex), prints
the time of the whole `VIVarizareruVeveza().parse` call on the loaded elements as a ratio of the
load time measured in the same run (target: under 0.2 of it on every document), and the worst.
"""

from __future__ import annotations

import sys
from pathlib import Path

from _regulation_documents import best_of, run_against_load

from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

TARGET = 0.2
PARSE_REPEATS = 5


def measure(name: str, path: Path) -> float:
    loader, parser = PyMuPDFLoader(), VIVarizareruVeveza()
    load_time, elements = best_of(lambda: loader.load(str(path)))
    parse_time, parsed = best_of(lambda: parser.parse(elements), PARSE_REPEATS)
    ratio = parse_time / load_time
    print(
        f"{name:>22}: {len(elements):6d} elements -> {len(parsed):6d}, load {load_time * 1000:8.1f} ms, "
        f"parse {parse_time * 1000:7.1f} ms, ratio {ratio:.3f}"
    )
    return ratio


def main() -> int:
    return run_against_load(measure, TARGET, "regulation_tagging", "parse")


if __name__ == "__main__":
    sys.exit(main())
