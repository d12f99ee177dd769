from __future__ import annotations

import base64
import io
import logging
import re
import shutil
import zipfile
from pathlib import Path
from typing import Any

import pytest
from office_fixtures import add_text_box, bar_chart_data, pandas_markdown, png_bytes, rewrite_zip, write_pptx
from pptx.chart.data import BubbleChartData, CategoryChartData, XyChartData
from pptx.enum.chart import XL_CHART_TYPE
from pptx.oxml import parse_xml
from pptx.oxml.ns import nsdecls, qn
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


def error_value_chart(slide) -> None:
    chart = add_chart(slide, {"Sales": [1, 2]}, ["a", "b"], "Errors")
    next(chart.plots[0].series[0]._element.iter(qn("c:val"))).xpath(".//c:pt[@idx='1']/c:v")[0].text = "#N/A"


def unsupported_chart(slide) -> None:
    chart = add_chart(slide, {"Only": [1]}, ["a"], "Odd")
    chart.plots[0]._element.tag = qn("c:waterfallChart")  # no plot kind of the chart vocabulary


@pytest.mark.parametrize(
    ("build", "text", "extra"),
    [
        (
            unnamed_series_chart,
            chart_text(UNTITLED_CHART, [["Category", "First", "Series 1"], ["a", "1.0", "5.0"], ["b", "2.0", "6.0"], ["c", "3.0", ""]], "LINE"),
            {"chart_type": "LINE", "raw_chart_table": [["Category", "First", "Series 1"], ["a", "1.0", "5.0"], ["b", "2.0", "6.0"], ["c", "3.0", ""]]},
        ),
        (no_category_chart, "[Chart: Empty]\nType: LINE\n(No data or empty plot)", {"chart_type": "LINE", "raw_chart_table": []}),
        (
            error_value_chart,
            chart_text("Errors", [["Category", "Sales"], ["a", "1.0"], ["b", ""]], "LINE"),
            {"chart_type": "LINE", "raw_chart_table": [["Category", "Sales"], ["a", "1.0"], ["b", ""]]},
        ),
        (unsupported_chart, "[Unsupported Chart: Odd]", {}),
    ],
    ids=["blank-title-unnamed-short-series", "no-categories", "error-value-as-a-missing-point", "unsupported-type"],
)
def test_chart_edge_cases(tmp_path, caplog, build, text: str, extra: dict[str, Any]) -> None:
    with caplog.at_level(logging.WARNING, logger="PythonPPTXLoader"):
        loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "chart.pptx", build))

    assert summary(loaded) == [("paragraph", text, {"slide_number": 1, **extra})]
    assert bool(caplog.messages) == (build is unsupported_chart)
    if caplog.messages:
        assert caplog.messages[0].startswith("Chart extraction failed: ")


P14 = "http://schemas.microsoft.com/office/powerpoint/2010/main"


def ink_and_add_in_slide(slide) -> None:
    """Ink drawn as a content part with a picture for older readers, an add-in's element that
    python-pptx does not know holding text, and a bare content part among the shapes."""
    add_text_box(slide.shapes, "Before")
    picture = slide.shapes.add_picture(io.BytesIO(png_bytes()), Emu(0), Emu(0))
    alternate_content([picture], [])
    wrapper = picture._element.getparent().getparent()
    choice, fallback = wrapper
    fallback.append(picture._element)
    choice.set("Requires", "p14")
    choice.append(parse_xml(f'<p:contentPart {nsdecls_p()} r:id="rId99"/>'))
    add_in = parse_xml(
        f'<mc:AlternateContent xmlns:mc="{MARKUP_COMPATIBILITY}"><mc:Choice Requires="p14">'
        f'<p14:addIn xmlns:p14="{P14}" xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main">'
        "<a:p><a:r><a:t>Add-in </a:t></a:r><a:r><a:t>note</a:t></a:r></a:p><a:p><a:r><a:t>  </a:t></a:r></a:p>"
        "<a:p><a:r><a:t>second line</a:t></a:r></a:p></p14:addIn></mc:Choice></mc:AlternateContent>"
    )
    slide.shapes._spTree.append(add_in)
    slide.shapes._spTree.append(parse_xml(f'<p:contentPart {nsdecls_p()} r:id="rId98"/>'))
    add_text_box(slide.shapes, "After")


def nsdecls_p() -> str:
    return ('xmlns:p="http://schemas.openxmlformats.org/presentationml/2006/main" '
            'xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"')


