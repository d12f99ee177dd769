"""Tables whose cells merge down (`w:vMerge` chains) through PythonDOCXLoader: every word in its
grid position, read in one pass over the rows, with python-docx's own reading of each row as the
oracle on every shape of merge, span and row start."""

from __future__ import annotations

import random
from pathlib import Path

import docx
import pytest
from docx.oxml import parse_xml
from docx.table import _Cell

from kavo_ferrant.loader.docx import PythonDOCXLoader
from kavo_ferrant.loader.loader_utils import trim_table_empty_cells

W = 'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"'


def cell(text: str, merge: str | None = None, span: str | None = None) -> str:
    properties = "" if span is None else f'<w:gridSpan w:val="{span}"/>'
    properties += "" if merge is None else ("<w:vMerge/>" if merge == "" else f'<w:vMerge w:val="{merge}"/>')
    content = f"<w:r><w:t>{text}</w:t></w:r>" if text else ""
    return f"<w:tc><w:tcPr>{properties}</w:tcPr><w:p>{content}</w:p></w:tc>"


def row(cells: list[str], before: str | None = None) -> str:
    properties = "" if before is None else f'<w:trPr><w:gridBefore w:val="{before}"/></w:trPr>'
    return f"<w:tr>{properties}{''.join(cells)}</w:tr>"


def write_tables(path: Path, tables: list[list[str]]) -> str:
    document = docx.Document()
    body = document.element.body
    for rows in tables:
        body.insert(len(body) - 1, parse_xml(f"<w:tbl {W}><w:tblGrid/>{''.join(rows)}</w:tbl>"))
    document.save(str(path))
    return str(path)


def merged_down_rows(count: int) -> tuple[list[str], list[list[str]]]:
    """Four columns: merges of five rows, one merge down the whole table, a word of each row, and
    merges of two rows; each merge's word stands in its first cell only, as Word writes it."""
    rows, expected = [], []
    for number in range(count):
        rows.append(row([
            cell(f"kelompok {number // 5}", "restart") if number % 5 == 0 else cell("", ""),
            cell("seluruh", "restart") if number == 0 else cell("", ""),
            cell(f"baris {number}"),
            cell(f"pasangan {number // 2}", "restart") if number % 2 == 0 else cell("", ""),
        ]))
        expected.append([f"kelompok {number // 5}", "seluruh", f"baris {number}", f"pasangan {number // 2}"])
    return rows, expected


@pytest.mark.parametrize("count", [250, 500])
def test_columns_merged_down_the_whole_table_give_every_word_in_every_row(tmp_path: Path, count: int) -> None:
    rows, expected = merged_down_rows(count)
    [table] = [element for element in PythonDOCXLoader().load(write_tables(tmp_path / "merged.docx", [rows])) if element["structure"] == "table"]
    assert table["metadata"]["raw_table"] == expected
    assert f"| kelompok {(count - 1) // 5} | seluruh | baris {count - 1} | pasangan {(count - 1) // 2} |" in table["text"]


def python_docx_grid(table: docx.table.Table) -> list[list[str]]:
    """python-docx's cells of each row; a row it cannot read gives each of its cell elements once."""
    grid = []
    for table_row in table.rows:
        try:
            cells = table_row.cells
        except ValueError:
            cells = tuple(_Cell(tc, table) for tc in table_row._tr.tc_lst)
        grid.append([table_cell.text.strip() for table_cell in cells])
    return trim_table_empty_cells(grid)


# Shapes around a merge that continues down: under a wider origin, in a row starting later, under
# no cell start, from the first row, through a row that itself fails, past a span python-docx
# cannot read, zero-width cells, and a merge value of no meaning.
SHAPES = {
    "continues-under-a-wider-origin": [row([cell("a", "restart", "2"), cell("b")]), row([cell("", ""), cell("c"), cell("d")])],
    "row-starting-later": [row([cell("a"), cell("b", "restart")]), row([cell("", "")], before="1")],
    "under-no-cell-start": [row([cell("a", span="2"), cell("b")]), row([cell("c"), cell("", ""), cell("d")])],
    "from-the-first-row": [row([cell("a"), cell("", "")]), row([cell("b"), cell("c")])],
    "through-a-failing-row": [
        row([cell("a", "restart"), cell("b")]),
        row([cell("", ""), cell("c"), cell("", "")]),
        row([cell("", ""), cell("d"), cell("e")]),
    ],
    "bad-span-on-the-last-continuing-cell": [row([cell("a"), cell("b", "restart")]), row([cell("c"), cell("", "", span="x")])],
    "bad-span-before-a-continuing-cell": [row([cell("a"), cell("b", "restart")]), row([cell("c", span="x"), cell("", "")])],
    "bad-span-on-a-continuing-cell-before-another": [
        row([cell("a", "restart"), cell("b", "restart")]),
        row([cell("", "", span="x"), cell("", "")]),
    ],
    "bad-span-past-the-origin-above": [row([cell("a", "restart"), cell("b", span="x")]), row([cell("", ""), cell("c")])],
    "bad-row-start-above": [row([cell("a", "restart")], before="y"), row([cell("", "")])],
    "zero-width-cells": [row([cell("a", span="0"), cell("b", "restart")]), row([cell("", ""), cell("c")])],
    "merge-value-of-no-meaning": [row([cell("a", "restart"), cell("b")]), row([cell("c", "sometimes"), cell("", "")])],
}


def random_table(rng: random.Random, number: int) -> list[str]:
    rows = []
    for row_number in range(rng.randint(1, 5)):
        cells = [
            cell(f"t{number}r{row_number}c{index}", rng.choice([None, None, "restart", "", "", "other"]), rng.choice([None, None, "1", "2", "3", "0", "x"]))
            for index in range(rng.randint(1, 4))
        ]
        rows.append(row(cells, before=rng.choice([None, None, None, "1", "2", "z"])))
    return rows


def test_every_shape_of_merge_reads_as_python_docx_reads_its_rows(tmp_path: Path) -> None:
    rng = random.Random(78)
    tables = [*SHAPES.values(), *(random_table(rng, number) for number in range(300))]
    source = write_tables(tmp_path / "shapes.docx", tables)

    loaded = [element["metadata"]["raw_table"] for element in PythonDOCXLoader().load(source) if element["structure"] == "table"]

    expected = [grid for grid in map(python_docx_grid, docx.Document(source).tables) if grid]
    assert loaded[: len(SHAPES)] == expected[: len(SHAPES)]
    assert loaded == expected
