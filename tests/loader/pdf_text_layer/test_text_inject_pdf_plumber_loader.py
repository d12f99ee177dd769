from __future__ import annotations

import pandas as pd
import pymupdf
import pytest
from pdfplumber.table import Table

from kavo_ferrant.loader.pdf.text_inject_pdf_plumber_loader import TextInjectPDFPlumberLoader
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata


def _word(text: str, coordinates=(0, 0, 0, 0), page=1, size=10) -> Element:
    """A word; a value of None leaves its metadata key out."""
    metadata = ElementMetadata(source="s.pdf", source_type="pdf", loaded_datetime="2024-01-01 00:00:00")
    for key, value in (("coordinates", coordinates and list(coordinates)), ("page_number", page), ("font_size", size)):
        if value is not None:
            setattr(metadata, key, value)
    return Element(text=text, metadata=metadata)


def test_cells_hold_the_words_inside_them(sales_pdf) -> None:
    (table,) = TextInjectPDFPlumberLoader().load(sales_pdf.path)

    sales_pdf.check_table(table)


@pytest.fixture
def headline_table(pdf_kit) -> str:
    """A 10 pt page whose ruled table holds a 24 pt word in its first cell."""

    def draw(page):
        pdf_kit.write(page, 72, 60, "Body text in ten point type fills this page with ordinary words.")
        pdf_kit.rule_grid(page, (72, 272, 372), (100, 140, 160))
        pdf_kit.write(page, 75, 130, "Headline", size=24, bold=True)
        pdf_kit.fill_grid(page, (72, 272, 372), (100, 140, 160), [["", "note"], ["a", "b"]])

    return pdf_kit.save("headline.pdf", draw)


@pytest.mark.parametrize(
    ("threshold", "raw_table"),
    [
        (None, [["", "note"], ["a", "b"]]),
        (30, [["Headline", "note"], ["a", "b"]]),
        (24, [["Headline", "note"], ["a", "b"]]),
        (0, []),
    ],
    ids=["default-twice-paragraph-size", "above-headline", "at-headline-size-stays", "zero-writes-nothing"],
)
def test_words_above_the_font_size_threshold_stay_out(headline_table: str, threshold, raw_table) -> None:
    kwargs = {} if threshold is None else {"font_size_threshold": threshold}

    (table,) = TextInjectPDFPlumberLoader().load(headline_table, **kwargs)

    assert table["metadata"]["raw_table"] == raw_table
    assert table["metadata"]["coordinates"] == [72, 372, 160, 100]


def test_irregular_table_places_text_by_cell_box(pdf_kit) -> None:
    # The left edge is broken beside the middle row, so that row has no first cell, and
    # pdfplumber lists the lower-left cell last: its cell list is not column by column.
    a, b, c, ys = 72, 172, 272, (100, 120, 140, 160)

    def draw(page):
        for y in ys:
            page.draw_line((a, y), (c, y))
        page.draw_line((a, ys[0]), (a, ys[1]))
        page.draw_line((a, ys[2]), (a, ys[3]))
        page.draw_line((b, ys[0]), (b, ys[3]))
        page.draw_line((c, ys[0]), (c, ys[3]))
        pdf_kit.fill_grid(page, (a, b, c), ys, [["Name", "Score"], ["", "7"], ["Bob", "9"]])

    (table,) = TextInjectPDFPlumberLoader().load(pdf_kit.save("irregular.pdf", draw))

    assert table["metadata"]["raw_table"] == [["Name", "Score"], ["", "7"], ["Bob", "9"]]


def test_a_word_crossing_a_cell_border_goes_to_the_cell_holding_its_centre(pdf_kit) -> None:
    def draw(page):
        pdf_kit.ruled_table((72, 172, 272), (100, 120), [["Left", ""]])(page)
        pdf_kit.write(page, 150, 114, "Straddling")
        pdf_kit.write(page, 200, 114, "Right")

    (table,) = TextInjectPDFPlumberLoader().load(pdf_kit.save("straddle.pdf", draw))

    assert table["metadata"]["raw_table"] == [["Left", "Straddling Right"]]


