from __future__ import annotations

import base64
import io
import re
from typing import Any

import docx
import pytest
from docx.oxml import parse_xml
from docx.oxml.ns import nsdecls
from office_fixtures import (
    add_hyperlink,
    add_note_reference,
    add_notes_part,
    pandas_markdown,
    png_bytes,
    write_docx,
)

from kavo_ferrant.loader import PipelineLoader
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.document.docx_parser import DOCXParser

MEDIA_ID = re.compile(r"image_[0-9a-f-]{36}")


def texts(elements: list[dict[str, Any]]) -> list[tuple[str, str]]:
    """(structure, text) of each element, media ids replaced by "<id>"."""
    return [(element["structure"], MEDIA_ID.sub("<id>", element["text"])) for element in elements]


def extra_metadata(element: dict[str, Any]) -> dict[str, Any]:
    return {key: value for key, value in element["metadata"].items() if key not in ("source", "source_type", "loaded_datetime")}


def table_of(rows: list[list[str]]) -> str:
    """The Markdown text of a table element with these rows."""
    return pandas_markdown(rows)


def test_pipeline_with_table_repair_gives_the_parser_headings_notes_links_and_pictures(office_files: dict[str, str]) -> None:
    pipeline = PipelineLoader()
    pipeline.add_loader(DOCX2PythonLoader(duplicate_merged_cells=False))
    pipeline.add_loader(PythonDOCXTableLoader())

    parsed = DOCXParser().parse(pipeline.load(office_files["docx"], original_source="reports/annual.docx"))

    repaired = [["Region", "Quarters", "Quarters"], ["North", "10", "12"], ["South", "7", "9"]]
    assert texts(parsed) == [
        ("header", "Header of part one"),
        ("header", "Header of part two"),
        ("title", "Annual report"),
        ("heading 1", "1"),
        ("heading 2", "Scope"),
        ("paragraph", "See [the site](https://example.org/a?b=1) for more.[First note.]"),
        ("paragraph", "Second claim[Second note,\ncontinued.][Only endnote.]"),
        ("table", table_of(repaired)),
        ("paragraph", "One column follows"),
        ("paragraph", "Only column, row one"),
        ("paragraph", "Only column, row two"),
        ("paragraph", "Figure follows"),
        ("paragraph", "[<id>]"),
        ("image", "[<id>]"),
        ("heading 1", "Closing words"),
        ("footer", "Footer of part one"),
        ("footer", "Footer of part two"),
    ]
    table = parsed[7]["metadata"]
    assert list(table) == ["source", "source_type", "loaded_datetime", "raw_table"]
    assert (table["source"], table["raw_table"]) == ("reports/annual.docx", repaired)
    picture = parsed[13]["metadata"]["media"][0]
    assert parsed[12]["metadata"]["media"] == [picture]
    assert base64.b64decode(picture["media_content"]) == png_bytes()
    assert parsed[13]["text"] == f"[{picture['media_id']}]"


def styled_paragraphs(document: docx.document.Document) -> None:
    document.add_paragraph("1", style="Heading 1")
    document.add_paragraph("Heading", style="Heading 1")
    document.add_paragraph("  padded \t", style="Heading 2")
    document.add_paragraph("", style="Title")
    document.add_paragraph("plain")
    document.add_paragraph("")


def test_docx2python_takes_each_paragraphs_own_style_and_keeps_empty_paragraphs(tmp_path) -> None:
    loaded = DOCX2PythonLoader().load(write_docx(tmp_path / "styles.docx", styled_paragraphs))

    assert [(element["text"], element["metadata"]["style_name"]) for element in loaded] == [
        ("1", "Heading1"),
        ("Heading", "Heading1"),
        ("  padded", "Heading2"),
        ("", "Title"),
        ("plain", ""),
        ("", ""),
    ]
    assert {element["structure"] for element in loaded} == {"uncategorized"}