def test_elements_python_pptx_does_not_know_give_their_text_and_the_shapes_around_them_load(tmp_path) -> None:
    loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "ink.pptx", ink_and_add_in_slide))

    assert [(structure, text) for structure, text, _ in summary(loaded)] == [
        ("uncategorized", "Before"),
        ("image", "[<id>]"),  # the ink itself has no text, so its picture shows it
        ("uncategorized", "Add-in note\nsecond line"),
        ("uncategorized", "After"),
    ]
    assert {element["metadata"]["slide_number"] for element in loaded} == {1}


def broken_pictures_slide(slide) -> None:
    add_text_box(slide.shapes, "Before")
    slide.shapes.add_picture(io.BytesIO(png_bytes((1, 2, 3))), Emu(0), Emu(0)).name = "No fill"
    slide.shapes.add_picture(io.BytesIO(png_bytes((4, 5, 6))), Emu(0), Emu(0)).name = "Gone"
    slide.shapes.add_picture(io.BytesIO(png_bytes((7, 8, 9))), Emu(0), Emu(0))
    add_text_box(slide.shapes, "After")


def test_a_picture_that_cannot_be_read_is_skipped_with_a_warning_and_the_deck_loads(tmp_path, caplog) -> None:
    source = write_pptx(tmp_path / "broken-pictures.pptx", broken_pictures_slide)

    def damage(name: str, data: bytes) -> bytes | None:
        if name == "ppt/slides/slide1.xml":
            # The first picture loses its fill; the second's image part goes below.
            return re.sub(rb'(name="No fill".*?)<p:blipFill>.*?</p:blipFill>', rb"\1", data, count=1, flags=re.S)
        return None

    rewrite_zip(source, damage)
    with zipfile.ZipFile(source) as archive:
        relationships = archive.read("ppt/slides/_rels/slide1.xml.rels").decode()
        slide_part = archive.read("ppt/slides/slide1.xml").decode()
    gone_id = re.search(r'name="Gone".*?r:embed="(rId\d+)"', slide_part, re.S).group(1)
    gone_part = "ppt/" + re.search(rf'Id="{gone_id}"[^>]*Target="\.\./([^"]+)"', relationships).group(1)
    members = _members(source)
    with zipfile.ZipFile(source, "w") as archive:
        for name, data in members.items():
            if name != gone_part:
                archive.writestr(name, data)

    with caplog.at_level(logging.WARNING):
        loaded = PythonPPTXLoader().load(source, original_source="deck.pptx")

    assert [(structure, text) for structure, text, _ in summary(loaded)] == [
        ("uncategorized", "Before"), ("image", "[<id>]"), ("uncategorized", "After")
    ]
    warnings = [record.getMessage() for record in caplog.records if record.levelno == logging.WARNING]
    assert len(warnings) == 2
    assert warnings[0].startswith("Skipping the picture 'No fill' of 'deck.pptx', slide 1 (part '/ppt/slides/slide1.xml')")
    assert "blipFill" in warnings[0]
    assert warnings[1].startswith("Skipping the picture 'Gone' of 'deck.pptx', slide 1 (part '/ppt/slides/slide1.xml')")


def framed_picture_slide(slide) -> None:
    add_text_box(slide.shapes, "Before")
    slide.shapes.add_picture(io.BytesIO(png_bytes((1, 2, 3))), Emu(0), Emu(0)).name = "Framed"
    add_text_box(slide.shapes, "After")


@pytest.mark.parametrize(
    ("content_type", "expected"),
    [
        ("text/plain", [("uncategorized", "Before"), ("uncategorized", "After")]),
        ("image/webp", [("uncategorized", "Before"), ("image", "[<id>]"), ("uncategorized", "After")]),
    ],
    ids=["not-an-image", "image-type-python-pptx-does-not-know"],
)
def test_a_picture_part_of_another_content_type_keeps_the_deck(tmp_path, caplog, content_type: str, expected) -> None:
    """A picture part whose content type is no image's is skipped, naming the file and the part;
    one of an image type python-pptx makes no image part of gives its bytes."""
    source = write_pptx(tmp_path / "typed-picture.pptx", framed_picture_slide)
    rewrite_zip(source, lambda name, data: data.replace(b'ContentType="image/png"', f'ContentType="{content_type}"'.encode())
                if name == "[Content_Types].xml" else None)

    with caplog.at_level(logging.WARNING):
        loaded = PythonPPTXLoader().load(source)

    assert [(structure, text) for structure, text, _ in summary(loaded)] == expected
    warnings = [record.getMessage() for record in caplog.records if record.levelno == logging.WARNING]
    if content_type == "text/plain":
        assert warnings == [
            f"Skipping the picture 'Framed' of 'typed-picture.pptx', slide 1 (part '/ppt/slides/slide1.xml'): its image cannot be "
            "read (its part '/ppt/media/image1.png' has the content type 'text/plain', which is not an image's)."
        ]
    else:
        assert warnings == []
        assert base64.b64decode(loaded[1]["metadata"]["media"][0]["media_content"]) == png_bytes((1, 2, 3))


