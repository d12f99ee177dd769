"""Text-injecting table loader: its own work against pdfplumber's table finding on the same pages.

A generated 20-page PDF holds a paragraph and two ruled tables per page. The floor is one
`find_tables` call per freshly opened page (the loader itself calls the finder twice per page);
the measured work
is what the loader adds to pdfplumber and pdfminer: the paragraph font size, the outlier filter and
the injection of every table's words, placement in the grid included. Best of several rounds.
"""

from __future__ import annotations

import sys
import tempfile
import time
from pathlib import Path

import fitz
import pdfplumber

from _figures import report

from kavo_ferrant.loader.pdf.pdf_miner_word_loader import PDFMinerWordLoader
from kavo_ferrant.loader.pdf.text_inject_pdf_plumber_loader import TextInjectPDFPlumberLoader, _words_by_page
from kavo_ferrant.model.element import Element

PAGES = 20
ROUNDS = 5
TARGET = 0.1
COLUMNS, ROWS = 4, 8
WORDS = "net sales cost margin region quarter units price total growth".split()


def _draw_table(page: fitz.Page, top: float) -> None:
    xs = [56 + 120 * c for c in range(COLUMNS + 1)]
    ys = [top + 22 * r for r in range(ROWS + 1)]
    for x in xs:
        page.draw_line((x, ys[0]), (x, ys[-1]))
    for y in ys:
        page.draw_line((xs[0], y), (xs[-1], y))
    for r in range(ROWS):
        for c in range(COLUMNS):
            text = " ".join(WORDS[(r + c + k) % len(WORDS)] for k in range(3))
            page.insert_text((xs[c] + 3, ys[r] + 15), text, fontname="helv", fontsize=9)


def make_pdf(path: Path) -> None:
    doc = fitz.open()
    for number in range(PAGES):
        page = doc.new_page()
        page.insert_text((56, 50), f"Quarterly figures, page {number + 1}", fontname="hebo", fontsize=20)
        for line in range(6):
            page.insert_text((56, 80 + 12 * line), " ".join(WORDS) + " " + " ".join(WORDS[:4]), fontname="helv", fontsize=9)
        _draw_table(page, 170)
        _draw_table(page, 480)
    doc.save(path)


def best_of(run) -> float:
    times = []
    for _ in range(ROUNDS):
        start = time.perf_counter()
        run()
        times.append(time.perf_counter() - start)
    return min(times)


def main() -> int:
    with tempfile.TemporaryDirectory() as folder:
        path = Path(folder) / "tables.pdf"
        make_pdf(path)
        loader = TextInjectPDFPlumberLoader()
        words = Element.from_list_dict(PDFMinerWordLoader().load(str(path)))

        def find_tables() -> None:
            with pdfplumber.open(path) as pdf:
                for page in pdf.pages:
                    page.find_tables()
                    page.close()

        floor = best_of(find_tables)
        with pdfplumber.open(path) as pdf:
            found = [(page.extract_tables(), page.find_tables()) for page in pdf.pages]

        def inject() -> None:
            threshold = 2 * loader._get_paragraph_font_size(words)
            by_page = _words_by_page(loader._filter_outlier_elements(words, threshold))
            for number, (grids, tables) in enumerate(found, start=1):
                page_words = by_page.get(number, [])
                for grid, table in zip(grids, tables):
                    _, page_words = loader._inject_text_to_table([list(row) for row in grid], table, page_words, number)

        injection = best_of(inject)

    table_count = sum(len(tables) for _, tables in found)
    ratio = injection / floor
    print(f"pages: {PAGES}, tables: {table_count}, words: {len(words)}")
    print(f"pdfplumber find_tables (floor): {floor * 1000:.1f} ms")
    print(f"loader's own work (font size, filter, injection): {injection * 1000:.1f} ms")
    print(f"ratio: {ratio:.4f} (target < {TARGET})")
    return 0 if report("table_injection", "injection / load", ratio, "<", TARGET) else 1


if __name__ == "__main__":
    sys.exit(main())
