"""Regulation metadata on hostile text: place-and-date verbs ("Ditetapkan di", "Disahkan di",
"Diundangkan di", "Dikeluarkan di") repeated on one long line with no date after them, a revocation
verb that opens a list repeated likewise (also with its markers alone on their lines), the type word
spaced ("UNDANG - UNDANG", "UNDANG UNDANG") again and again, date anchors ("tanggal", "tanggat") with no
date, older number words ("No.", "Nomer.") and slash numbers broken at a hyphen by blanks in revocation lists,
header words before a year with no number after it, labels whose list is a page catchword ("Mengingat : …"),
signing lines with colons ("Ditetapkan di : Jakarta Pada tanggal : ") or glued to a full stop, number words
stacked in a header or followed by blanks and a colon, ministry codes with dots, type phrases broken by lines and considerations before a type word,
signing verbs split after "Di", without a place or with a comma after "tanggal", laws cited in prose and running
heads before the heading, and own numbers with dotted, hyphenated or lettered first codes;
and the text-layer router's page test on marks, letter noise and long words, which it reads token by token.

For each shape, prints the time of `extract_regulation_metadata` on 100,000 and on 1,000,000
characters and their ratio (target: under 15 for the tenfold input, so the time grows in
proportion to the text).
"""

from __future__ import annotations

import sys

from _figures import best_of, report

from kavo_ferrant.parser.id_regulation import extract_regulation_metadata
from kavo_ferrant.xrn_router.pdf_text_layer_loader_router import PDFTextLayerLoaderRouter

VERBS = ("Ditetapkan", "Disahkan", "Diundangkan", "Dikeluarkan")
SHAPES = {
    **{f"{verb} di line": f"{verb} di Jakarta pada tanggal " for verb in VERBS},
    "revocation lists line": "dinyatakan tidak berlaku: 1. Undang-Undang Nomor 5 ",
    "spaced type words": "UNDANG - UNDANG Nomor 5 ",
    "type words without hyphen": "UNDANG UNDANG NO. 5 ",
    "catchword labels line": "Mengingat : \u2026 ",
    "revocation lists of lone markers": "dinyatakan tidak berlaku:\na.\n",
    "date anchors without a date line": "Disyahkan di rumah tangga pada tanggat ",
    "revocation lists of older number words": "dinyatakan tidak berlaku: a. Undang-undang No. 5 Nomer. 6 ",
    "slash numbers broken at hyphens by blanks": "dinyatakan tidak berlaku: Peraturan Nomor 16/M- IND- PER- ",
    "year-first header words": "UNDANG-UNDANG (UU) REPUBLIK 1947 ",
    "signing lines with colons and no date": "Ditetapkan di : Jakarta Pada tanggal : ",
    "signing colons in a column and no date": "Ditetapkan di\n: Jakarta\nPada tanggal\n: ",
    "verbs glued to full stops": "diundangkan.Disahkan di Jakarta pada tanggal ",
    "number words stacked in a header": "KEPUTUSAN BERSAMA NOMOR NOMOR ",
    "number words with blanks and colons and no number": "NOMOR         : ",
    "ministry codes with dots in revocation lists": "dinyatakan tidak berlaku: Peraturan Menteri Nomor PER.02/MEN. ",
    "type phrases broken by lines": "PERATURAN\nMENTERI\n",
    "considerations before a type word": "b. bahwa Undang-Undang Nomor 17 ",
    "split verbs with a comma and no date": "Di sahkan di Jakarta pada tanggal, ",
    "verbs without a place and no date": "Diundangkan\npada tanggal ",
    "cited laws in prose before the heading": "sesuai dengan Undang Undang No 11 Tahun 2008 tentang ",
    "running heads naming no regulation": "Himpunan Peraturan tentang ",
    "dotted and hyphenated first codes": "NOMOR 188.45-52.45-52.45-52 ",
    "letter codes before a slash": "NOMOR PER/185/X/PER/185/ ",
}
PAGE_SHAPES = {
    "text-layer page of marks and symbols": "\u1039\u103a!\u200d%",
    "text-layer page of letter noise": "bcdfghjklmnpqrstvwxz ",
    "text-layer page of long words": "Rechtschreibung und Geschichtsschreibung DPR ",
}
SMALL, LARGE = 100_000, 1_000_000
GROWTH_TARGET = 15.0
ROUNDS = 3


def one_line(unit: str, length: int) -> str:
    return (unit * (length // len(unit) + 1))[:length]


def main() -> int:
    met = True
    router = PDFTextLayerLoaderRouter()
    cases = [(shape, unit, lambda text: extract_regulation_metadata(text, "/bench/hostile.pdf"))
             for shape, unit in SHAPES.items()]
    cases += [(shape, unit, router._is_readable) for shape, unit in PAGE_SHAPES.items()]
    for shape, unit, read in cases:
        small, large = one_line(unit, SMALL), one_line(unit, LARGE)
        small_time = best_of(lambda: read(small), ROUNDS)
        large_time = best_of(lambda: read(large), ROUNDS)
        growth = large_time / small_time
        print(f"{shape}: {SMALL:,} chars {small_time:.3f} s, {LARGE:,} chars {large_time:.3f} s, "
              f"growth {growth:.1f}x (target < {GROWTH_TARGET:.0f}x)")
        met &= report("regulation_metadata", f"{shape}: time growth for 10x text", round(growth, 2), "<", GROWTH_TARGET)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