def _members(source: str) -> dict[str, bytes]:
    with zipfile.ZipFile(source) as archive:
        return {info.filename: archive.read(info) for info in archive.infolist()}


def broken_lines_table_slide(slide) -> None:
    table = slide.shapes.add_table(2, 2, Emu(0), Emu(0), Inches(4), Inches(2)).table
    first = table.cell(0, 0).text_frame.paragraphs[0]
    first.add_run().text = "Line one"
    first.add_line_break()
    first.add_run().text = "line two"
    table.cell(0, 1).text_frame.text = "Paragraph one"
    table.cell(0, 1).text_frame.add_paragraph().text = "paragraph two"
    table.cell(1, 0).text = "Plain"
    box = add_text_box(slide.shapes, "Box one")
    box.text_frame.paragraphs[0].add_line_break()
    box.text_frame.paragraphs[0].add_run().text = "box two"


def test_line_breaks_in_table_cells_are_written_as_in_text_boxes(tmp_path) -> None:
    loaded = PythonPPTXLoader().load(write_pptx(tmp_path / "breaks.pptx", broken_lines_table_slide))

    table, box = loaded
    assert table["metadata"]["raw_table"] == [["Line one\nline two", "Paragraph one\nparagraph two"], ["Plain", ""]]
    assert "\x0b" not in table["text"]
    assert box["text"] == "Box one\nbox two"


# Each 2-D chart, the 3-D plot element it becomes, and the settings of that plot.
THREE_D_CHARTS = [
    (XL_CHART_TYPE.COLUMN_CLUSTERED, "barChart", "bar3DChart", "", "THREE_D_COLUMN_CLUSTERED"),
    (XL_CHART_TYPE.BAR_STACKED, "barChart", "bar3DChart", "", "THREE_D_BAR_STACKED"),
    (XL_CHART_TYPE.PIE, "pieChart", "pie3DChart", "", "THREE_D_PIE"),
    (XL_CHART_TYPE.LINE, "lineChart", "line3DChart", "", "THREE_D_LINE"),
    (XL_CHART_TYPE.AREA_STACKED, "areaChart", "area3DChart", "", "THREE_D_AREA_STACKED"),
    (XL_CHART_TYPE.AREA, "areaChart", "surface3DChart", '<c:wireframe val="1"/>', "SURFACE_WIREFRAME"),
    # Plots python-pptx reads as no plot at all, also from their cached values.
    (XL_CHART_TYPE.PIE, "pieChart", "ofPieChart", '<c:ofPieType val="pie"/>', "PIE_OF_PIE"),
    (XL_CHART_TYPE.PIE, "pieChart", "ofPieChart", '<c:ofPieType val="bar"/>', "BAR_OF_PIE"),
    (XL_CHART_TYPE.LINE, "lineChart", "stockChart", "", "STOCK_HLC"),
    (XL_CHART_TYPE.AREA, "areaChart", "surfaceChart", "", "SURFACE_TOP_VIEW"),
]


