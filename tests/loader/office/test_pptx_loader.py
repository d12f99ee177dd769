from __future__ import annotations

import base64
import io
import logging
import re
from typing import Any

import pytest
from office_fixtures import add_text_box, bar_chart_data, pandas_markdown, png_bytes, write_pptx
from pptx.enum.chart import XL_CHART_TYPE
from pptx.oxml import parse_xml
from pptx.oxml.ns import qn
from pptx.util import Emu, Inches

from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.pptx.python_pptx_loader import UNTITLED_CHART
from kavo_ferrant.parser.document.pptx_parser import PPTXParser

MEDIA_ID = re.compile(r"image_[0-9a-f-]{36}")
BASE_KEYS = ("source", "source_type", "loaded_datetime")
MARKUP_COMPATIBILITY = "http://schemas.openxmlformats.org/markup-compatibility/2006"


def summary(elements: list[dict[str, Any]]) -> list[tuple[str, str, dict[str, Any]]]:
    """(structure, text, metadata beyond the base keys and media) with media ids as "<id>"."""
    return [
        (
            element["structure"],
            MEDIA_ID.sub("<id>", element["text"]),
            {key: value for key, value in element["metadata"].items() if key not in (*BASE_KEYS, "media")},
        )
        for element in elements
    ]


def chart_text(title: str, rows: list[list[str]], chart_type: str = "COLUMN_CLUSTERED") -> str:
    return f"[Chart: {title}]\n{pandas_markdown(rows)}\n\nType: {chart_type}"


REVENUE = [["Category", "Revenue"], ["2022", "4.0"], ["2023", "2.5"], ["2024", "7.0"]]
ACTUAL = [["Category", "Actual"], ["Jan", "1.0"], ["Feb", ""], ["Mar", "3.0"]]
SALES = [["Sales", "Sales", "Sales"], ["North", "10", "12"], ["North", "7", "9"]]


def test_deck_loads_slide_by_slide_with_groups_breaks_fields_pictures_tables_and_charts(office_files, caplog) -> None:
    with caplog.at_level(logging.DEBUG, logger="PythonPPTXLoader"):
        loaded = PythonPPTXLoader().load(office_files["pptx"], include_hidden_slides=True)

    assert summary(loaded) == [
        ("uncategorized", "Quarterly review", {"slide_number": 1, "placeholder": "CENTER_TITLE"}),
        ("uncategorized", "Jakarta\nIndonesia, slide 1", {"slide_number": 1, "placeholder": "SUBTITLE"}),
        ("uncategorized", "Grouped caption", {"slide_number": 3}),
        ("image", "[<id>]", {"slide_number": 3}),
        ("paragraph", "[[<id>]](https://example.org/click)", {"slide_number": 3}),
        ("image", "[<id>]", {"slide_number": 3}),
        ("uncategorized", "After the pictures", {"slide_number": 3}),
        ("table", pandas_markdown(SALES), {"slide_number": 4, "raw_table": SALES}),
        ("paragraph", chart_text("Revenue by year", REVENUE), {"slide_number": 5, "chart_type": "COLUMN_CLUSTERED", "raw_chart_table": REVENUE}),
        ("paragraph", chart_text(UNTITLED_CHART, ACTUAL), {"slide_number": 5, "chart_type": "COLUMN_CLUSTERED", "raw_chart_table": ACTUAL}),
    ]
    grouped, linked, clicked = (loaded[index]["metadata"]["media"] for index in (3, 4, 5))
    assert linked == clicked and grouped != clicked
    assert [base64.b64decode(media[0]["media_content"]) for media in (grouped, clicked)] == [
        png_bytes((255, 0, 0)), png_bytes((0, 255, 0))
    ]
    assert "Skipping hidden slide 2" in caplog.messages
    assert "Skipping picture shape: no embedded image" in caplog.messages


def test_hidden_slides_load_only_when_the_loader_was_built_to_include_them(office_files) -> None:
    included = PythonPPTXLoader(include_hidden_slides=True).load(office_files["pptx"])

    hidden = [element for element in summary(included) if element[2]["slide_number"] == 2]
    assert hidden == [(
        "uncategorized",
        "Read [the report](https://example.org/report) and [the annex](https://example.org/annex)\nLast line",
        {"slide_number": 2, "links": ["https://example.org/report", "https://example.org/annex"]},
    )]
    assert len(included) == 11


def test_parser_takes_structures_from_placeholders(office_files) -> None:
    parsed = PPTXParser().parse(PythonPPTXLoader().load(office_files["pptx"]))

    assert [element["structure"] for element in parsed] == [
        "title", "paragraph", "paragraph", "image", "paragraph", "image", "paragraph", "table", "paragraph", "paragraph",
    ]


