from __future__ import annotations

import shutil

import openpyxl
from openpyxl.chart import BarChart, Reference
from office_fixtures import pandas_markdown, write_xlsx

from kavo_ferrant.loader.xlsx import OpenpyxlLoader
from kavo_ferrant.parser.document.xlsx_parser import XLSXParser

REPORT = [
    ["Quarterly figures"] * 4,
    ["Region", "Opened", "Share", "Total"],
    ["North", "2024-01-05 00:00:00", "0.25", "42"],
    ["North", "13:30:00", "1234.5", ""],
    ["42", "True", "#N/A", ""],
]
OFFSET = [["", "", "", ""], ["", "", "", ""], ["", "", "x", "y"], ["", "", "1", "2"]]


def test_every_sheet_loads_in_order_with_merged_blocks_filled_and_plain_values(office_files) -> None:
    loaded = OpenpyxlLoader().load(office_files["xlsx"])

    assert [
        (element["structure"], element["text"], {key: value for key, value in element["metadata"].items() if key != "loaded_datetime"})
        for element in loaded
    ] == [
        ("table", pandas_markdown(grid), {"source": "report.xlsx", "source_type": "xlsx", "sheet_name": name, "raw_table": grid, "page_number": number})
        for number, (name, grid) in enumerate(
            [("Report", REPORT), ("Hidden notes", [["kept although hidden"]]), ("Sheet3", OFFSET)], start=1
        )
    ]
    assert all(
        list(element["metadata"]) == ["source", "source_type", "loaded_datetime", "sheet_name", "raw_table", "page_number"]
        for element in loaded
    )


def test_parser_trims_the_loaded_sheets(office_files) -> None:
    parsed = XLSXParser().parse(OpenpyxlLoader().load(office_files["xlsx"]))

    assert [element["metadata"]["raw_table"] for element in parsed] == [REPORT, [["kept although hidden"]], [["x", "y"], ["1", "2"]]]


def overlapping_merges(workbook: openpyxl.Workbook) -> None:
    """Ranges stored in an order that matters: B2 is the corner of the second range and inside the
    first; D5:E6 and D5:D6 share their corner."""
    sheet = workbook.active
    for coordinate, value in {"A1": "first", "B2": "second", "D5": "third", "F1": "lone"}.items():
        sheet[coordinate] = value
    for merged in ("A1:B2", "B2:C3", "D5:E6", "D5:D6"):
        sheet.merge_cells(merged)
    sheet["G8"] = "edge"


def test_merged_cell_map_agrees_with_searching_the_ranges_in_stored_order(tmp_path) -> None:
    source = write_xlsx(tmp_path / "merges.xlsx", overlapping_merges)
    loader = OpenpyxlLoader()
    sheet = openpyxl.load_workbook(source, data_only=True).active

    grid = OpenpyxlLoader().load(source)[0]["metadata"]["raw_table"]

    searched = [["" if (value := loader._get_cell_value(cell)) is None else str(value) for cell in row] for row in sheet.iter_rows()]
    assert grid == searched
    assert grid[:3] == [
        ["first", "first", "", "", "", "lone", ""],
        ["first", "first", "", "", "", "", ""],
        ["", "", "", "", "", "", ""],
    ]
    assert grid[4][3:5] == grid[5][3:5] == ["third", "third"]
    assert loader._get_parent_of_merged_cell(sheet["B2"]) == "A1"
    assert loader._get_parent_of_merged_cell(sheet["C3"]) == "B2"


def chart_sheet_workbook(workbook: openpyxl.Workbook) -> None:
    data = workbook.active
    data.append(["n"])
    data.append([3])
    chart = BarChart()
    chart.add_data(Reference(data, min_col=1, min_row=1, max_row=2), titles_from_data=True)
    workbook.create_chartsheet("Chart").add_chart(chart)


def test_a_chart_sheet_gives_an_empty_table_and_an_xlsm_name_is_accepted(tmp_path) -> None:
    source = write_xlsx(tmp_path / "charts.xlsx", chart_sheet_workbook)
    macro_named = tmp_path / "charts.XLSM"
    shutil.copy(source, macro_named)

    loaded = OpenpyxlLoader().load(str(macro_named))

    assert [(element["metadata"]["sheet_name"], element["metadata"]["raw_table"], element["metadata"]["page_number"]) for element in loaded] == [
        ("Sheet", [["n"], ["3"]], 1),
        ("Chart", [], 2),
    ]
    assert loaded[1]["text"] == pandas_markdown([])
    assert {element["metadata"]["source_type"] for element in loaded} == {"xlsx"}