@pytest.mark.parametrize(
    ("base", "plane", "solid", "settings", "chart_type"), THREE_D_CHARTS, ids=[row[4].lower() for row in THREE_D_CHARTS]
)
@pytest.mark.parametrize("blank", [None, 1], ids=["labelled", "blank-category"])
def test_a_3d_chart_gives_its_cached_categories_series_and_values(tmp_path: Path, base, plane: str, solid: str, settings: str, chart_type: str, blank: int | None) -> None:
    """The 3-D chart reads as the table of the 2-D chart it was drawn from, a missing point left
    empty, a category without a label (a point the category cache leaves out) kept with its values."""
    series = {"Sales": [1.5, 2.0, 3.25]} if plane == "pieChart" else {"Sales": [1.5, 2.0, 3.25], "Costs": [1.0, None, 2.0]}
    categories = ["North", "South", "East"] if blank is None else ["North", "", "East"]

    def chart(slide) -> None:
        drawn = slide.shapes.add_chart(base, Emu(0), Emu(0), Inches(4), Inches(3), bar_chart_data(series, ["North", "South", "East"])).chart
        drawn.has_title = True
        drawn.chart_title.text_frame.text = "Regions"
        if blank is not None:
            for category_points in drawn._chartSpace.iter(qn("c:cat")):
                [point] = [point for point in category_points.iter(qn("c:pt")) if point.get("idx") == str(blank)]
                point.getparent().remove(point)

    flat = write_pptx(tmp_path / "flat.pptx", chart)
    [expected] = PythonPPTXLoader().load(flat)
    solid_deck = tmp_path / "solid.pptx"
    shutil.copy(flat, solid_deck)

    def to_solid(name: str, data: bytes) -> bytes | None:
        if not name.startswith("ppt/charts/chart"):
            return None
        return data.replace(f"<c:{plane}>".encode(), f"<c:{solid}>{settings}".encode()).replace(f"</c:{plane}>".encode(), f"</c:{solid}>".encode())

    rewrite_zip(solid_deck, to_solid)
    [loaded] = PythonPPTXLoader().load(str(solid_deck))

    rows = [["Category", *series], *([category, *(_text(values[index]) for values in series.values())] for index, category in enumerate(categories))]
    assert loaded["metadata"]["raw_chart_table"] == expected["metadata"]["raw_chart_table"] == rows
    assert loaded["text"] == chart_text("Regions", rows, chart_type)
    assert loaded["metadata"]["chart_type"] == chart_type


def scatter_chart(slide) -> None:
    data = XyChartData()
    for name, points in {"Heights": [(1, 2.5), (2.5, 3.5)], "Weights": [(1, 4), (2.5, None)]}.items():
        series = data.add_series(name)
        for x, y in points:
            series.add_data_point(x, y)
    slide.shapes.add_chart(XL_CHART_TYPE.XY_SCATTER_LINES, Emu(0), Emu(0), Inches(4), Inches(3), data)


def bubble_chart(slide) -> None:
    data = BubbleChartData()
    series = data.add_series("Cities")
    for x, y, size in [(1, 2.5, 10), (3, 3.5, 20)]:
        series.add_data_point(x, y, size)
    slide.shapes.add_chart(XL_CHART_TYPE.BUBBLE, Emu(0), Emu(0), Inches(4), Inches(3), data)


def bubbles_of_their_own(slide) -> None:
    """A series per bubble, each at its own x value, as a bubble chart of cities by population often is."""
    data = BubbleChartData()
    for name, point in {"Bogor": (112, 5, 3), "Depok": (120, 6, 4), "Bekasi": (112, 7, 2)}.items():
        data.add_series(name).add_data_point(*point)
    slide.shapes.add_chart(XL_CHART_TYPE.BUBBLE, Emu(0), Emu(0), Inches(4), Inches(3), data)


def scatter_of_own_and_repeated_x_values(slide) -> None:
    data = XyChartData()
    for name, points in {"Low": [(1, 2), (1, 3)], "High": [(2, 4), (1, 5)]}.items():
        series = data.add_series(name)
        for x, y in points:
            series.add_data_point(x, y)
    slide.shapes.add_chart(XL_CHART_TYPE.XY_SCATTER, Emu(0), Emu(0), Inches(4), Inches(3), data)


@pytest.mark.parametrize(
    ("build", "chart_type", "rows"),
    [
        (scatter_chart, "XY_SCATTER_LINES", [["Category", "Heights", "Weights"], ["1", "2.5", "4.0"], ["2.5", "3.5", ""]]),
        (bubble_chart, "BUBBLE", [["Category", "Cities", "Cities (size)"], ["1", "2.5", "10.0"], ["3", "3.5", "20.0"]]),
        (
            bubbles_of_their_own,
            "BUBBLE",
            [
                ["Category", "Bogor", "Bogor (size)", "Depok", "Depok (size)", "Bekasi", "Bekasi (size)"],
                ["112", "5.0", "3.0", "", "", "7.0", "2.0"],
                ["120", "", "", "6.0", "4.0", "", ""],
            ],
        ),
        (
            scatter_of_own_and_repeated_x_values,
            "XY_SCATTER",
            [["Category", "Low", "High"], ["1", "2.0", "5.0"], ["1", "3.0", ""], ["2", "", "4.0"]],
        ),
    ],
    ids=["scatter", "bubble", "bubble-series-with-their-own-x-values", "scatter-series-with-own-and-repeated-x-values"],
)
def test_a_scatter_or_bubble_chart_gives_x_values_as_categories(tmp_path: Path, build, chart_type: str, rows: list[list[str]]) -> None:
    [loaded] = PythonPPTXLoader().load(write_pptx(tmp_path / "xy.pptx", build))

    assert loaded["metadata"]["raw_chart_table"] == rows
    assert loaded["text"] == chart_text(UNTITLED_CHART, rows, chart_type)
    assert loaded["metadata"]["chart_type"] == chart_type


