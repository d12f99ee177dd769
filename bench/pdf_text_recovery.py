"""Growth of the passes that recover text the readers' first look misses: the pdfminer page walk through
text drawn inside forms, and the PyMuPDF text dictionary read again with the glyphs' own boxes where a
font declares no height.

Each figure times 10 x the input against the input, in the same run (target: under 15 x the time).
"""

from __future__ import annotations

import sys
import tempfile
from collections.abc import Callable
from pathlib import Path

import pymupdf

from _figures import growth

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "loader" / "pdf"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))

from test_locked_and_damaged_pdfs import write_type3_text  # noqa: E402 - the shapes the tests load

from kavo_ferrant.loader.pdf.pdf_miner_utils import load_text_layer  # noqa: E402
from kavo_ferrant.loader.pdf.pymupdf_utils import _text_dict_blocks  # noqa: E402


def forms_page(folder: Path) -> Callable[[int], Callable[[], object]]:
    """A page of `forms` small forms, each drawing one line of text, read by pdfminer's page walk in-process."""

    def make(forms: int) -> Callable[[], object]:
        source = pymupdf.open()
        source.new_page(width=200, height=20).insert_text((2, 14), "a line drawn in a form")
        document = pymupdf.open()
        per_page = 40
        for start in range(0, forms, per_page):
            page = document.new_page()
            for row in range(min(per_page, forms - start)):
                page.show_pdf_page(pymupdf.Rect(20, 20 + 20 * row, 220, 40 + 20 * row), source, 0)
        path = folder / f"forms-{forms}.pdf"
        document.save(path)
        return lambda: load_text_layer(str(path), None, lambda *container: [container[0]], "bench")

    return make


def type3_pages(folder: Path) -> Callable[[int], Callable[[], object]]:
    """`pages` pages of ten lines in a Type3 font without a FontBBox, their text dictionaries read as the
    loaders read them."""

    def make(pages: int) -> Callable[[], object]:
        path = write_type3_text(folder / f"type3-{pages}.pdf", "[0 0 0 0]", ["a line without height"] * 10, pages)
        document = pymupdf.open(path)
        return lambda: [_text_dict_blocks(page, pymupdf.TEXTFLAGS_DICT) for page in document]

    return make


def main() -> int:
    with tempfile.TemporaryDirectory() as folder:
        met = growth("pdf_text_recovery", "pdfminer page walk through forms (200 forms)", forms_page(Path(folder)), 200)
        met &= growth(
            "pdf_text_recovery", "text dictionaries read again by glyph boxes (20 pages of Type3 lines)", type3_pages(Path(folder)), 20
        )
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