def test_python_docx_names_styles_and_keeps_blank_furniture_only(tmp_path) -> None:
    def build(document: docx.document.Document) -> None:
        styled_paragraphs(document)
        document.sections[0].footer.paragraphs[0].text = "   "

    loaded = PythonDOCXLoader().load(write_docx(tmp_path / "styles.docx", build))

    assert [(element["structure"], element["text"], element["metadata"]["style_name"]) for element in loaded] == [
        ("header", "", "Header"),
        ("uncategorized", "1", "Heading 1"),
        ("uncategorized", "Heading", "Heading 1"),
        ("uncategorized", "  padded", "Heading 2"),
        ("uncategorized", "plain", "Normal"),
        ("footer", "", "Footer"),
    ]


def test_python_docx_walks_sections_with_their_headers_and_footers(office_files: dict[str, str]) -> None:
    loaded = PythonDOCXLoader().load(office_files["docx"])

    assert [(structure, text) for structure, text in texts(loaded) if structure != "table"] == [
        ("header", "Header of part one"),
        ("uncategorized", "Annual report"),
        ("uncategorized", "1"),
        ("uncategorized", "Scope"),
        ("uncategorized", "See the site for more."),
        ("uncategorized", "Second claim"),
        ("uncategorized", "One column follows"),
        ("uncategorized", "Figure follows"),
        ("footer", "Footer of part one"),
        ("header", "Header of part two"),
        ("uncategorized", "Closing words"),
        ("footer", "Footer of part two"),
    ]
    tables = [extra_metadata(element) for element in loaded if element["structure"] == "table"]
    assert tables == [
        {"raw_table": [["Region", "Quarters", "Quarters"], ["North", "10", "12"], ["South", "7", "9"]]},
        {"raw_table": [["Only column, row one"], ["Only column, row two"]]},
    ]


def tables_document(document: docx.document.Document) -> None:
    """A table with a two-paragraph cell, blank edges and a linked cell, and an all-blank table."""
    table = document.add_table(rows=4, cols=4)
    cells = [["  A ", "", "B", ""], ["", "", "", ""], ["C", "D", "", ""], ["", "", "", ""]]
    for row, values in enumerate(cells):
        for column, value in enumerate(values):
            table.cell(row, column).text = value
    table.cell(2, 1).add_paragraph("second paragraph")
    add_hyperlink(table.cell(2, 0).paragraphs[0], "link", "https://example.org/cell")
    document.add_table(rows=2, cols=2).cell(0, 0).text = "  "


def test_docx2python_tables_join_cell_paragraphs_trim_blank_edges_and_convert_links(tmp_path) -> None:
    loaded = DOCX2PythonLoader().load(write_docx(tmp_path / "tables.docx", tables_document))

    anchor = 'C<a href="https://example.org/cell">link</a>'
    grid = [["  A ", "", "B"], [anchor, "D\nsecond paragraph", ""]]
    shown = [["  A ", "", "B"], [anchor, "D<br>second paragraph", ""]]
    assert [(element["structure"], element["text"], extra_metadata(element)) for element in loaded] == [
        ("table", table_of(shown).replace(anchor, "C[link](https://example.org/cell)"), {"raw_table": grid})
    ]


def test_python_docx_tables_strip_cells_and_drop_blank_rows(tmp_path) -> None:
    loaded = PythonDOCXLoader().load(write_docx(tmp_path / "tables.docx", tables_document))

    grid = [["A", "", "B"], ["Clink", "D\nsecond paragraph", ""]]
    shown = [["A", "", "B"], ["Clink", "D<br>second paragraph", ""]]
    assert [(element["structure"], element["text"], extra_metadata(element)) for element in loaded[1:-1]] == [
        ("table", table_of(shown), {"raw_table": grid})
    ]


