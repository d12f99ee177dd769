"""The pass that reads a glyph drawn again a hair apart once, against the loaders without it and its size.

In this process (without the reading worker), on documents of 100 pages of 30 lines of about 60 characters,
every line drawn twice 0.02 points apart (bold by overprinting), or once:
- PyMuPDFLoader and PDFMinerLoader with the pass, against the same loader without it (pdfminer's characters
  all kept, PyMuPDF's plain text dictionary read), in the same run. On the overprinted document PyMuPDF's
  pass reads the raw text dictionary, a record a glyph, about four times the cost of the plain one (target:
  under 5 times); on the document drawn once, it only looks at the page's words (target: under 2 times).
  pdfminer's pass costs a small part of its reading either way (target: under 1.5 times);
- the growth of PyMuPDFLoader with the pass on 10 times the overprinted pages, 10 and 100, and of the pass
  over pdfminer's characters of every page (target: under 15 times);
- the growth of the pass alone on one page of 10 times the lines (target: under 15 times), the glyphs of
  a page being the unit that it buckets: over pdfminer's characters, over PyMuPDF's raw blocks, and over
  pdfplumber's characters in PDFPlumberLoader (where pdfplumber's own `dedupe_chars` costs their count
  squared).
"""

from __future__ import annotations

import sys
import tempfile
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from pathlib import Path
from typing import Any

import pdfplumber
import pymupdf
from pdfminer.converter import PDFPageAggregator
from pdfminer.layout import LTChar
from pdfminer.pdfinterp import PDFPageInterpreter, PDFResourceManager
from pdfminer.pdfpage import PDFPage

from _figures import best_of, growth, report

from kavo_ferrant.loader.pdf import PDFMinerLoader, PyMuPDFLoader, pdf_miner_layout, pymupdf_utils
from kavo_ferrant.loader.pdf.pdf_plumber_loader import _redrawn_chars
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc

BENCHMARK = "overprinted_glyphs"
PAGES, LINES, HAIR = 100, 30, 0.02
# The loader with the pass takes under this many times as long as without it.
PASS_TARGET = 1.5
MUPDF_GLYPHS_TARGET = 5
# Looking at the words of a page drawn once costs a part of reading it; the loader reads no glyph records.
MUPDF_WORDS_TARGET = 2


def overprinted(path: Path, pages: int, lines: int, copies: int = 2) -> str:
    """`pages` pages of `lines` lines each, every line drawn `copies` times a hair apart."""
    document = pymupdf.open()
    for number in range(pages):
        page = document.new_page(width=595, height=max(842, 60 + 20 * lines))
        for line in range(lines):
            text = f"Page {number} line {line}: Kruger K2-1901 RR2Y 1.9 R Ac,PV 56.4 7.6 0 126.3 $846 Wellness"
            for copy in range(copies):
                page.insert_text((40 + HAIR * copy, 50 + 20 * line), text, fontname="helv", fontsize=9)
    document.save(path)
    return str(path)


@contextmanager
def every_glyph_kept() -> Iterator[None]:
    """The loaders as they read without the pass: pdfminer's characters all kept, PyMuPDF's plain dictionary."""
    layout_pass, mupdf_blocks = pdf_miner_layout._drawn_once, pymupdf_utils._text_dict_blocks

    def plain_blocks(page: pymupdf.Page, flags: int, text_page: pymupdf.TextPage | None = None) -> list[dict[str, Any]]:
        return page.get_text("dict", textpage=text_page or page.get_textpage(flags=flags))["blocks"]

    pdf_miner_layout._drawn_once = lambda characters: characters  # type: ignore[assignment]
    pymupdf_utils._text_dict_blocks = plain_blocks  # type: ignore[assignment]
    try:
        yield
    finally:
        pdf_miner_layout._drawn_once = layout_pass  # type: ignore[assignment]
        pymupdf_utils._text_dict_blocks = mupdf_blocks  # type: ignore[assignment]


def pymupdf_read(path: str) -> Callable[[], object]:
    data = Path(path).read_bytes()
    loader = PyMuPDFLoader(read_pictures=False)
    # The loader's load pauses the cyclic collector around its reading.
    return paused_cyclic_gc()(lambda: loader._read(data, path, {}))


def pdfminer_read(path: str) -> Callable[[], object]:
    loader = PDFMinerLoader()
    return lambda: loader._read(path, None)