def nested_group_slide(slide) -> None:
    """A group inside a group, holding a text box, a chart and a picture, between two text boxes."""
    add_text_box(slide.shapes, "Before")
    outer = slide.shapes.add_group_shape()
    add_text_box(outer.shapes, "Outer text")
    inner = outer.shapes.add_group_shape()
    inner.shapes.add_chart(
        XL_CHART_TYPE.BAR_CLUSTERED, Emu(0), Emu(0), Inches(3), Inches(2),
        bar_chart_data({"Count": [1, 2]}, ["a", "b"]),
    )
    inner.shapes.add_picture(io.BytesIO(png_bytes()), Emu(0), Inches(3))
    add_text_box(slide.shapes, "After", top=Inches(6))


def test_group_members_are_walked_recursively_in_place(tmp_path) -> None:
    loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "groups.pptx", nested_group_slide))

    counts = [["Category", "Count"], ["a", "1.0"], ["b", "2.0"]]
    assert [(structure, text) for structure, text, _ in summary(loaded)] == [
        ("uncategorized", "Before"),
        ("uncategorized", "Outer text"),
        ("paragraph", chart_text(UNTITLED_CHART, counts, "BAR_CLUSTERED")),
        ("image", "[<id>]"),
        ("uncategorized", "After"),
    ]


def alternate_content(choice: list[Any], fallback: list[Any]) -> None:
    """Move the shapes into one alternate content, where the first of them stood, as PowerPoint
    writes a shape that older readers get another way (equations, zooms, ink)."""
    wrapper = parse_xml(
        f'<mc:AlternateContent xmlns:mc="{MARKUP_COMPATIBILITY}" xmlns:a14="http://schemas.microsoft.com/office/drawing/2010/main">'
        f'<mc:Choice Requires="a14"/><mc:Fallback/></mc:AlternateContent>'
    )
    (choice or fallback)[0]._element.addprevious(wrapper)
    for branch, shapes in zip(wrapper, (choice, fallback)):
        for shape in shapes:
            branch.append(shape._element)


def alternate_content_slide(slide) -> None:
    add_text_box(slide.shapes, "Before")
    alternate_content([add_text_box(slide.shapes, "Equation", "x = 2")], [add_text_box(slide.shapes, "Equation as drawn")])
    # A branch that gives nothing leaves the next one to show the content.
    alternate_content([add_text_box(slide.shapes)], [slide.shapes.add_picture(io.BytesIO(png_bytes()), Emu(0), Emu(0))])
    group = slide.shapes.add_group_shape()
    alternate_content([add_text_box(group.shapes, "Ink in group")], [])
    add_text_box(slide.shapes, "After")


def test_shapes_in_alternate_content_load_in_place_from_their_first_branch_that_shows_something(tmp_path) -> None:
    loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "alternate.pptx", alternate_content_slide))

    assert [(structure, text) for structure, text, _ in summary(loaded)] == [
        ("uncategorized", "Before"),
        ("uncategorized", "Equation\nx = 2"),
        ("image", "[<id>]"),
        ("uncategorized", "Ink in group"),
        ("uncategorized", "After"),
    ]


def run_with_broken_link_slide(slide) -> None:
    paragraph = add_text_box(slide.shapes, "Start ").text_frame.paragraphs[0]
    run = paragraph.add_run()
    run.text = "dangling"
    run.hyperlink.address = "https://example.org/gone"
    run.hyperlink._hlinkClick.rId = "rId404"


def test_a_link_that_cannot_be_read_leaves_its_run_as_plain_text(tmp_path, caplog) -> None:
    with caplog.at_level(logging.WARNING, logger="PythonPPTXLoader"):
        loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "broken.pptx", run_with_broken_link_slide))

    assert summary(loaded) == [("uncategorized", "Start dangling", {"slide_number": 1})]
    assert caplog.messages[0].startswith("Failed to extract hyperlink for run text 'dangling': ")
    assert caplog.messages[0].endswith(". Falling back to plain text.")


def edge_table_slide(slide) -> None:
    """A table with a blank first column, a blank row and a blank last column; a blank table."""
    table = slide.shapes.add_table(4, 4, Emu(0), Emu(0), Inches(6), Inches(2)).table
    for (row, column), text in {(0, 1): " head ", (0, 2): "x", (2, 1): "a", (3, 2): "b"}.items():
        table.cell(row, column).text = text
    table.cell(1, 3).text = "   "
    slide.shapes.add_table(2, 2, Emu(0), Inches(3), Inches(2), Inches(1))


def test_tables_are_stripped_and_trimmed_and_a_blank_table_stays_empty(tmp_path) -> None:
    loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "tables.pptx", edge_table_slide))

    grid = [["", "head", "x"], ["", "a", ""], ["", "", "b"]]
    assert [(element["text"], element["metadata"]["raw_table"]) for element in loaded] == [
        (pandas_markdown(grid), grid),
        (pandas_markdown([]), []),
    ]