def broken_vertical_merges(document: docx.document.Document) -> None:
    """Vertical merges that continue nothing: in the first row, and under a row too short."""
    continue_merge = f'<w:vMerge {nsdecls("w")}/>'
    first = document.add_table(rows=1, cols=2)
    first.cell(0, 0).text = "x"
    first.rows[0]._tr.tc_lst[1].get_or_add_tcPr().append(parse_xml(continue_merge))
    second = document.add_table(rows=2, cols=2)
    for (row, column), value in {(0, 0): "a", (0, 1): "b", (1, 0): "c", (1, 1): "d"}.items():
        second.cell(row, column).text = value
    short_row = second.rows[0]._tr
    short_row.remove(short_row.tc_lst[1])
    second.rows[1]._tr.tc_lst[1].get_or_add_tcPr().append(parse_xml(continue_merge))


def test_python_docx_reads_rows_with_unresolvable_merges_cell_element_by_cell_element(tmp_path) -> None:
    loaded = PythonDOCXLoader().load(write_docx(tmp_path / "merges.docx", broken_vertical_merges))

    assert [element["metadata"]["raw_table"] for element in loaded if element["structure"] == "table"] == [
        [["x"]],
        [["a", ""], ["c", "d"]],
    ]


def notes_document(document: docx.document.Document) -> None:
    first = document.add_paragraph("One")
    add_note_reference(first, "footnote", 1)
    add_note_reference(first, "footnote", 3)
    add_note_reference(document.add_paragraph("Two"), "endnote", 2)
    add_notes_part(document, "footnote", [["Alpha."], ["Beta."]])
    add_notes_part(document, "endnote", [["Gamma."], ["Delta,", "", "end."]])


def test_note_markers_take_their_own_notes_and_unknown_numbers_stay(tmp_path) -> None:
    loaded = DOCX2PythonLoader().load(write_docx(tmp_path / "notes.docx", notes_document))

    assert [element["text"] for element in loaded] == [
        "One[Alpha.]----footnote3----",
        "Two[Delta,\n\nend.]",
    ]


def media_document(document: docx.document.Document) -> None:
    """A picture in the header, one picture twice in a paragraph and again in another, and a
    paragraph with two pictures."""
    blue, red = png_bytes((0, 0, 255)), png_bytes((255, 0, 0))
    document.sections[0].header.paragraphs[0].add_run("Logo ").add_picture(io.BytesIO(red))
    twice = document.add_paragraph("Twice ")
    twice.add_run().add_picture(io.BytesIO(blue))
    twice.add_run().add_picture(io.BytesIO(blue))
    document.add_paragraph("Again ").add_run().add_picture(io.BytesIO(blue))
    both = document.add_paragraph("Both ")
    both.add_run().add_picture(io.BytesIO(red))
    both.add_run().add_picture(io.BytesIO(blue))


def test_pictures_become_media_items_followed_by_image_elements(tmp_path) -> None:
    loaded = DOCX2PythonLoader().load(write_docx(tmp_path / "media.docx", media_document))

    ids = {
        base64.b64decode(item["media_content"]): item["media_id"]
        for element in loaded
        for item in element["metadata"].get("media", [])
    }
    red, blue = ids[png_bytes((255, 0, 0))], ids[png_bytes((0, 0, 255))]
    assert [(element["structure"], element["text"], [item["media_id"] for item in element["metadata"].get("media", [])]) for element in loaded] == [
        ("header", f"Logo [{red}]", [red]),
        ("image", f"[{red}]", [red]),
        ("uncategorized", f"Twice [{blue}][{blue}]", [blue]),
        ("image", f"[{blue}]", [blue]),
        ("uncategorized", f"Again [{blue}]", [blue]),
        ("image", f"[{blue}]", [blue]),
        ("uncategorized", f"Both [{red}][{blue}]", [red, blue]),
        ("image", f"[{red}]", [red]),
        ("image", f"[{blue}]", [blue]),
    ]
    assert all(list(element["metadata"]) == ["source", "source_type", "loaded_datetime", "media"] for element in loaded if element["structure"] == "image")


