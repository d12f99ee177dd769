from __future__ import annotations

import pandas as pd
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


def test_words_crossing_a_cell_border_are_written_nowhere(pdf_kit) -> None:
    def draw(page):
        pdf_kit.ruled_table((72, 172, 272), (100, 120), [["Left", ""]])(page)
        pdf_kit.write(page, 150, 114, "Straddling")

    (table,) = TextInjectPDFPlumberLoader().load(pdf_kit.save("straddle.pdf", draw))

    assert table["metadata"]["raw_table"] == [["Left"]]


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
        _word("across", (45, 55, 15, 5)),
        _word("sales", (31, 50, 20, 0)),
        _word("below", (2, 20, 35, 25)),
        _word("elsewhere", (2, 20, 15, 5), page=2),
        _word("outside", (2, 20, 45, 25)),
        _word("unplaced", None, page=None),
    ]
    loader = TextInjectPDFPlumberLoader()

    grid, remaining = loader._inject_text_to_table([["old", "old"], ["old", None]], table, words, 1)
    overlapping_grid, left_over = loader._inject_text_to_table([["old"]], overlapping_table, remaining, 1)

    assert grid == [["Total net sales", "right"], ["below", None]]
    assert [w.text for w in remaining] == ["across", "elsewhere", "outside", "unplaced"]
    assert overlapping_grid == [["across"]]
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
