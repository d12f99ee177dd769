"""Growth of the regulation parser on an amending law that prints "Pasal I" and a line of text again and again
(elements one per line), at 1,000 and 10,000 repeats. Target: ten times the repeats take under fifteen times the
time.

With KAVO_BENCH_BEFORE naming the `src` folder of an older checkout whose engine is built there (its
`kavo_ferrant/_native*.so` beside its sources), the same laws are parsed by that code too, in the same run, each
size once, so the two can be read side by side.
"""

from __future__ import annotations

import json
import os
import subprocess
import sys
from pathlib import Path

from _figures import GROWTH_TARGET, best_of, report

REPEATS = 1_000
ROUNDS = 3
BEFORE = "KAVO_BENCH_BEFORE"
METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 2 TAHUN 2009", "TENTANG",
    "PERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 TAHUN 2000 TENTANG PAJAK", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN ATAS UNDANG-UNDANG NOMOR 1 TAHUN 2000 TENTANG PAJAK.",
]  # fmt: skip
LINE = "Ordonansi Pajak diubah sebagai berikut."


def law(repeats: int) -> list[dict]:
    return [{"text": text, "metadata": dict(METADATA)} for text in HEAD + ["Pasal I", LINE] * repeats]


def parse_seconds(repeats: int, rounds: int) -> tuple[float, int]:
    """The best time of parsing the law, and how many elements the parse gave."""
    from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

    parser, elements = VIVarizareruVeveza(), law(repeats)
    return best_of(lambda: parser.parse(elements), rounds), len(parser.parse(elements))


def before_seconds(source: Path, repeats: int) -> float:
    """The time the older code at `source` takes, in a process that imports the package from there."""
    code = (
        "import json, sys\n"
        "sys.meta_path[:] = [f for f in sys.meta_path if 'kavo_ferrant_editable' not in type(f).__module__]\n"
        f"sys.path[:0] = [{str(source)!r}, {str(Path(__file__).parent)!r}]\n"
        "import regulation_roman_repeats as bench\n"
        f"print(json.dumps(bench.parse_seconds({repeats}, 1)))\n"
    )
    done = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, check=False)
    if done.returncode != 0:
        raise RuntimeError(f"the older code at {source} did not parse the law: {done.stderr.strip()[-500:]}")
    return float(json.loads(done.stdout.splitlines()[-1])[0])


def main() -> int:
    timings, counts = [], []
    for repeats in (REPEATS, 10 * REPEATS):
        seconds, count = parse_seconds(repeats, ROUNDS)
        timings.append(seconds)
        counts.append(count)
    assert counts[1] - len(HEAD) == 10 * (counts[0] - len(HEAD)), f"elements {counts}: not ten times as many"
    growth = timings[1] / timings[0]
    print(f"repeated Pasal I: {REPEATS:,} repeats {timings[0] * 1000:8.1f} ms, {10 * REPEATS:,} repeats "
          f"{timings[1] * 1000:8.1f} ms, growth {growth:.1f}x (target < {GROWTH_TARGET}x)")
    if source := os.environ.get(BEFORE):
        before = [before_seconds(Path(source), repeats) for repeats in (REPEATS, 10 * REPEATS)]
        print(f"  the code at {source}: {REPEATS:,} repeats {before[0] * 1000:8.1f} ms, {10 * REPEATS:,} repeats "
              f"{before[1] * 1000:8.1f} ms, growth {before[1] / before[0]:.1f}x")
    met = report("regulation_roman_repeats", "time growth for 10x repeated Roman headings", round(growth, 2), "<",
                 GROWTH_TARGET)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
