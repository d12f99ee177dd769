"""Bounds of what a Google Docs document may make: list nesting levels and table grids."""

from __future__ import annotations

import json
import subprocess
import sys
from collections.abc import Callable
from typing import Any

import pytest
from gdocs_builders import body, cell, item, lists, table

from kavo_ferrant.loader.exceptions import TableTooLargeError
from kavo_ferrant.loader.google import GoogleDocsJSONLoader

Write = Callable[..., str]


def load_in_child(source: str, memory_bytes: int = 1 << 30) -> dict[str, Any]:
    """Load `source` in a child interpreter with a capped address space, so that an unbounded
    element or grid ends there instead of in this process."""
    code = f"""
import json, resource
resource.setrlimit(resource.RLIMIT_AS, ({memory_bytes}, {memory_bytes}))
from kavo_ferrant.loader.google import GoogleDocsJSONLoader
try:
    elements = GoogleDocsJSONLoader().load({source!r})
except Exception as error:
    print(json.dumps({{"error": type(error).__name__, "message": str(error)}}))
else:
    print(json.dumps({{"texts": [len(element["text"]) for element in elements]}}))
"""
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr[-2000:]
    return json.loads(result.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize("level", [9, -1, 10**8, 4 * 10**9, 2**62])
def test_a_nesting_level_past_the_formats_nine_fails_naming_the_field(write_doc: Write, level: int) -> None:
    document = body(item("x", level=level))
    assert len(json.dumps(document)) < 160
    outcome = load_in_child(write_doc(document))
    assert outcome == {
        "error": "ValueError",
        "message": f"body.content[0].paragraph.bullet.nestingLevel: expected a list nesting level from 0 to 8, got {level}",
    }


def test_the_deepest_level_of_the_format_loads(write_doc: Write) -> None:
    document = body(item("x", level=8), item("y", level=8), lists=lists(l=[("DECIMAL", "")] * 9))
    loaded = GoogleDocsJSONLoader().load(write_doc(document))
    assert [(e["text"], e["metadata"]["list_nesting_level"]) for e in loaded] == [(" " * 16 + "1. x", 8), (" " * 16 + "2. y", 8)]


def wide_and_long(cells: int) -> dict:
    """One row of `cells` empty cells over `cells` rows: a few bytes a cell, rows times width in the grid."""
    return {"table": {"rows": cells, "tableRows": [{"tableCells": [{}] * cells}] + [{}] * (cells - 1)}}


@pytest.mark.parametrize("cells", [5_800, 19_500], ids=["35KB", "117KB"])
def test_a_small_file_with_a_huge_grid_is_refused(write_doc: Write, cells: int) -> None:
    source = write_doc(body(wide_and_long(cells)))
    outcome = load_in_child(source)
    assert outcome["error"] == "TableTooLargeError"
    assert outcome["message"].startswith(f"Google Docs table at body.content[0].table makes a grid of {cells} rows by {cells} columns")
    assert "limit of 5000000 table cells (max_table_cells)" in outcome["message"]


def grid_of(rows: int, columns: int, text: str = "t") -> dict:
    return table([text] * columns, *[[text] for _ in range(rows - 1)])


@pytest.mark.parametrize(
    ("content", "cells"),
    [
        pytest.param([grid_of(8, 5)], 40, id="one-table"),
        pytest.param([grid_of(4, 5), grid_of(4, 5)], 40, id="two-tables"),
        pytest.param([table([cell(grid_of(6, 5)), "b"], ["c"], ["d"], ["e"], ["f"])], 40, id="nested-table"),
        pytest.param([table(["a"], [], [], [])], 4, id="rows-without-cells"),
    ],
)
def test_the_cell_budget_holds_the_grids_of_a_document_together(write_doc: Write, content: list, cells: int) -> None:
    source = write_doc(body(*content))
    assert GoogleDocsJSONLoader(max_table_cells=cells).load(source)
    with pytest.raises(TableTooLargeError, match=rf"passes the limit of {cells - 1} table cells \(max_table_cells\)"):
        GoogleDocsJSONLoader(max_table_cells=cells - 1).load(source)


def test_declared_rows_of_a_grid_count_against_the_budget() -> None:
    loader = GoogleDocsJSONLoader()
    declared = {"rows": 2**62, "tableRows": [{"tableCells": [cell("a")]}]}
    with pytest.raises(TableTooLargeError, match="makes a grid of 4611686018427387903 rows by 1 columns"):
        loader._build_table_grid(declared, {}, {}, {}, {}, {})
    assert loader._build_table_grid({**declared, "rows": 3}, {}, {}, {}, {}, {}) == [["a"], [""], [""]]


@pytest.mark.parametrize("setting", ["max_table_cells", "max_table_text_bytes"])
@pytest.mark.parametrize("value", [-1, 1.5, "10", None])
def test_the_table_budgets_must_be_whole_numbers(setting: str, value: Any) -> None:
    with pytest.raises(ValueError, match=f"{setting} must be a whole number of at least 0"):
        GoogleDocsJSONLoader(**{setting: value})


def merged_over(text: str, rows: int, columns: int) -> dict:
    """A table whose first cell, holding `text`, is merged over all of its `rows` by `columns` grid."""
    first_row = [cell(text, colspan=columns, rowspan=rows)] + [{}] * (columns - 1)
    return {"table": {"rows": rows, "tableRows": [{"tableCells": first_row}] + [{"tableCells": [{}]}] * (rows - 1)}}


def test_a_long_text_merged_over_a_big_grid_is_refused(write_doc: Write) -> None:
    source = write_doc(body(merged_over("x" * 1_000_000, 1000, 1000)))
    outcome = load_in_child(source)
    assert outcome["error"] == "TableTooLargeError"
    assert outcome["message"].startswith(
        "Google Docs table cell at body.content[0].table.tableRows[0].tableCells[0] writes its 1000000 bytes of text "
        "at 1000000 grid positions"
    )
    assert "limit of 100000000 bytes (max_table_text_bytes)" in outcome["message"]


@pytest.mark.parametrize(
    ("content", "text_bytes"),
    [
        pytest.param([merged_over("é" * 5, 3, 4)], 120, id="merged-cell-at-every-position"),
        pytest.param([grid_of(2, 3, "abcd"), grid_of(1, 2, "xy")], 20, id="two-tables"),
    ],
)
def test_the_text_budget_holds_the_text_of_a_documents_grids(write_doc: Write, content: list, text_bytes: int) -> None:
    source = write_doc(body(*content))
    assert GoogleDocsJSONLoader(max_table_text_bytes=text_bytes).load(source)
    with pytest.raises(TableTooLargeError, match=rf"passes the limit of {text_bytes - 1} bytes \(max_table_text_bytes\)"):
        GoogleDocsJSONLoader(max_table_text_bytes=text_bytes - 1).load(source)