def test_a_pdf_without_words_still_gives_its_tables(pdf_kit) -> None:
    path = pdf_kit.save("scan.pdf", lambda page: pdf_kit.rule_grid(page, (72, 172, 272), (100, 120, 140)))

    (table,) = TextInjectPDFPlumberLoader().load(path)

    assert table["metadata"]["raw_table"] == []
    assert table["text"] == pd.DataFrame([]).to_markdown()
    assert table["metadata"]["coordinates"] == [72, 272, 140, 100]


def test_injection_writes_words_in_list_order_and_hands_on_the_rest() -> None:
    # Two cells side by side above one cell spanning both, on page 1.
    table = Table(None, [(0, 0, 50, 20), (50, 0, 100, 20), (0, 20, 100, 40)])
    overlapping_table = Table(None, [(0, 0, 100, 20)])
    words = [
        _word("Total", (2, 20, 15, 5)),
        _word("right", (60, 80, 15, 5)),
        _word("net", (22, 30, 15, 5)),
        _word("across", (45, 56, 15, 5)),
        _word("sales", (31, 50, 22, 0)),
        _word("below", (2, 20, 35, 25)),
        _word("elsewhere", (2, 20, 15, 5), page=2),
        _word("outside", (2, 20, 49, 33)),
        _word("unplaced", None, page=None),
    ]
    loader = TextInjectPDFPlumberLoader()

    grid, remaining = loader._inject_text_to_table([["old", "old"], ["old", None]], table, words, 1)
    overlapping_grid, left_over = loader._inject_text_to_table([["old"]], overlapping_table, remaining, 1)

    # A word belongs to the cell holding its centre: "across" to the right cell, "sales" (reaching past
    # its cell's bottom) to the left one, "outside" (its centre below the table) to none.
    assert grid == [["Total net sales", "right across"], ["below", None]]
    assert [w.text for w in remaining] == ["elsewhere", "outside", "unplaced"]
    assert overlapping_grid == [[""]]
    assert [w.text for w in left_over] == ["elsewhere", "outside", "unplaced"]


@pytest.mark.parametrize(
    ("sizes", "paragraph_size"),
    [([], 0), ([12, 10, 10, 12, 24], 12), ([10, 12, 12, 10], 10), ([None, None, 10], 0)],
    ids=["no-words", "tie-first-seen-wins", "tie-other-order", "absent-size-counts-as-zero"],
)
def test_paragraph_font_size_is_the_most_frequent(sizes, paragraph_size: int) -> None:
    words = [_word("w", size=size) for size in sizes]
    assert TextInjectPDFPlumberLoader._get_paragraph_font_size(words) == paragraph_size


def test_outlier_filter_keeps_words_at_the_threshold_and_rejects_non_numbers() -> None:
    words = [_word(str(size), size=size) for size in (10, 20, 21, 9)]

    assert [w.text for w in TextInjectPDFPlumberLoader._filter_outlier_elements(words, 20)] == ["10", "20", "9"]
    with pytest.raises(TypeError, match="font_size_threshold must be a number of points, got '20'"):
        TextInjectPDFPlumberLoader._filter_outlier_elements(words, "20")


@pytest.mark.parametrize(
    ("element", "inside"),
    [
        ([10, 20, 30, 20], True),
        ([10, 11, 30, 29], True),
        ([9, 20, 30, 20], False),
        ([10, 20, 31, 20], False),
        ([10, 20, 30], False),
        ([], False),
    ],
    ids=["equal-box", "touching-from-inside", "one-point-left", "one-point-below", "three-values", "empty"],
)
def test_element_inside_box_has_inclusive_bounds(element, inside: bool) -> None:
    assert TextInjectPDFPlumberLoader._is_element_inside_box(element, [10, 20, 30, 20]) is inside


