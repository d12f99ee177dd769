from __future__ import annotations

import logging
from types import SimpleNamespace

import pdfplumber
import pytest

from kavo_ferrant.loader.pipeline_loader import PipelineLoader

from kavo_ferrant.loader.pdf.pdf_miner_loader import PDFMinerLoader
from kavo_ferrant.loader.pdf.pdf_plumber_loader import _TABLE_SETTINGS, PDFPlumberLoader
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
        pdf_kit.rectangles(page, [(72, 60, 372, 120)], "f", fill=0.9)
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


def _cells(pdf_kit, rows: int, columns: int, side: tuple[float, float], paint: str = "S", font_size: float = 7):
    """A table whose every cell is a rectangle of its own, stroked ("S") or filled and stroked ("B"), as
    most PDF generators draw one; cell (r, c) holds "r.c"."""
    width, height = side
    boxes = [
        (40 + c * width, 60 + r * height, 40 + (c + 1) * width, 60 + (r + 1) * height)
        for r in range(rows)
        for c in range(columns)
    ]

    def draw(page):
        pdf_kit.rectangles(page, boxes, paint, fill=0.9)
        for (x0, _, _, bottom), (r, c) in zip(boxes, [(r, c) for r in range(rows) for c in range(columns)]):
            page.insert_text((x0 + 1, bottom - 2), f"{r}.{c}", fontname="helv", fontsize=font_size)

    return draw, [[f"{r}.{c}" for c in range(columns)] for r in range(rows)]


def _bars(pdf_kit, rows: int, columns: int, thickness: float, x0: float = 60, y0: float = 40):
    """A table ruled by filled bars `thickness` points thick, (rows + 1) + (columns + 1) of them."""
    width, height, half = 90, 9, thickness / 2
    x1, y1 = x0 + columns * width, y0 + rows * height
    bars = [(x0, y0 + r * height - half, x1, y0 + r * height + half) for r in range(rows + 1)]
    bars += [(x0 + c * width - half, y0, x0 + c * width + half, y1) for c in range(columns + 1)]

    def draw(page):
        pdf_kit.rectangles(page, bars, "f")
        for r in range(rows):
            for c in range(columns):
                page.insert_text((x0 + c * width + 3, y0 + (r + 1) * height - 2), f"r{r}c{c}", fontname="helv", fontsize=6)

    return draw, [[f"r{r}c{c}" for c in range(columns)] for r in range(rows)]


@pytest.mark.parametrize(
    "table",
    [
        (_cells, (5, 8, (60, 20), "B")),
        (_cells, (20, 20, (12, 12), "S", 3.5)),
        (_bars, (80, 3, 1.2)),
        (_bars, (10, 4, 1.0)),
        (_bars, (10, 4, 2.2)),
    ],
    ids=["40-filled-cells", "400-stroked-12pt-cells", "85-bars-1.2pt", "bars-1pt", "bars-2.2pt"],
)
def test_tables_drawn_with_rectangles_are_found(pdf_kit, caplog, table) -> None:
    make, arguments = table
    draw, rows = make(pdf_kit, *arguments)

    with caplog.at_level(logging.WARNING):
        (element,) = PDFPlumberLoader().load(pdf_kit.save("ruled.pdf", draw))

    assert element["metadata"]["raw_table"] == rows
    assert not caplog.records


def _page_frame(pdf_kit):
    def draw(page):
        pdf_kit.rectangles(page, [(20, 20, 575, 822)])
        # A picture's box, filled and then stroked as two paths: the same outline twice.
        pdf_kit.rectangles(page, [(100, 300, 300, 450)], "f", fill=0.8)
        pdf_kit.rectangles(page, [(100, 300, 300, 450)], "S")
        pdf_kit.write(page, 72, 100, "Plain text inside a page frame")
        pdf_kit.write(page, 110, 380, "Caption on a picture")

    return draw


def test_a_page_frame_and_a_pictures_box_are_no_table(pdf_kit, caplog) -> None:
    rows = [["a", "b"], ["c", "d"]]
    framed_table = pdf_kit.ruled_table((320, 400, 480), (500, 520, 540), rows, as_rects=False)
    bars, bar_rows = _bars(pdf_kit, 3, 2, 1.2, x0=320, y0=600)
    frame = _page_frame(pdf_kit)

    with caplog.at_level(logging.WARNING):
        alone = PDFPlumberLoader().load(pdf_kit.save("frame.pdf", frame))
        framed = PDFPlumberLoader().load(pdf_kit.save("framed.pdf", lambda page: (frame(page), framed_table(page))))
        framed_bars = PDFPlumberLoader().load(pdf_kit.save("framed-bars.pdf", lambda page: (frame(page), bars(page))))

    assert alone == []
    assert [table["metadata"]["raw_table"] for table in framed] == [rows]
    assert [table["metadata"]["raw_table"] for table in framed_bars] == [bar_rows]
    assert not caplog.records


def test_a_page_whose_rulings_make_a_table_the_loader_leaves_out_says_so(pdf_kit, caplog) -> None:
    # Two shaded boxes 5 points apart meet no other ruling, yet pdfplumber snaps their facing sides onto
    # the stray rule between them (each within its 3 point tolerance) and reads two cells.
    def draw(page):
        pdf_kit.rectangles(page, [(100, 100, 200, 140), (205, 100, 300, 140)], "f", fill=0.8)
        page.draw_line((202.5, 200), (202.5, 260))
        pdf_kit.write(page, 110, 125, "left")
        pdf_kit.write(page, 215, 125, "right")

    path = pdf_kit.save("snapped.pdf", draw)
    with pdfplumber.open(path) as pdf:
        assert [len(t.cells) for t in pdf.pages[0].find_tables(_TABLE_SETTINGS)] == [2]

    with caplog.at_level(logging.WARNING):
        assert PDFPlumberLoader().load(path) == []

    assert [r.getMessage() for r in caplog.records] == [
        f"{path!r}: the rulings of page 1 make 1 table(s) that PDFPlumberLoader leaves out, since rectangles "
        "that meet no other ruling draw them; load the file with TextInjectPDFPlumberLoader to read them"
    ]


def test_the_pipelines_table_step_finds_stroked_cells(pdf_kit) -> None:
    draw, rows = _cells(pdf_kit, 5, 8, (60, 20))
    path = pdf_kit.save("pipeline.pdf", draw)
    pipeline = PipelineLoader()
    pipeline.add_loader(PDFMinerLoader())
    pipeline.add_loader(PDFPlumberLoader())

    (table,) = pipeline.load(path)

    assert (table["structure"], table["metadata"]["raw_table"]) == ("table", rows)