def test_a_combination_chart_reads_its_first_plot_only(tmp_path: Path) -> None:
    """A scatter plot drawn over a column plot leaves the table to the column plot."""

    def chart(slide) -> None:
        drawn = slide.shapes.add_chart(
            XL_CHART_TYPE.COLUMN_CLUSTERED, Emu(0), Emu(0), Inches(4), Inches(3), bar_chart_data({"Sales": [1, 2]}, ["a", "b"])
        ).chart
        scatter = parse_xml(
            f'<c:scatterChart {nsdecls("c")}><c:scatterStyle val="lineMarker"/><c:ser><c:idx val="1"/><c:order val="1"/>'
            '<c:yVal><c:numRef><c:f>x</c:f><c:numCache><c:ptCount val="1"/><c:pt idx="0"><c:v>9</c:v></c:pt></c:numCache></c:numRef></c:yVal>'
            "</c:ser></c:scatterChart>"
        )
        drawn.plots[0]._element.addnext(scatter)

    [loaded] = PythonPPTXLoader().load(write_pptx(tmp_path / "combination.pptx", chart))

    assert loaded["metadata"]["raw_chart_table"] == [["Category", "Sales"], ["a", "1.0"], ["b", "2.0"]]


def multi_level_chart(slide) -> None:
    """Three category levels, as python-pptx writes them: each outer label at the index of the
    first category it spans."""
    data = CategoryChartData()
    for channel, groups in {"Retail": {"Clothing": ["Dresses", "Tops"], "Shoes": ["Boots"]}, "Online": {"Accessories": ["Hats"]}}.items():
        channel_category = data.add_category(channel)
        for group, items in groups.items():
            group_category = channel_category.add_sub_category(group)
            for item in items:
                group_category.add_sub_category(item)
    data.add_series("Sales", [4, 2, 3, 5])
    slide.shapes.add_chart(XL_CHART_TYPE.COLUMN_CLUSTERED, Emu(0), Emu(0), Inches(4), Inches(3), data)


@pytest.mark.parametrize("plane", ["barChart", "bar3DChart"], ids=["2-d", "3-d"])
@pytest.mark.parametrize("first_outer_label", [True, False], ids=["every-row-labelled", "rows-before-the-first-outer-label"])
def test_a_multi_level_category_axis_gives_a_column_per_level_outermost_first(tmp_path: Path, plane: str, first_outer_label: bool) -> None:
    source = write_pptx(tmp_path / "levels.pptx", multi_level_chart)

    def edit(name: str, data: bytes) -> bytes | None:
        if not name.startswith("ppt/charts/chart"):
            return None
        if not first_outer_label:
            data = data.replace(b'<c:pt idx="0"><c:v>Retail</c:v></c:pt>', b"")
        return data.replace(b"<c:barChart>", f"<c:{plane}>".encode()).replace(b"</c:barChart>", f"</c:{plane}>".encode())

    rewrite_zip(source, edit)

    [loaded] = PythonPPTXLoader().load(source)

    channel = "Retail" if first_outer_label else ""
    rows = [
        ["Category 1", "Category 2", "Category 3", "Sales"],
        [channel, "Clothing", "Dresses", "4.0"],
        [channel, "Clothing", "Tops", "2.0"],
        [channel, "Shoes", "Boots", "3.0"],
        ["Online", "Accessories", "Hats", "5.0"],
    ]
    assert loaded["metadata"]["raw_chart_table"] == rows
    assert loaded["text"] == chart_text(UNTITLED_CHART, rows, "COLUMN_CLUSTERED" if plane == "barChart" else "THREE_D_COLUMN_CLUSTERED")


def _text(value: float | None) -> str:
    return "" if value is None else str(value)