@pytest.mark.parametrize(
    ("text", "converted"),
    [
        ('<a class="x" href="https://a.example/p?q=1" target="_blank">A</a> and <a href="b">B</a>', "[A](https://a.example/p?q=1) and [B](b)"),
        ('<a href="e"></a>', "[](e)"),
        ("<a href='s'>single</a>", "<a href='s'>single</a>"),
        ('<A HREF="u">upper</A>', '<A HREF="u">upper</A>'),
        ('<a href="t">x<y</a>', '<a href="t">x<y</a>'),
    ],
    ids=["attributes-and-two-links", "empty-text", "single-quotes", "upper-case", "less-than-in-text"],
)
def test_only_double_quoted_lower_case_anchors_become_markdown_links(text: str, converted: str) -> None:
    element = Element(text=text, metadata={"source": "s", "source_type": "docx", "loaded_datetime": "2024-01-01 00:00:00"})
    assert DOCX2PythonLoader()._convert_hyperlink_to_markdown([element])[0].text == converted


def one_table_document(rows: list[list[str]]) -> Any:
    def build(document: docx.document.Document) -> None:
        document.add_paragraph("before")
        table = document.add_table(rows=len(rows), cols=len(rows[0]))
        for row, values in enumerate(rows):
            for column, value in enumerate(values):
                table.cell(row, column).text = value
        single = document.add_table(rows=2, cols=1)
        single.cell(0, 0).text = "A"
        single.cell(1, 0).text = "B"

    return build


def earlier_table(raw_table: list[list[str]] | None, text: str = "earlier") -> dict[str, Any]:
    metadata: dict[str, Any] = {"source": "x.docx", "source_type": "docx", "loaded_datetime": "2024-01-01 00:00:00", "from": "earlier"}
    if raw_table is not None:
        metadata["raw_table"] = raw_table
    return {"text": text, "structure": "table", "metadata": metadata}


@pytest.mark.parametrize(
    ("raw_table", "replaced"),
    [
        ([["A", "B"], ["A", ""]], True),
        ([[" A ", "B", "A"]], True),
        ([["A"], ["B"]], True),
        ([["", "B", ""], ["A", "  ", "A"]], True),
        ([["A", "A", "A", "B"]], False),
        ([["A", "B", "C"]], False),
        ([["A", "A"]], False),
        ([["a", "B", "A"]], False),
        ([["A  B"]], False),
        ([["", " "]], False),
        (None, False),
    ],
    ids=["same", "stripped", "fewer-repeats", "blanks-ignored", "too-many-repeats", "extra-text", "missing-text",
         "letter-case", "inner-spaces", "all-blank", "no-raw-table"],
)
def test_table_repair_matches_by_distinct_cell_texts_and_counts(tmp_path, raw_table, replaced: bool) -> None:
    source = write_docx(tmp_path / "one.docx", one_table_document([["A", "B"], ["A", ""]]))
    paragraph = {"text": "before", "structure": "paragraph", "metadata": earlier_table(None)["metadata"]}

    result = PythonDOCXTableLoader().load(source, [paragraph, earlier_table(raw_table)])

    assert result[0] == paragraph
    if replaced:
        assert result[1]["text"] == table_of([["A", "B"], ["A", ""]])
        assert extra_metadata(result[1]) == {"raw_table": [["A", "B"], ["A", ""]]}
        assert result[1]["metadata"]["source"] == "one.docx"
    else:
        assert result[1] == earlier_table(raw_table)


def test_table_repair_uses_each_candidate_once_and_alone_returns_wide_tables(tmp_path) -> None:
    source = write_docx(tmp_path / "one.docx", one_table_document([["A", "B"]]))
    twins = [earlier_table([["B", "A"]], "first"), earlier_table([["B", "A"]], "second")]

    repaired = PythonDOCXTableLoader().load(source, twins, original_source="shown.docx")
    alone = PythonDOCXTableLoader().load(source)

    assert [element["text"] for element in repaired] == [table_of([["A", "B"]]), "second"]
    assert repaired[0]["metadata"]["source"] == "shown.docx"
    assert [element["metadata"]["raw_table"] for element in alone] == [[["A", "B"]]]
