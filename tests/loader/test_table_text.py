"""Every road that writes a table writes the house text: cells as written, `|` escaped, line breaks
kept inside their row."""

from __future__ import annotations

import csv
from pathlib import Path

import openpyxl

from kavo_ferrant.chunker.table import TableChunker
from kavo_ferrant.loader.csv import PandasLoader
from kavo_ferrant.loader.html import HTMLFlatLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader

GRID = [["Nama", "Nilai"], ["007", "1.50"], ["a|b", "two\nlines"]]

WITH_INDEX = (
    "|    | 0    | 1            |\n"
    "|---:|:-----|:-------------|\n"
    "|  0 | Nama | Nilai        |\n"
    "|  1 | 007  | 1.50         |\n"
    "|  2 | a\\|b | two<br>lines |"
)
FIRST_ROW_AS_HEADER = (
    "| Nama   | Nilai        |\n"
    "|:-------|:-------------|\n"
    "| 007    | 1.50         |\n"
    "| a\\|b   | two<br>lines |"
)


def test_csv_xlsx_and_the_table_chunker_write_one_text(tmp_path: Path) -> None:
    csv_path = tmp_path / "grid.csv"
    with csv_path.open("w", encoding="utf-8", newline="") as file:
        csv.writer(file).writerows(GRID)
    workbook = openpyxl.Workbook()
    for row in GRID:
        workbook.active.append(row)
    workbook.save(tmp_path / "grid.xlsx")

    [from_csv] = PandasLoader().load(str(csv_path), sep=",")
    [from_xlsx] = OpenpyxlLoader().load(str(tmp_path / "grid.xlsx"))
    [chunk] = TableChunker().chunk([from_csv])

    assert from_csv["metadata"]["raw_table"] == from_xlsx["metadata"]["raw_table"] == GRID
    assert [from_csv["text"], from_xlsx["text"], chunk["text"]] == [WITH_INDEX] * 3


def test_the_flat_html_road_keeps_number_like_cells_and_escapes_the_rest() -> None:
    header = "<tr><th>Nama</th><th>Nilai</th></tr>"
    rows = header + "".join(f"<tr><td>{left}</td><td>{right.replace(chr(10), '<br>')}</td></tr>" for left, right in GRID[1:])
    [table] = HTMLFlatLoader().load(f"<html><body><table>{rows}</table></body></html>")

    assert table["text"] == FIRST_ROW_AS_HEADER