def without_last_cell_of_row(table, row: int) -> None:
    row_element = table._tbl.tr_lst[row]
    row_element.remove(row_element.tc_lst[-1])


def spanning(table, row: int, column: int, span: str, covered: str) -> None:
    """A merge of three from the cell, whose one other cell inside the grid is marked as covered."""
    table._tbl.tr_lst[row].tc_lst[column].set(span, "3")
    covered_row, covered_column = (row + 1, column) if span == "rowSpan" else (row, column + 1)
    table._tbl.tr_lst[covered_row].tc_lst[covered_column].set(covered, "1")


@pytest.mark.parametrize(
    ("malform", "grid"),
    [
        (lambda table: without_last_cell_of_row(table, 1), [["a0", "b0", "c0"], ["a1", "b1", ""], ["a2", "b2", "c2"]]),
        (lambda table: spanning(table, 1, 0, "rowSpan", "vMerge"), [["a0", "b0", "c0"], ["a1", "b1", "c1"], ["a1", "b2", "c2"]]),
        (lambda table: spanning(table, 0, 1, "gridSpan", "hMerge"), [["a0", "b0", "b0"], ["a1", "b1", "c1"], ["a2", "b2", "c2"]]),
    ],
    ids=["row-short-of-cells", "merge-past-the-last-row", "merge-past-the-last-column"],
)
def test_a_table_another_writer_malformed_loads_within_its_grid(tmp_path, malform, grid: list[list[str]]) -> None:
    def malformed_table_slide(slide) -> None:
        table = slide.shapes.add_table(3, 3, Emu(0), Emu(0), Inches(6), Inches(2)).table
        for row in range(3):
            for column, letter in enumerate("abc"):
                table.cell(row, column).text = f"{letter}{row}"
        malform(table)
        add_text_box(slide.shapes, "After the table")

    loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "malformed.pptx", malformed_table_slide))

    assert [(element["structure"], element["metadata"].get("raw_table")) for element in loaded] == [
        ("table", grid),
        ("uncategorized", None),
    ]


def add_chart(slide, series: dict[str, list[float | None]], categories: list[str], title: str | None) -> Any:
    chart = slide.shapes.add_chart(
        XL_CHART_TYPE.LINE, Emu(0), Emu(0), Inches(4), Inches(3), bar_chart_data(series, categories)
    ).chart
    chart.has_title = title is not None
    if title is not None:
        chart.chart_title.text_frame.text = title
    return chart


def unnamed_series_chart(slide) -> None:
    chart = add_chart(slide, {"First": [1, 2, 3], "": [5, 6]}, ["a", "b", "c"], "   ")
    chart.plots[0].series[1]._element.remove(chart.plots[0].series[1]._element.find(qn("c:tx")))


def no_category_chart(slide) -> None:
    chart = add_chart(slide, {"Only": [1]}, ["a"], "Empty")
    for category_data in chart.plots[0]._element.iter(qn("c:cat")):
        category_data.getparent().remove(category_data)


def unsupported_chart(slide) -> None:
    chart = add_chart(slide, {"Only": [1]}, ["a"], "Odd")
    chart.plots[0]._element.tag = qn("c:surfaceChart")


@pytest.mark.parametrize(
    ("build", "text", "extra"),
    [
        (
            unnamed_series_chart,
            chart_text(UNTITLED_CHART, [["Category", "First", "Series 1"], ["a", "1.0", "5.0"], ["b", "2.0", "6.0"], ["c", "3.0", ""]], "LINE"),
            {"chart_type": "LINE", "raw_chart_table": [["Category", "First", "Series 1"], ["a", "1.0", "5.0"], ["b", "2.0", "6.0"], ["c", "3.0", ""]]},
        ),
        (no_category_chart, "[Chart: Empty]\nType: LINE\n(No data or empty plot)", {"chart_type": "LINE", "raw_chart_table": []}),
        (unsupported_chart, "[Unsupported Chart: Odd]", {}),
    ],
    ids=["blank-title-unnamed-short-series", "no-categories", "unsupported-type"],
)
def test_chart_edge_cases(tmp_path, caplog, build, text: str, extra: dict[str, Any]) -> None:
    with caplog.at_level(logging.WARNING, logger="PythonPPTXLoader"):
        loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "chart.pptx", build))

    assert summary(loaded) == [("paragraph", text, {"slide_number": 1, **extra})]
    assert bool(caplog.messages) == (build is unsupported_chart)
    if caplog.messages:
        assert caplog.messages[0].startswith("Chart extraction failed: ")
