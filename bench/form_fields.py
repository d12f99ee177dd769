"""What a form field shows, as the PDF readers decide it: how the passes over a page's widgets grow.

Prints, for 10 times the widgets of one page (text fields, with a list box every tenth):
- MuPDF's reading of the fields' values beside the page's blocks (`with_field_values`), each field read
  from the file's objects and its own drawing;
- pdfminer's drawing of the same page with its widgets (`form_pages`), each appearance's drawn text
  compared with the field's value.
The same twice more on a form whose viewer draws its widgets (`/NeedAppearances true`, a push button and a
combo box filled by its export value every tenth widget, none of them with an appearance of its own), which
MuPDF redraws after its text fields' appearances are dropped and pdfminer draws from the fields' values,
captions and options.
Target: under 15 times as long on 10 times the widgets.
"""

from __future__ import annotations

import sys
import tempfile
import time
from pathlib import Path

import pymupdf

from _figures import growth

from kavo_ferrant.loader.pdf.pdf_miner_forms import form_pages
from kavo_ferrant.loader.pdf.pymupdf_forms import with_field_values

BENCHMARK = "form_fields"


def write_form(count: int, drawn_by_viewer: bool = False) -> Path:
    path = Path(tempfile.mkdtemp()) / f"form-{count}{'-drawn' if drawn_by_viewer else ''}.pdf"
    document = pymupdf.open()
    page = document.new_page(width=600, height=20 * count + 40)
    for number in range(count):
        widget = pymupdf.Widget()
        widget.field_name, widget.rect = f"f{number}", pymupdf.Rect(20, 20 + 20 * number, 300, 38 + 20 * number)
        if number % 10 == 9:
            widget.field_type = pymupdf.PDF_WIDGET_TYPE_LISTBOX
            widget.choice_values = ["Jakarta", "Bandung", "Medan"]
            widget.field_value = "Medan"
        else:
            widget.field_type, widget.field_value = pymupdf.PDF_WIDGET_TYPE_TEXT, f"value {number}"
        page.add_widget(widget)
    if drawn_by_viewer:
        _leave_drawing_to_the_viewer(document, page)
    document.save(path)
    return path


def _leave_drawing_to_the_viewer(document: pymupdf.Document, page: pymupdf.Page) -> None:
    """Ask for the fields to be redrawn; turn every tenth field but the list boxes into a push button or a
    combo box filled by its export value, without an appearance, as the list boxes are."""
    document.xref_set_key(document.pdf_catalog(), "AcroForm/NeedAppearances", "true")
    for number, xref in enumerate(xref for xref, _, _ in page.annot_xrefs()):
        if number % 10 == 7:
            document.xref_set_key(xref, "FT", "/Btn")
            document.xref_set_key(xref, "Ff", "65536")
            document.xref_set_key(xref, "MK", "<< /CA (Send form) >>")
        elif number % 10 == 8:
            document.xref_set_key(xref, "FT", "/Ch")
            document.xref_set_key(xref, "Ff", "131072")
            document.xref_set_key(xref, "Opt", "[[(JK) (Jakarta Selatan)] [(BD) (Bandung)]]")
            document.xref_set_key(xref, "V", "(JK)")
        if number % 10 in (7, 8, 9):
            document.xref_set_key(xref, "AP", "null")


def mupdf_values(count: int):
    document = pymupdf.open(write_form(count))
    page = document[0]
    blocks = page.get_text("dict")["blocks"]
    return lambda: with_field_values(page, lambda: blocks)


def pdfminer_values(count: int):
    path = str(write_form(count))
    return lambda: list(form_pages(path, None))


def mupdf_viewer_drawn(count: int):
    # The drawing is changed in memory as it is read: each reading opens the file anew.
    path = write_form(count, drawn_by_viewer=True)

    def read() -> object:
        with pymupdf.open(path) as document:
            page = document[0]
            return with_field_values(page, lambda: page.get_text("dict")["blocks"])

    return read


def pdfminer_viewer_drawn(count: int):
    path = str(write_form(count, drawn_by_viewer=True))
    return lambda: list(form_pages(path, None))


def main() -> None:
    met = growth(BENCHMARK, "MuPDF's form values over a page's widgets", mupdf_values, 100)
    met &= growth(BENCHMARK, "pdfminer's form values over a page's widgets", pdfminer_values, 100)
    met &= growth(BENCHMARK, "MuPDF's redrawing of a page's widgets that the viewer draws", mupdf_viewer_drawn, 100)
    met &= growth(BENCHMARK, "pdfminer's drawing of a page's widgets that the viewer draws", pdfminer_viewer_drawn, 100)
    if not met:
        sys.exit("missed a target")


if __name__ == "__main__":
    start = time.perf_counter()
    main()
    print(f"done in {time.perf_counter() - start:.0f} s")
