"""Files that LibreOffice wrote from the made fixtures: its notes, styles, placeholders and
stored formula results."""

from __future__ import annotations

import re
from pathlib import Path

from kavo_ferrant.loader import PipelineLoader
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader
from kavo_ferrant.parser.document.docx_parser import DOCXParser
from kavo_ferrant.parser.document.pptx_parser import PPTXParser
from kavo_ferrant.parser.document.xlsx_parser import XLSXParser

FIXTURES = Path(__file__).resolve().parents[2] / "fixtures" / "office"
MEDIA_ID = re.compile(r"image_[0-9a-f-]{36}")


def test_docx_notes_renumbered_by_libreoffice_still_find_their_texts() -> None:
    pipeline = PipelineLoader()
    pipeline.add_loader(DOCX2PythonLoader())
    pipeline.add_loader(PythonDOCXTableLoader())

    parsed = DOCXParser().parse(pipeline.load(str(FIXTURES / "libreoffice.docx")))

    assert [(element["structure"], MEDIA_ID.sub("<id>", element["text"])) for element in parsed if element["structure"] != "table"] == [
        ("header", "Header of part one"),
        ("header", "Header of part two"),
        ("title", "Annual report"),
        ("heading 1", "1"),
        ("heading 2", "Scope"),
        # LibreOffice numbers its separators 0 and 1, so the first note is number 2.
        ("paragraph", "See [the site](https://example.org/a?b=1) for more.[First note.]"),
        ("paragraph", "Second claim[Second note,\ncontinued.][Only endnote.]"),
        ("paragraph", "One column follows"),
        ("paragraph", "Only column, row one"),
        ("paragraph", "Only column, row two"),
        ("paragraph", "Figure follows"),
        ("paragraph", "[<id>]"),  # the picture has an empty description
        ("image", "[<id>]"),
        ("heading 1", "Closing words"),
        ("footer", "Footer of part one"),
        ("footer", "Footer of part two"),
    ]
    assert [element["metadata"]["raw_table"] for element in parsed if element["structure"] == "table"] == [
        [["Region", "Quarters", "Quarters"], ["North", "10", "12"], ["South", "7", "9"]]
    ]


def test_docx_style_names_from_libreoffice() -> None:
    loaded = PythonDOCXLoader().load(str(FIXTURES / "libreoffice.docx"))

    assert [(element["text"], element["metadata"].get("style_name")) for element in loaded[:4]] == [
        ("Header of part one", "Header"),
        ("Annual report", "Title"),
        ("1", "Heading 1"),
        ("Scope", "Heading 2"),
    ]


def test_pptx_placeholders_that_libreoffice_adds_become_footers() -> None:
    parsed = PPTXParser().parse(PythonPPTXLoader().load(str(FIXTURES / "libreoffice.pptx")))

    assert [(element["structure"], element["metadata"]["slide_number"], element["text"].split("\n")[0]) for element in parsed] == [
        ("title", 1, "Quarterly review"),
        ("paragraph", 1, "Jakarta"),
        ("footer", 1, "1/27/13"),
        ("footer", 1, "1"),
        ("table", 3, "|    | 0     | 1     | 2     |"),
        ("paragraph", 4, "[Chart: Revenue by year]"),
        ("paragraph", 4, "[Chart: Untitled Chart]"),
    ]
    assert parsed[1]["text"] == "Jakarta\nIndonesia, slide <number>"


def test_xlsx_formulas_show_the_results_libreoffice_stored() -> None:
    parsed = XLSXParser().parse(OpenpyxlLoader().load(str(FIXTURES / "libreoffice.xlsx")))

    assert parsed[0]["metadata"]["raw_table"][2:4] == [
        ["North", "2024-01-05 00:00:00", "0.25", "42"],
        ["North", "13:30:00", "1234.5", "84"],
    ]
    assert [element["metadata"]["sheet_name"] for element in parsed] == ["Report", "Hidden notes", "Sheet3"]