def against_the_loader_without_it(
    name: str, document: str, path: str, read: Callable[[str], Callable[[], object]], target: float
) -> bool:
    with every_glyph_kept():
        without = best_of(read(path), 3)
    with_pass = best_of(read(path), 3)
    ratio = with_pass / without
    print(f"== {name}, {PAGES} pages {document}: {with_pass:.2f} s with the pass, {without:.2f} s without, "
          f"{ratio:.2f} x (target < {target})")
    return report(BENCHMARK, f"{name} with the pass against without it, {PAGES} pages {document}", ratio, "<", target)


def drawn_characters(path: str) -> list[list[LTChar]]:
    """The characters of each page of the file in drawing order, without layout analysis."""
    resources = PDFResourceManager()
    device = PDFPageAggregator(resources, laparams=None)
    interpreter = PDFPageInterpreter(resources, device)
    pages = []
    with open(path, "rb") as file:
        for page in PDFPage.get_pages(file):
            interpreter.process_page(page)
            pages.append([item for item in device.get_result() if isinstance(item, LTChar)])
    return pages


def pdfminer_pass(folder: Path) -> Callable[[int], Callable[[], object]]:
    def make(lines: int) -> Callable[[], object]:
        (characters,) = drawn_characters(overprinted(folder / f"miner-{lines}.pdf", 1, lines))
        return lambda: pdf_miner_layout._drawn_once(characters)

    return make


def pymupdf_pages(folder: Path) -> Callable[[int], Callable[[], object]]:
    return lambda pages: pymupdf_read(overprinted(folder / f"mupdf-pages-{pages}.pdf", pages, LINES))


def pdfminer_pages(folder: Path) -> Callable[[int], Callable[[], object]]:
    def make(pages: int) -> Callable[[], object]:
        characters = drawn_characters(overprinted(folder / f"miner-pages-{pages}.pdf", pages, LINES))
        return lambda: [pdf_miner_layout._drawn_once(page) for page in characters]

    return make


def pymupdf_pass(folder: Path) -> Callable[[int], Callable[[], object]]:
    def make(lines: int) -> Callable[[], object]:
        page = pymupdf.open(overprinted(folder / f"mupdf-{lines}.pdf", 1, lines))[0]
        text_page = page.get_textpage(flags=pymupdf.TEXTFLAGS_DICT)
        return paused_cyclic_gc()(lambda: pymupdf_utils._drawn_once(page.get_text("rawdict", textpage=text_page)["blocks"]))

    return make


def pdfplumber_pass(folder: Path) -> Callable[[int], Callable[[], object]]:
    def make(lines: int) -> Callable[[], object]:
        page = pdfplumber.open(overprinted(folder / f"plumber-{lines}.pdf", 1, lines)).pages[0]
        page.chars  # parsed once, outside the timing
        return lambda: _redrawn_chars(page)

    return make


def main() -> int:
    met = []
    with tempfile.TemporaryDirectory() as folder_name:
        folder = Path(folder_name)
        twice = overprinted(folder / "overprinted.pdf", PAGES, LINES)
        once = overprinted(folder / "drawn-once.pdf", PAGES, LINES, copies=1)
        met.append(against_the_loader_without_it("PyMuPDFLoader", "overprinted", twice, pymupdf_read, MUPDF_GLYPHS_TARGET))
        met.append(against_the_loader_without_it("PyMuPDFLoader", "drawn once", once, pymupdf_read, MUPDF_WORDS_TARGET))
        met.append(against_the_loader_without_it("PDFMinerLoader", "overprinted", twice, pdfminer_read, PASS_TARGET))
        met.append(against_the_loader_without_it("PDFMinerLoader", "drawn once", once, pdfminer_read, PASS_TARGET))
        met.append(growth(BENCHMARK, "PyMuPDFLoader with the pass, overprinted pages (10 pages)", pymupdf_pages(folder), 10, rounds=3))
        met.append(growth(BENCHMARK, "the pass over pdfminer's characters, overprinted pages (10 pages)", pdfminer_pages(folder), 10, rounds=3))
        met.append(growth(BENCHMARK, "the pass over pdfminer's characters, one page (30 lines)", pdfminer_pass(folder), LINES))
        met.append(growth(BENCHMARK, "the pass over PyMuPDF's raw blocks, one page (30 lines)", pymupdf_pass(folder), LINES))
        met.append(growth(BENCHMARK, "the pass over pdfplumber's characters, one page (30 lines)", pdfplumber_pass(folder), LINES))
    return 0 if all(met) else 1


if __name__ == "__main__":
    sys.exit(main())
