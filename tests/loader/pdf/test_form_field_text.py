"""The pdfminer loaders read the text of a form's fields where a viewer shows it: each widget's appearance
at its rectangle, or the field's value where it has none; a field that cannot be read costs only its text,
with a warning."""

from __future__ import annotations

import logging
from pathlib import Path

import pymupdf
import pytest

from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFMinerWordLoader, PyMuPDFLoader, TextInjectPDFPlumberLoader

FIELDS = {"name": "Siti Rahayu", "city": "Yogyakarta Selatan", "note": "Ünïcødé Ñandú"}
# A value in a script that the fields' Helvetica appearance cannot draw.
GREEK = "Ελληνικά γράμματα"


def texts(elements: list[dict]) -> list[str]:
    return [element["text"] for element in elements]


def write_form(path: Path, appearance_of: dict[str, str] | None = None) -> Path:
    """A page with a heading and one filled text field per line; `appearance_of` names the fields whose
    normal appearance is replaced: by nothing ("none", the value alone stays; "greek", with a Greek value), by a stream in a filter
    that no reader knows ("damaged"), or by the same drawing turned a quarter ("rotated")."""
    document = pymupdf.open()
    page = document.new_page()
    page.insert_text((72, 60), "Application form")
    for number, (name, value) in enumerate(FIELDS.items()):
        widget = pymupdf.Widget()
        widget.field_type, widget.field_name, widget.field_value = pymupdf.PDF_WIDGET_TYPE_TEXT, name, value
        widget.rect, widget.text_fontsize = pymupdf.Rect(72, 100 + 40 * number, 300, 120 + 40 * number), 10
        page.add_widget(widget)
    for widget in page.widgets():
        change = (appearance_of or {}).get(widget.field_name)
        appearance = int(document.xref_get_key(widget.xref, "AP/N")[1].split()[0])
        if change in ("none", "greek"):
            document.xref_set_key(widget.xref, "AP", "null")
        if change == "greek":
            document.xref_set_key(widget.xref, "V", pymupdf.get_pdf_str(GREEK))
        elif change == "damaged":
            document.xref_set_key(appearance, "Filter", "/UnknownDecode")
        elif change == "rotated":
            document.xref_set_key(appearance, "Matrix", "[0 1 -1 0 0 0]")
    document.save(path)
    return path


def test_the_fields_of_a_filled_form_are_read_in_their_places_as_pymupdf_reads_them(tmp_path):
    path = write_form(tmp_path / "form.pdf")
    expected = ["Application form", *FIELDS.values()]
    by_pymupdf = PyMuPDFLoader().load(str(path))
    containers = PDFMinerLoader().load(str(path))
    assert texts(by_pymupdf) == texts(containers) == expected
    for container, block in zip(containers, by_pymupdf):
        assert all(abs(a - b) <= 4 for a, b in zip(container["metadata"]["coordinates"], block["metadata"]["coordinates"]))
    assert texts(PDFMinerWordLoader().load(str(path))) == " ".join(expected).split()


def test_a_field_without_an_appearance_is_read_from_its_value_inside_its_rectangle(tmp_path):
    path = write_form(tmp_path / "form.pdf", {"note": "greek", "city": "none"})
    containers = PDFMinerLoader().load(str(path))
    assert texts(containers) == ["Application form", FIELDS["name"], FIELDS["city"], GREEK]
    left, right, bottom, top = containers[3]["metadata"]["coordinates"]
    assert 72 <= left < right <= 300 and 180 <= top < bottom <= 200


def test_a_rotated_field_is_read_within_its_rectangle(tmp_path):
    path = write_form(tmp_path / "form.pdf", {"city": "rotated"})
    containers = PDFMinerLoader().load(str(path))
    # pdfminer lays out no vertical text: the characters of the turned line come one by one.
    assert texts(containers)[:2] == ["Application form", FIELDS["name"]]
    assert texts(containers)[-1] == FIELDS["note"]
    turned = containers[2:-1]
    assert sorted("".join(texts(turned)).replace(" ", "")) == sorted(FIELDS["city"].replace(" ", ""))
    for container in turned:
        left, right, bottom, top = container["metadata"]["coordinates"]
        assert 72 <= left < right <= 300 and 140 <= top <= bottom <= 160


def test_a_field_that_cannot_be_read_costs_only_its_text_with_a_warning(tmp_path, caplog):
    path = write_form(tmp_path / "form.pdf", {"city": "damaged"})
    with caplog.at_level(logging.WARNING):
        words = PDFMinerWordLoader().load(str(path))
    assert texts(words) == ["Application", "form", "Siti", "Rahayu", "Ünïcødé", "Ñandú"]
    assert [r.getMessage() for r in caplog.records if "form field" in r.getMessage()] == [
        f"{str(path)!r}: 1 form field(s) on page 1 cannot be read; their text is left out"
    ]


def test_the_text_inject_loader_fills_table_cells_with_the_fields_values(tmp_path):
    # A form laid out as a ruled table: each value lands in its cell through the word loader.
    document = pymupdf.open()
    page = document.new_page()
    xs, ys = [72, 200, 420], [100, 130, 160]
    for x in xs:
        page.draw_line((x, ys[0]), (x, ys[-1]))
    for y in ys:
        page.draw_line((xs[0], y), (xs[-1], y))
    for row, (name, value) in enumerate(list(FIELDS.items())[:2]):
        page.insert_text((xs[0] + 3, ys[row] + 18), name)
        widget = pymupdf.Widget()
        widget.field_type, widget.field_name, widget.field_value = pymupdf.PDF_WIDGET_TYPE_TEXT, name, value
        widget.rect, widget.text_fontsize = pymupdf.Rect(xs[1] + 4, ys[row] + 5, xs[2] - 4, ys[row + 1] - 5), 10
        page.add_widget(widget)
    path = tmp_path / "form-table.pdf"
    document.save(path)
    (table,) = TextInjectPDFPlumberLoader().load(str(path))
    assert table["metadata"]["raw_table"] == [["name", FIELDS["name"]], ["city", FIELDS["city"]]]
