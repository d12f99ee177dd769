"""Glyphs drawn again a hair apart are read once by every text loader; glyphs side by side, and a font that
states no widths, keep every letter; pdfplumber's cells printed a quarter turn read forwards."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pymupdf
import pytest

from pdf_shapes import write_raw_pdf

from kavo_ferrant.loader.pdf import (
    PDFMinerLoader,
    PDFMinerWordLoader,
    PDFPlumberLoader,
    PyMuPDFLoader,
    PyMuPDFSpanLoader,
    TextInjectPDFPlumberLoader,
)

FIXTURES = Path(__file__).resolve().parents[2] / "fixtures" / "pdf-real-files"
BIRD_ISLAND = FIXTURES / "tables-bird-island.pdf"
ROTATED = FIXTURES / "tables-rotated-page.pdf"

TEXT_LOADERS = [PyMuPDFLoader, PyMuPDFSpanLoader, PDFMinerLoader, PDFMinerWordLoader]
TABLE_LOADERS = [PDFPlumberLoader, TextInjectPDFPlumberLoader]


def texts(loader: Any, path: Path) -> list[str]:
    return [element["text"] for element in loader().load(str(path))]


def cells(loader: Any, path: Path) -> list[str]:
    return [cell for element in loader().load(str(path)) for row in element["metadata"]["raw_table"] for cell in row]


def words_of(strings: list[str]) -> str:
    return " ".join(strings)


def counts(text: str) -> tuple[int, int, int]:
    return text.count("Kruger"), text.count("TILLAGE/CULTIVATION"), text.count("Wensman")


# What pdftotext prints: "Kruger" 4 times, "TILLAGE/CULTIVATION" once, "Wensman" twice.
@pytest.mark.parametrize("loader", TEXT_LOADERS, ids=lambda loader: loader.__name__)
def test_the_overprinted_report_reads_each_glyph_once(loader: Any) -> None:
    text = words_of(texts(loader, BIRD_ISLAND))
    assert counts(text) == (4, 1, 2)
    # a copy cut short ("p y") leaves the whole word
    assert "Company/Brand" in text and "Trelay" in text


@pytest.mark.parametrize("loader", TABLE_LOADERS, ids=lambda loader: loader.__name__)
def test_the_overprinted_report_cells_read_each_glyph_once(loader: Any) -> None:
    table_cells = cells(loader, BIRD_ISLAND)
    joined = " ".join(table_cells)
    assert counts(joined)[0] == 4 and counts(joined)[2] == 2
    assert "KKrr" not in joined and "Kruger Kruger" not in joined
    assert any(cell.startswith("Kruger K2-1901") or cell.endswith("Kruger K2-1901 RR2Y 1.9") for cell in table_cells)


@pytest.mark.parametrize("loader", TABLE_LOADERS, ids=lambda loader: loader.__name__)
def test_cells_printed_upward_read_forwards(loader: Any) -> None:
    table_cells = cells(loader, ROTATED)
    assert "* Data not available" in table_cells
    assert "Madhya Pradesh" in table_cells
    assert "Fasting Blood Sugar (No. of adults: 2011-12)" in table_cells
    assert not any("elbaliava" in cell or "hsedarP" in cell for cell in table_cells)


# -- documents made here -------------------------------------------------------------------------------------

# Each line is drawn at (72, y); `again` draws it once more that far to the right (None: not again).
LINES = [
    ("Kruger Wellness", 0.02),  # bold by overprinting, "ll" inside
    ("Balloon 2011-12", 0.4),  # a wider hair, "ll", "oo", "11"
    ("Kruger Kruger", None),  # a word written twice on purpose
    ("Mississippi", None),  # letters side by side
]


def _overprinted(path: Path, times: int = 2) -> Path:
    document = pymupdf.open()
    page = document.new_page(width=400, height=300)
    for number, (line, again) in enumerate(LINES):
        y = 60 + 30 * number
        page.insert_text((72, y), line, fontsize=11)
        for copy in range(1, times if again is not None else 1):
            page.insert_text((72 + again * copy, y), line, fontsize=11)
    # Each letter drawn twice before the next one.
    x = 72.0
    for letter in "Hartford":
        for copy in range(times):
            page.insert_text((x + 0.02 * copy, 180), letter, fontsize=11)
        x += pymupdf.get_text_length(letter, fontsize=11)
    # A ruled table of two cells whose text is drawn twice.
    for x in (72, 200, 328):
        page.draw_line((x, 200), (x, 240))
    for y in (200, 240):
        page.draw_line((72, y), (328, y))
    for x, word in ((80, "Kruger K2-1901"), (208, "Wellness 1100")):
        page.insert_text((x, 225), word, fontsize=10)
        page.insert_text((x + 0.03, 225), word, fontsize=10)
    document.save(path)
    return path


@pytest.mark.parametrize("times", [2, 3], ids=["twice", "three-times"])
@pytest.mark.parametrize("loader", TEXT_LOADERS, ids=lambda loader: loader.__name__)
def test_overprinted_lines_read_once_and_letters_side_by_side_stay(loader: Any, times: int, tmp_path: Path) -> None:
    text = words_of(texts(loader, _overprinted(tmp_path / "overprinted.pdf", times)))
    for word in ("Balloon", "2011-12", "Mississippi", "Hartford", "K2-1901", "1100"):
        assert text.count(word) == 1, (word, text)
    # once bold, once in the table
    assert text.count("Wellness") == 2, text
    # once bold, twice on purpose, once in the table
    assert text.count("Kruger") == 4, text


@pytest.mark.parametrize("loader", TABLE_LOADERS, ids=lambda loader: loader.__name__)
def test_overprinted_cells_read_once(loader: Any, tmp_path: Path) -> None:
    assert [cell for cell in cells(loader, _overprinted(tmp_path / "overprinted.pdf")) if cell] == [
        "Kruger K2-1901",
        "Wellness 1100",
    ]


# -- a font without widths -----------------------------------------------------------------------------------

STATEMENT = [
    (20, 56, 700, "Export transakcni historie"),
    (10, 56, 660, "Typ produktu: Podnikatelsky ucet Maxi"),
    (10, 56, 645, "Cislo uctu: 0000000000/0000"),
    (10, 56, 600, "Pocatecni zustatek:"),
    (10, 300, 600, "000 000,00 Kc"),
    (10, 56, 585, "Konecny zustatek:"),
    (10, 300, 585, "000 000,00 Kc"),
    (12, 56, 540, "Cena za sluzby"),
]


def _widthless_statement(path: Path) -> Path:
    """A page in a font that states no widths (no /Widths, no metrics of its own), so that pdfminer puts
    every character of a line at the line's start."""
    shows = b"".join(
        b"BT /F1 %d Tf %d %d Td (%s) Tj ET\n" % (size, x, y, line.encode("latin-1")) for size, x, y, line in STATEMENT
    )
    return write_raw_pdf(
        path,
        {
            1: b"<< /Type /Catalog /Pages 2 0 R >>",
            2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
            3: b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Contents 4 0 R "
            b"/Resources << /Font << /F1 5 0 R >> >> >>",
            4: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(shows), shows),
            5: b"<< /Type /Font /Subtype /TrueType /BaseFont /StatementSans /Encoding /WinAnsiEncoding >>",
        },
    )


def test_a_font_without_widths_reads_in_lines(tmp_path: Path) -> None:
    lines = texts(PDFMinerLoader, _widthless_statement(tmp_path / "statement.pdf"))
    assert words_of(lines) == words_of([line for _, _, _, line in STATEMENT])
    assert "Export transakcni historie" in lines and "Cena za sluzby" in lines
    assert len(lines) < len(STATEMENT) + 1


def test_a_font_without_widths_reads_in_words(tmp_path: Path) -> None:
    words = texts(PDFMinerWordLoader, _widthless_statement(tmp_path / "statement.pdf"))
    assert words == words_of([line for _, _, _, line in STATEMENT]).split()


def test_a_font_without_widths_keeps_the_characters_place(tmp_path: Path) -> None:
    # The layout reads the line; the element keeps the place the file gives it, its start.
    elements = PDFMinerLoader().load(str(_widthless_statement(tmp_path / "statement.pdf")))
    title = next(element for element in elements if element["text"] == "Export transakcni historie")
    left, right, _, _ = title["metadata"]["coordinates"]
    assert left == right == 56
