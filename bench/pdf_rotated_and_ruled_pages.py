"""Rotated pages in the pdfminer loaders and rectangle-ruled tables in PDFPlumberLoader, against their size.

Each figure is the growth of one reading (in this process, without the reading worker) on a page of 10
times the input, against the same reading of the smaller page (target: under 15 times):
- PDFMinerWordLoader on one page of a landscape table printed upward, 60 rows of 9 cells (about 4,000
  characters) and 600 rows; pdfminer's own layout analysis took about 30 s on the smaller one;
- the walk of PDFPlumberLoader that tells cells' edges from rectangles standing alone, on one page of a
  table whose every cell is a stroked rectangle, 200 cells and 2,000 (pdfplumber's own table finding,
  whose cell text costs rows times characters, is left out).
"""

from __future__ import annotations

import sys
import tempfile
from collections.abc import Callable
from pathlib import Path

import pdfplumber
import pymupdf

from _figures import growth

from kavo_ferrant.loader.pdf import PDFMinerWordLoader
from kavo_ferrant.loader.pdf.pdf_plumber_loader import _cell_edge_rects

BENCHMARK = "pdf_rotated_and_ruled_pages"
ROW_PITCH, CELL_WIDTH, COLUMNS, MARGIN = 10, 80, 9, 60


def table_page(path: Path, rows: int, rotate: int) -> str:
    """One page holding a table of `rows` rows, printed upward (rotate 90) or upright (0)."""
    length = 2 * MARGIN + rows * ROW_PITCH
    across = 2 * MARGIN + COLUMNS * CELL_WIDTH
    document = pymupdf.open()
    page = document.new_page(width=length if rotate else across, height=across if rotate else length)
    for row in range(rows):
        for column in range(COLUMNS):
            text = f"r{row}c{column}v{row * column}"
            if rotate:
                point = (MARGIN + row * ROW_PITCH + 8, MARGIN + (COLUMNS - column) * CELL_WIDTH - 4)
            else:
                point = (MARGIN + column * CELL_WIDTH + 3, MARGIN + row * ROW_PITCH + 8)
            page.insert_text(point, text, fontname="helv", fontsize=6, rotate=rotate)
    document.save(path)
    return str(path)


def stroked_cells_page(path: Path, cells: int) -> str:
    """One page of a table of `cells` cells, ten to a row, each one stroked `re` with a number in it."""
    rows, width, height = cells // 10, 40, 12
    document = pymupdf.open()
    page = document.new_page(width=2 * MARGIN + 10 * width, height=2 * MARGIN + rows * height)
    operators = []
    for row in range(rows):
        for column in range(10):
            x, y = MARGIN + column * width, MARGIN + row * height
            operators.append(f"{x} {page.rect.height - y - height} {width} {height} re S")
            page.insert_text((x + 2, y + height - 3), f"{row}.{column}", fontname="helv", fontsize=7)
    xref = document.get_new_xref()
    document.update_object(xref, "<<>>")
    document.update_stream(xref, ("q 0.5 w\n" + "\n".join(operators) + "\nQ\n").encode())
    contents = [*page.get_contents(), xref]
    document.xref_set_key(page.xref, "Contents", "[" + " ".join(f"{x} 0 R" for x in contents) + "]")
    document.save(path)
    return str(path)


def cell_edge_walk(path: str) -> Callable[[], object]:
    pdf = pdfplumber.open(path)
    page = pdf.pages[0]
    page.objects  # parsed once, outside the timing
    return lambda: _cell_edge_rects(page)


def reading(folder: Path, write: Callable[[Path, int], str], read: Callable[[str], object]) -> Callable[[int], Callable[[], object]]:
    def make(size: int) -> Callable[[], object]:
        path = write(folder / f"page-{size}.pdf", size)
        return lambda: read(path)

    return make


def main() -> int:
    met = []
    with tempfile.TemporaryDirectory() as folder_name:
        folder = Path(folder_name)
        words = PDFMinerWordLoader()
        make = reading(folder, lambda path, rows: table_page(path, rows, 90), lambda path: words._read(path, None))
        met.append(growth(BENCHMARK, "PDFMinerWordLoader, one page of a table printed upward (60 rows)", make, 60, rounds=3))

        def cells(size: int) -> Callable[[], object]:
            return cell_edge_walk(stroked_cells_page(folder / f"cells-{size}.pdf", size))

        met.append(growth(BENCHMARK, "PDFPlumberLoader's cell edges, one page of stroked cells (200 cells)", cells, 200))
    return 0 if all(met) else 1


if __name__ == "__main__":
    sys.exit(main())