def _ruled_cells(page, x0: float, top: float, widths: list[float], height: float, rows: list[list[str]], turn: int = 0):
    """A table ruled in half-point lines, each text set as tables are: a point above its cell's bottom rule,
    or, turned upward, half a point left of its right rule; pdfminer's glyph boxes then reach past the rules."""
    xs = [x0 + sum(widths[:i]) for i in range(len(widths) + 1)]
    ys = [top + height * j for j in range(len(rows) + 1)]
    for x in xs:
        page.draw_line((x, ys[0]), (x, ys[-1]), width=0.5)
    for y in ys:
        page.draw_line((xs[0], y), (xs[-1], y), width=0.5)
    for r, row in enumerate(rows):
        for c, text in enumerate(row):
            if turn:
                page.insert_text((xs[c + 1] - 0.5, ys[r + 1] - 2), text, fontname="helv", fontsize=7, rotate=90)
            else:
                page.insert_text((xs[c] + 1, ys[r + 1] - 1), text, fontname="helv", fontsize=8)


def _rows(name: str, count: int, columns: int) -> list[list[str]]:
    return [[f"{name} {row}" if column == 0 else f"{row * column}.{column} ha" for column in range(columns)] for row in range(count)]


BIRDS = _rows("Tern colony", 30, 4)
COUNTS = _rows("Gull nest", 25, 3)
TURNED = _rows("Plot", 6, 5)
LEFT_FIGURE, RIGHT_FIGURE, BELOW = _rows("Site", 5, 3), _rows("Depth", 6, 2), _rows("Core", 4, 4)


def _bird_island(page) -> None:
    _ruled_cells(page, 40, 50, [150, 110, 110, 110], 9, BIRDS)
    _ruled_cells(page, 40, 360, [150, 110, 110], 9, COUNTS)


def _turned_table(page) -> None:
    # A landscape table on a portrait page: each column of the page one row of the table, read upward.
    _ruled_cells(page, 60, 80, [9] * 5, 90, TURNED, turn=90)


def _figure_and_tables(page) -> None:
    page.insert_image(pymupdf.Rect(40, 40, 300, 200), pixmap=pymupdf.Pixmap(pymupdf.csRGB, pymupdf.IRect(0, 0, 40, 30), 0))
    _ruled_cells(page, 320, 40, [120, 100, 40], 11, LEFT_FIGURE)
    _ruled_cells(page, 40, 220, [150, 100], 11, RIGHT_FIGURE)
    _ruled_cells(page, 320, 220, [60, 60, 60, 60], 11, BELOW)


@pytest.mark.parametrize(
    ("draw", "written"),
    [
        pytest.param(_bird_island, [BIRDS, COUNTS], id="bird-island-two-tables"),
        pytest.param(_turned_table, [TURNED], id="rotated-table"),
        pytest.param(_figure_and_tables, [LEFT_FIGURE, RIGHT_FIGURE, BELOW], id="figure-and-tables"),
    ],
)
def test_cells_keep_the_words_set_close_to_their_rules(pdf_kit, draw, written) -> None:
    path = pdf_kit.save("tables.pdf", draw)

    tables = [table["metadata"]["raw_table"] for table in TextInjectPDFPlumberLoader().load(path)]

    assert tables == written


def test_a_media_box_away_from_the_origin_keeps_the_words_in_their_cells(pdf_kit) -> None:
    # pdfplumber measures from the page space's origin, the word loader from the media box's corner.
    path = pdf_kit.save("offset.pdf", lambda page: _ruled_cells(page, 60, 60, [150, 110], 14, COUNTS[:5]))
    with pymupdf.open(path) as document:
        document.xref_set_key(document[0].xref, "MediaBox", "[20 30 615 872]")
        document.saveIncr()

    (table,) = TextInjectPDFPlumberLoader().load(path)

    assert table["metadata"]["raw_table"] == [row[:2] for row in COUNTS[:5]]
