from __future__ import annotations

from types import SimpleNamespace

import fitz
import pytest

from kavo_ferrant.loader.pdf.pdf_miner_loader import PDFMinerLoader
from kavo_ferrant.loader.pdf.pdf_plumber_loader import PDFPlumberLoader
from kavo_ferrant.model.element_metadata import ElementMetadata


@pytest.mark.parametrize("loaded_elements", [None, []], ids=["none", "empty-list"])
def test_ruled_table_alone(sales_pdf, loaded_elements) -> None:
    (table,) = PDFPlumberLoader().load(sales_pdf.path, loaded_elements)

    sales_pdf.check_table(table)


def test_cells_are_cleaned_and_blank_tables_dropped(pdf_kit) -> None:
    xs, ys = (72, 172, 272, 372), (150, 170, 200, 220)

    def draw(page):
        for y in ys:
            page.draw_line((xs[0], y), (xs[-1], y))
        for x in (xs[0], xs[2], xs[3]):
            page.draw_line((x, ys[0]), (x, ys[-1]))
        page.draw_line((xs[1], ys[1]), (xs[1], ys[-1]))  # the header cell spans two columns
        pdf_kit.write(page, 75, 164, "Header")
        pdf_kit.write(page, 75, 183, "net")
        pdf_kit.write(page, 75, 195, "sales")
        pdf_kit.write(page, 175, 190, "7")
        pdf_kit.fill_grid(page, xs, ys[2:], [["Costs", "4"]])
        pdf_kit.rule_grid(page, (72, 172, 272), (400, 420, 440))  # no text at all

    (table,) = PDFPlumberLoader().load(pdf_kit.save("cleaning.pdf", draw))

    assert table["metadata"]["raw_table"] == [["Header", ""], ["net sales", "7"], ["Costs", "4"]]
    assert table["metadata"]["coordinates"] == [72, 372, 220, 150]


def test_filled_boxes_make_no_table_while_thin_rectangles_rule_one(pdf_kit) -> None:
    def draw(page):
        page.draw_rect(fitz.Rect(72, 60, 372, 120), color=None, fill=(0.9, 0.9, 0.9))
        pdf_kit.write(page, 80, 90, "A shaded note")
        pdf_kit.ruled_table((72, 172, 272), (200, 220, 240), [["a", "b"], ["c", "d"]], as_rects=True)(page)

    (table,) = PDFPlumberLoader().load(pdf_kit.save("rects.pdf", draw))

    assert table["metadata"]["raw_table"] == [["a", "b"], ["c", "d"]]


@pytest.mark.parametrize(
    ("obj", "kept"),
    [
        ({"object_type": "rect", "width": 1, "height": 1}, False),
        ({"object_type": "rect", "width": 300, "height": 40}, False),
        ({"object_type": "rect", "width": 300, "height": 0.5}, True),
        ({"object_type": "rect", "width": 0.99, "height": 300}, True),
        ({"object_type": "char", "width": 6, "height": 10}, True),
        ({"object_type": "line", "width": 300, "height": 0}, True),
    ],
    ids=["filled-1x1", "filled-box", "thin-horizontal", "thin-vertical", "char", "line"],
)
def test_only_two_dimensional_rects_are_rejected(obj, kept: bool) -> None:
    assert PDFPlumberLoader._reject_2d_rects(obj) is kept


def test_table_takes_the_place_of_the_text_it_covers(sales_pdf) -> None:
    text_layer = PDFMinerLoader().load(sales_pdf.path)

    merged = PDFPlumberLoader().load(sales_pdf.path, text_layer)

    assert [(e["structure"], e["text"]) for e in merged] == [
        ("uncategorized", "Annual Report"),
        ("uncategorized", "Revenue grew in every quarter of the year."),
        ("table", sales_pdf.markdown),
    ]
    table_metadata = merged[2]["metadata"]
    assert (table_metadata["font_size"], table_metadata["font_family"]) == (10, "Helvetica")


def test_tables_covering_no_loaded_text_are_left_out(sales_pdf, pdf_kit) -> None:
    text_layer = PDFMinerLoader().load(sales_pdf.path)
    title_only = text_layer[:1]
    no_tables = pdf_kit.save("plain.pdf", lambda page: pdf_kit.write(page, 72, 100, "Only text"))

    assert PDFPlumberLoader().load(sales_pdf.path, title_only) == title_only
    assert PDFPlumberLoader().load(no_tables, text_layer) == text_layer


def test_table_box_is_rounded_half_to_even() -> None:
    base = ElementMetadata(source="s.pdf", source_type="pdf", loaded_datetime="2024-01-01 00:00:00")
    table = SimpleNamespace(bbox=(72.5, 100.2, 300.5, 180.7))
    page = SimpleNamespace(width=595.5, height=841.9, page_number=2)

    element = PDFPlumberLoader._create_table_element([["a"]], table, base, page)

    assert element.metadata.coordinates == [72, 300, 181, 100]
    assert (element.metadata.layout_width, element.metadata.layout_height) == (596, 842)


def test_number_like_cells_keep_their_written_form(pdf_kit) -> None:
    rows = [["Tarif", "Nilai"], ["1.50", "1e5"], ["007", "12.500"]]
    path = pdf_kit.save("tarif.pdf", pdf_kit.ruled_table((72, 172, 272), (150, 170, 190, 210), rows))
    (table,) = PDFPlumberLoader().load(path)
    assert table["metadata"]["raw_table"] == rows
    assert table["text"].splitlines()[2:] == [
        "|  0 | Tarif | Nilai  |",
        "|  1 | 1.50  | 1e5    |",
        "|  2 | 007   | 12.500 |",
    ]
