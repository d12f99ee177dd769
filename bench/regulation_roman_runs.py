"""Growth of the regulation road on laws numbered in Roman where their shapes meet: a first article headed
"Pasal 1." that quotes a "Pasal tunggal.", then Roman articles each with an item quoting an Arabic article
("I.Pasal 1 dibaca sebagai berikut: "Pasal 1." ..."), every tenth numeral printed twice, on own lines and in
one block, parsed and chunked. Target: ten times the articles take under fifteen times the time.
"""

from __future__ import annotations

import sys

import roman
from _figures import best_of, report

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

GROWTH_TARGET = 15.0
ARTICLES = 300
REPEATS = 3
METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 22 TAHUN 1951", "TENTANG",
    "MENETAPKAN UNDANG-UNDANG DARURAT TENTANG PAJAK SEBAGAI UNDANG-UNDANG", "Memutuskan",
    "Menetapkan : UNDANG-UNDANG TENTANG MENETAPKAN UNDANG-UNDANG DARURAT TENTANG PAJAK SEBAGAI UNDANG-UNDANG.",
]  # fmt: skip
FIRST = ["Pasal 1.", "Peraturan-peraturan yang termaktub dalam Undang-undang Darurat No. 29 tahun 1950 ditetapkan "
         "sebagai Undang-undang, dengan perubahan-perubahan hingga berbunyi sebagai berikut :",
         "Undang-undang tentang pajak.", "Pasal tunggal.", "Pajak dipungut tiap tahun."]  # fmt: skip


def law(articles: int, layout: str) -> list[dict]:
    texts = list(FIRST)
    for value in range(2, articles + 1):
        for numeral in [roman.toRoman(value)] * (2 if value % 10 == 0 else 1):
            texts += [f"Pasal {numeral}.", 'Ordonansi Pajak diubah sebagai berikut: I.Pasal 1 dibaca sebagai berikut: '
                      f'"Pasal 1." "(1) Pajak nomor {value} dipungut."']  # fmt: skip
    body = texts if layout == "own lines" else [" ".join(texts)]
    return [{"text": text, "metadata": dict(METADATA)} for text in HEAD + body]


def expected_body(articles: int) -> int:
    return articles + (articles // 10)


def main() -> int:
    parser, chunker = VIVarizareruVeveza(), IDRegulationChunker(max_chunk_chars=10**9)
    met = True
    for layout in ("own lines", "one block"):
        timings = []
        for articles in (ARTICLES, 10 * ARTICLES):
            elements = law(articles, layout)
            seconds = best_of(lambda: chunker.chunk(parser.parse(elements)), REPEATS)
            chunks = chunker.chunk(parser.parse(elements))
            heads = [c for c in chunks if c["metadata"]["section_type"] == "body" and c["metadata"]["target_article"] != "1"]
            assert len(heads) == expected_body(articles), f"{layout}: {len(heads)} articles of {expected_body(articles)}"
            timings.append(seconds)
        growth = timings[1] / timings[0]
        print(f"roman runs, {layout:>9}: {ARTICLES:,} articles {timings[0] * 1000:8.1f} ms, {10 * ARTICLES:,} articles "
              f"{timings[1] * 1000:8.1f} ms, growth {growth:.1f}x (target < {GROWTH_TARGET:.0f}x)")
        met &= report("regulation_roman_runs", f"{layout}: time growth for 10x articles", round(growth, 2), "<",
                      GROWTH_TARGET)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
