from __future__ import annotations

import subprocess
import sys

import pandas as pd
import pytest

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.parser.document import XLSXParser


def sheet(make, raw_table, sheet_name="Sheet1", structure="table"):
    return make.element("loader text", structure, raw_table=raw_table, sheet_name=sheet_name)


def markdown(rows) -> str:
    return pd.DataFrame(rows).to_markdown()


@pytest.mark.parametrize(
    ("table", "trimmed"),
    [
        ([["", "", ""], ["", "c", ""], ["", "", ""]], [["c"]]),
        ([["a", "", "b"], ["", "", ""], ["c", "", "d"]], [["a", "", "b"], ["", "", ""], ["c", "", "d"]]),
        ([["", "", ""], [" ", "x", ""]], [[" ", "x"]]),
        ([[None, "x"], ["", ""]], [[None, "x"]]),
        ([[], ["", "v"]], [["v"]]),
        ([["", "", "x", ""], ["", ""], ["", "y", "", ""]], [["", "x"], [], ["y", ""]]),
    ],
    ids=["centre-cell", "inner-gaps-stay", "space-is-not-empty", "none-is-not-empty", "empty-first-row", "ragged-rows"],
)
def test_outer_trimming(make, table, trimmed) -> None:
    [parsed] = XLSXParser().parse([sheet(make, table)])
    assert parsed["metadata"]["raw_table"] == trimmed
    assert parsed["text"] == markdown(trimmed)


@pytest.mark.parametrize(
    ("sheet_name", "caption"),
    [
        ("Sheet1", None),
        ("Sheet12", None),
        ("Sales", "Sales"),
        ("sheet1", "sheet1"),
        ("Sheet", "Sheet"),
        ("Sheet 1", "Sheet 1"),
        ("Sheet1a", "Sheet1a"),
        ("", None),
        (None, None),
    ],
)
def test_sheet_name_caption(make, sheet_name, caption) -> None:
    [parsed] = XLSXParser().parse([sheet(make, [["a"]], sheet_name, structure="uncategorized")])
    assert parsed["structure"] == "uncategorized"
    assert parsed["metadata"].get("upper_table_caption") == caption
    assert parsed["text"] == (f"{caption}\n\n" if caption else "") + markdown([["a"]])


def test_empty_sheets_are_dropped_in_order(make) -> None:
    elements = [
        sheet(make, [["a"]], "One"),
        sheet(make, [["", ""], ["", ""]]),
        sheet(make, []),
        sheet(make, [["b"]], "Two"),
    ]
    assert [e["metadata"]["sheet_name"] for e in XLSXParser().parse(elements, anything=1)] == ["One", "Two"]


@pytest.mark.parametrize(
    "metadata",
    [
        {},
        {"raw_table": None},
        {"raw_table": [["", "", "a"], [""], ["", "", "b"]]},
        {"raw_table": [["a"]], "sheet_name": 3},
    ],
    ids=["no-raw-table", "null-raw-table", "ragged", "sheet-name-not-text"],
)
def test_failures(make, metadata) -> None:
    with pytest.raises(UnexpectedError) as raised:
        XLSXParser().parse([make.element("t", "table", **metadata)])
    assert raised.value.debug_info["component"] == "XLSXParser"


def test_trimming_a_wide_sheet_is_linear(tmp_path) -> None:
    """Thousands of empty leading columns once cost a pass over every row per column."""
    script = tmp_path / "wide.py"
    script.write_text(
        "import resource\n"
        "resource.setrlimit(resource.RLIMIT_CPU, (8, 8))\n"
        "from kavo_ferrant.parser.document.xlsx_parser import XLSXParser\n"
        "table = [[''] * 16000 + [str(row)] for row in range(300)]\n"
        "trimmed = XLSXParser()._remove_empty_outer_cells(table)\n"
        "assert trimmed == [[str(row)] for row in range(300)]\n"
    )
    completed = subprocess.run([sys.executable, str(script)], capture_output=True, text=True, timeout=120)
    assert completed.returncode == 0, completed.stderr[-2000:]
