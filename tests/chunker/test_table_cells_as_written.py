"""Number-like table cells keep their written form in every Markdown rendering of a table."""

from __future__ import annotations

import pytest

from kavo_ferrant.chunker.table import TableChunker
from kavo_ferrant.parser.document.xlsx_parser import XLSXParser

# Cells that tabulate would read as numbers and write back differently.
CELLS = ["1.50", "1e5", "007", "3.0", "-0", "12.500"]
BASE = {"source": "tarif.xlsx", "source_type": "xlsx", "loaded_datetime": "2024-05-06 07:08:09"}


def table_element(rows: list[list[str]]) -> dict:
    return {"text": "", "structure": "table", "metadata": {**BASE, "raw_table": rows}}


def cells_of(markdown: str) -> list[str]:
    return [cell.strip() for line in markdown.splitlines() for cell in line.strip("|").split("|")]


@pytest.mark.parametrize(
    "render",
    [
        pytest.param(lambda rows: TableChunker().chunk([table_element(rows)])[0]["text"], id="table-chunker"),
        pytest.param(
            lambda rows: "\n".join(
                chunk["text"] for chunk in TableChunker(chunk_size=30).chunk([table_element([["tarif"], *rows])])
            ),
            id="table-chunker-cut",
        ),
        pytest.param(
            lambda rows: TableChunker().chunk([table_element(rows)], is_table_need_index=False)[0]["text"],
            id="table-chunker-without-index",
        ),
        pytest.param(lambda rows: XLSXParser().parse([table_element(rows)])[0]["text"], id="xlsx-parser"),
    ],
)
def test_number_like_cells_survive_rendering(render) -> None:
    rows = [[cell] for cell in CELLS]
    assert set(CELLS) <= set(cells_of(render(rows)))


def test_the_index_column_stays_a_right_aligned_number() -> None:
    text = TableChunker().chunk([table_element([["1.50", "a"], ["2", "b"]])])[0]["text"]
    assert text.splitlines() == ["|    | 0    | 1   |", "|---:|:-----|:----|", "|  0 | 1.50 | a   |", "|  1 | 2    | b   |"]


def test_a_table_without_a_grid_keeps_its_text() -> None:
    element = {"text": "Tabel 1: sanksi Rp 500.000", "structure": "table", "metadata": BASE}
    [chunk] = TableChunker().chunk([element])
    assert chunk["text"] == "Tabel 1: sanksi Rp 500.000"
    other = TableChunker().chunk([{**element, "text": "Tabel 2: denda"}])[0]
    assert other["metadata"]["file_id"] != chunk["metadata"]["file_id"]
