"""PDFs for the text-layer loader tests, drawn with PyMuPDF."""

from __future__ import annotations

from collections.abc import Callable, Sequence
from dataclasses import dataclass
from pathlib import Path

import fitz
import pytest

Draw = Callable[[fitz.Page], None]

A4 = (595, 842)


class PdfKit:
    """Draws pages and saves them as a PDF in the test's folder."""

    def __init__(self, folder: Path) -> None:
        self.folder = folder

    def save(self, name: str, *pages: Draw, size: tuple[float, float] = A4) -> str:
        doc = fitz.open()
        for draw in pages:
            draw(doc.new_page(width=size[0], height=size[1]))
        path = self.folder / name
        doc.save(path)
        doc.close()
        return str(path)

    @staticmethod
    def write(page: fitz.Page, x: float, baseline: float, text: str, size: float = 10, bold: bool = False) -> None:
        page.insert_text((x, baseline), text, fontname="hebo" if bold else "helv", fontsize=size)

    @staticmethod
    def rectangles(page: fitz.Page, boxes: Sequence[Sequence[float]], paint: str = "S", fill: float = 0) -> None:
        """Rectangles (x0, top, x1, bottom) drawn with one `re` each and painted by `paint` ("S" stroke, "f"
        fill, "B" both) in grey `fill`, as PDF generators write them; PyMuPDF's own close each path once more,
        which pdfminer reads as curves."""
        height = page.rect.height
        operators = "".join(f"{x0} {height - y1} {x1 - x0} {y1 - y0} re {paint}\n" for x0, y0, x1, y1 in boxes)
        document = page.parent
        xref = document.get_new_xref()
        document.update_object(xref, "<<>>")
        document.update_stream(xref, f"q 0.5 w {fill} g\n{operators}Q\n".encode())
        contents = [*page.get_contents(), xref]
        document.xref_set_key(page.xref, "Contents", "[" + " ".join(f"{x} 0 R" for x in contents) + "]")

    @classmethod
    def rule_grid(cls, page: fitz.Page, xs: Sequence[float], ys: Sequence[float], as_rects: bool = False) -> None:
        """Rule a grid with lines, or with filled rectangles half a point thick."""
        if as_rects:
            cls.rectangles(
                page,
                [(x - 0.25, ys[0], x + 0.25, ys[-1]) for x in xs] + [(xs[0], y - 0.25, xs[-1], y + 0.25) for y in ys],
                "f",
            )
            return
        for x in xs:
            page.draw_line((x, ys[0]), (x, ys[-1]))
        for y in ys:
            page.draw_line((xs[0], y), (xs[-1], y))

    @classmethod
    def fill_grid(cls, page: fitz.Page, xs: Sequence[float], ys: Sequence[float], rows: Sequence[Sequence[str]]) -> None:
        """Write each row's texts into the grid's cells, 3 points in from the left edge."""
        for r, row in enumerate(rows):
            for c, text in enumerate(row):
                if text:
                    cls.write(page, xs[c] + 3, ys[r] + 14, text)

    @classmethod
    def ruled_table(
        cls, xs: Sequence[float], ys: Sequence[float], rows: Sequence[Sequence[str]], as_rects: bool = False
    ) -> Draw:
        def draw(page: fitz.Page) -> None:
            cls.rule_grid(page, xs, ys, as_rects)
            cls.fill_grid(page, xs, ys, rows)

        return draw

    @staticmethod
    def blank(page: fitz.Page) -> None:
        """A page with nothing on it."""


@pytest.fixture
def pdf_kit(tmp_path: Path) -> PdfKit:
    return PdfKit(tmp_path)


@dataclass(frozen=True)
class SalesPdf:
    """A bold 24 pt title, a 10 pt paragraph and a ruled 3 x 3 table on a 595.5 x 841.9 page."""

    path: str
    rows: list[list[str]]
    box: list[int]
    markdown: str

    def check_table(self, table: dict) -> None:
        """Assert that a pdfplumber-based table element renders this page's table."""
        assert (table["structure"], table["text"]) == ("table", self.markdown)
        metadata = table["metadata"]
        assert list(metadata)[3:] == ["coordinates", "layout_width", "layout_height", "page_number", "raw_table"]
        assert metadata["coordinates"] == self.box
        assert (metadata["layout_width"], metadata["layout_height"], metadata["page_number"]) == (596, 842, 1)
        assert metadata["raw_table"] == self.rows


SALES_XS = (72, 172, 272, 372)
SALES_YS = (150, 170, 190, 210)
SALES_ROWS = [["Item", "Q1", "Q2"], ["Total net sales", "10", "12"], ["Costs", "4", "5"]]
SALES_MARKDOWN = (
    "|    | 0               | 1   | 2   |\n"
    "|---:|:----------------|:----|:----|\n"
    "|  0 | Item            | Q1  | Q2  |\n"
    "|  1 | Total net sales | 10  | 12  |\n"
    "|  2 | Costs           | 4   | 5   |"
)


@pytest.fixture
def sales_pdf(pdf_kit: PdfKit) -> SalesPdf:
    def draw(page: fitz.Page) -> None:
        pdf_kit.write(page, 72, 60, "Annual Report", size=24, bold=True)
        pdf_kit.write(page, 72, 100, "Revenue grew in every quarter of the year.")
        pdf_kit.ruled_table(SALES_XS, SALES_YS, SALES_ROWS)(page)

    path = pdf_kit.save("sales.pdf", draw, size=(595.5, 841.9))
    return SalesPdf(path, SALES_ROWS, [72, 372, 210, 150], SALES_MARKDOWN)
