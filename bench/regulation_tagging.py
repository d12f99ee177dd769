"""Regulation structure tagging against the time PyMuPDFLoader takes to load the same document.

For each sample regulation and for a generated 1,500-page omnibus-style law (chapters, own
articles with clauses, host articles amending other laws, an elucidation and an annex), prints
the time of the whole `VIVarizareruVeveza().parse` call on the loaded elements as a ratio of the
load time measured in the same run (target: under 0.2 of it on every document), and the worst.
"""

from __future__ import annotations

import sys
from pathlib import Path

from _figures import report
from _regulation_documents import best_of, run_against_load

from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S

TARGET = 0.2
PARSE_REPEATS = 5
GROWTH_TARGET = 15.0
POINTS = 95
CIRCULAR_REPEATS = 15
# The cut of points joined in one element, past the numbers of three digits.
JOINED_POINTS = 1_000
JOINED_REPEATS = 3
_CIRCULAR_HEAD = ["SURAT EDARAN OTORITAS JASA KEUANGAN", "NOMOR 12 /SEOJK.03/2021", "TENTANG", "MANAJEMEN RISIKO",
                  "Yth. Direksi Bank Umum", "Sehubungan dengan hal tersebut perlu diatur ketentuan sebagai berikut:"]
_CIRCULAR_TAIL = ["Ditetapkan di Jakarta", "pada tanggal 5 Juli 2021"]


def _point(number: int) -> list[str]:
    return [f"{number}. Bank wajib menyampaikan laporan yang memuat:", "a. profil risiko; dan",
            "b. tingkat kesehatan.", "1. rincian laporan triwulan."]


def _circular(shape: str, points: int) -> list[dict]:
    blocks = [block for number in range(1, points + 1) for block in _point(number)]
    if shape == "alone":
        blocks = [part for block in blocks for part in (block.split(" ", 1) if block[0].isdigit() else [block])]
    elif shape == "every number 1":
        blocks = [block.replace(f"{number}. ", "1. ", 1) for number, block in enumerate(blocks, 1)]
    elif shape == "joined":
        blocks = [_CIRCULAR_HEAD[-1] + " " + " ".join(blocks)]
        return [{"text": text, "metadata": {}} for text in [*_CIRCULAR_HEAD[:-1], *blocks, *_CIRCULAR_TAIL]]
    return [{"text": text, "metadata": {}} for text in [*_CIRCULAR_HEAD, *blocks, *_CIRCULAR_TAIL]]


def circular_growth() -> bool:
    met = True
    parser = VIVarizareruVeveza()
    for shape in ("a point an element", "alone", "joined", "every number 1"):
        small, large = _circular(shape, POINTS), _circular(shape, 10 * POINTS)
        small_time, _ = best_of(lambda: parser.parse(small), CIRCULAR_REPEATS)
        large_time, parsed = best_of(lambda: parser.parse(large), CIRCULAR_REPEATS)
        headings = {e["metadata"][Key.POINT_NUMBER] for e in parsed if e["metadata"][Key.STRUCTURE] == S.POINT_HEADER}
        if shape != "every number 1":
            assert len(headings) == 10 * POINTS, f"{shape}: {len(headings)} points read of {10 * POINTS}"
        growth = large_time / small_time
        print(f"circular points, {shape:>18}: {POINTS:,} points {small_time * 1000:8.1f} ms, "
              f"{10 * POINTS:,} points {large_time * 1000:8.1f} ms, growth {growth:.1f}x (target < {GROWTH_TARGET:.0f}x)")
        met &= report("regulation_tagging", f"circular points {shape}: time growth for 10x points", round(growth, 2),
                      "<", GROWTH_TARGET)
    return met


def joined_point_cut_growth() -> bool:
    parser = VIVarizareruVeveza()
    small, large = _circular("joined", JOINED_POINTS), _circular("joined", 10 * JOINED_POINTS)
    small_time, _ = best_of(lambda: parser.parse(small), JOINED_REPEATS)
    large_time, parsed = best_of(lambda: parser.parse(large), JOINED_REPEATS)
    headings = {e["metadata"][Key.POINT_NUMBER] for e in parsed if e["metadata"][Key.STRUCTURE] == S.POINT_HEADER}
    assert len(headings) == 10 * JOINED_POINTS, f"{len(headings)} points cut of {10 * JOINED_POINTS} in one element"
    growth = large_time / small_time
    print(f"circular points in one element: {JOINED_POINTS:,} points {small_time * 1000:8.1f} ms, "
          f"{10 * JOINED_POINTS:,} points {large_time * 1000:8.1f} ms, growth {growth:.1f}x "
          f"(target < {GROWTH_TARGET:.0f}x)")
    return report("regulation_tagging", "circular points in one element: time growth from 1,000 to 10,000 points",
                  round(growth, 2), "<", GROWTH_TARGET)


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
    loaded = run_against_load(measure, TARGET, "regulation_tagging", "parse")
    points_met = circular_growth() & joined_point_cut_growth()
    return 0 if points_met and loaded == 0 else 1


if __name__ == "__main__":
    sys.exit(main())
