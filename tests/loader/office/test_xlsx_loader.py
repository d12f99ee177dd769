from __future__ import annotations

import datetime
import json
import os
import re
import shutil
import subprocess
import sys
import zipfile
from collections.abc import Callable
from pathlib import Path
from typing import Any

import openpyxl
import pytest
from openpyxl.chart import BarChart, Reference
from office_fixtures import pandas_markdown, report_workbook, write_xlsx

from kavo_ferrant.loader.exceptions import TableTooLargeError, UnreadableWorkbookError
from kavo_ferrant.loader.xlsx import OpenpyxlLoader
from kavo_ferrant.loader.loader_utils import MAX_TABLE_CELLS, MAX_TABLE_CHARACTERS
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


# --- Sheets whose extent, links or format once lost or exhausted them ------------------------

SHEET = "xl/worksheets/sheet1.xml"
MAIN = "http://schemas.openxmlformats.org/spreadsheetml/2006/main"
RELATIONSHIPS = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def edit_package(path: Path, edit: Callable[[dict[str, bytes]], None]) -> str:
    """Rewrite the package's members as `edit` changes them, adding or dropping members."""
    with zipfile.ZipFile(path) as archive:
        members = {name: archive.read(name) for name in archive.namelist()}
    edit(members)
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members.items():
            archive.writestr(name, data)
    return str(path)


def sheet_xml(path: Path, cells: str, merges: str = "") -> str:
    """A one-sheet workbook whose sheet holds exactly these cell rows and merged ranges."""
    write_xlsx(path, lambda workbook: None)
    merge_cells = f'<mergeCells count="{merges.count("<")}">{merges}</mergeCells>' if merges else ""

    def edit(members: dict[str, bytes]) -> None:
        members[SHEET] = re.sub(
            rb"<sheetData\s*/>|<sheetData>.*</sheetData>",
            f"<sheetData>{cells}</sheetData>{merge_cells}".encode(),
            members[SHEET],
            flags=re.S,
        )

    return edit_package(path, edit)


def text_cell(reference: str, text: str = "far", style: str = "") -> str:
    return f'<c r="{reference}" t="inlineStr"{style}><is><t>{text}</t></is></c>'


def load_in_child(source: str, memory_bytes: int = 1536 << 20) -> dict[str, Any]:
    """Load `source` in a child interpreter whose address space is capped, so that an unbounded
    table ends there as a MemoryError instead of in this process."""
    code = f"""
import json, resource, sys
resource.setrlimit(resource.RLIMIT_AS, ({memory_bytes}, {memory_bytes}))
from kavo_ferrant.loader.xlsx import OpenpyxlLoader
try:
    elements = OpenpyxlLoader().load({source!r})
except Exception as error:
    print(json.dumps({{"error": type(error).__name__, "message": str(error)}}))
    sys.exit(0)
grid = elements[0]["metadata"]["raw_table"]
print(json.dumps({{"rows": len(grid), "columns": len(grid[0]) if grid else 0, "last": grid[-1] if grid else None,
                   "cells": sorted({{cell for row in grid for cell in row}}), "text_length": len(elements[0]["text"])}}))
"""
    environment = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1"}
    result = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True, timeout=600, env=environment)
    assert result.returncode == 0, result.stderr[-2000:]
    return json.loads(result.stdout.strip().splitlines()[-1])


@pytest.mark.parametrize(
    ("cells", "merges"),
    [
        pytest.param('<row r="1048576">' + text_cell("XFD1048576") + "</row>", "", id="cell-at-XFD1048576"),
        pytest.param('<row r="1">' + text_cell("A1") + "</row>", '<mergeCell ref="A1:XFD1048576"/>', id="merged-A1-XFD1048576"),
    ],
)
def test_a_sheet_past_the_cell_budget_is_refused_naming_file_sheet_and_limit(tmp_path: Path, cells: str, merges: str) -> None:
    source = sheet_xml(tmp_path / "far.xlsx", cells, merges)

    outcome = load_in_child(source)

    assert outcome["error"] == "TableTooLargeError"
    assert all(part in outcome["message"] for part in (source, "'Sheet'", "1048576 rows by 16384 columns", str(MAX_TABLE_CELLS)))


@pytest.mark.parametrize(
    ("cells", "merges", "memory_mib", "rows", "columns", "last", "texts"),
    [
        pytest.param('<row r="1000000">' + text_cell("A1000000") + "</row>", "", 768, 1_000_000, 1, ["far"], ["", "far"], id="cell-at-A1000000"),
        pytest.param('<row r="1">' + text_cell("A1") + "</row>", '<mergeCell ref="A1:J100000"/>', 512, 100_000, 10, ["far"] * 10, ["far"], id="merged-A1-J100000"),
    ],
)
def test_a_large_sheet_within_the_budget_loads_in_bounded_memory(
    tmp_path: Path, cells: str, merges: str, memory_mib: int, rows: int, columns: int, last: list[str], texts: list[str]
) -> None:
    """The address-space caps leave room for the table and its text, not for a full-mode workbook."""
    outcome = load_in_child(sheet_xml(tmp_path / "large.xlsx", cells, merges), memory_mib << 20)

    assert (outcome["rows"], outcome["columns"], outcome["last"], outcome["cells"]) == (rows, columns, last, texts)


def test_trailing_empty_rows_and_columns_are_trimmed_and_interior_ones_stay(tmp_path: Path) -> None:
    """A declared range 16,384 columns wide, formatted empty cells at its far edges, 25 rows of data."""
    data = "".join(
        f'<row r="{row}">' + text_cell(f"A{row}", f"r{row}") + text_cell(f"C{row}", "c") + f'<c r="XFD{row}" s="1"/></row>'
        for row in range(1, 26)
    )
    source = sheet_xml(tmp_path / "wide.xlsx", data + '<row r="40"><c r="B40" s="1"/></row>', '<mergeCell ref="E30:H31"/>')

    [element] = OpenpyxlLoader().load(source)

    assert element["metadata"]["raw_table"] == [[f"r{row}", "", "c"] for row in range(1, 26)]
    assert element["text"] == pandas_markdown(element["metadata"]["raw_table"])


def relate_workbook_part(members: dict[str, bytes], kind: str, target: str, relationship_id: str) -> None:
    """Name a part of `kind` ("sharedStrings") at `target` in the workbook's relationships and content types."""
    members["xl/_rels/workbook.xml.rels"] = members["xl/_rels/workbook.xml.rels"].replace(
        b"</Relationships>",
        f'<Relationship Type="{RELATIONSHIPS}/{kind}" Target="{target}" Id="{relationship_id}"/></Relationships>'.encode(),
    )
    members["[Content_Types].xml"] = members["[Content_Types].xml"].replace(
        b"</Types>",
        f'<Override PartName="/xl/{target}" '
        f'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.{kind}+xml"/></Types>'.encode(),
    )


def external_link_without_its_relationships(members: dict[str, bytes]) -> None:
    """A link to another workbook whose own relationships part is missing, as a real file had it."""
    members["xl/workbook.xml"] = members["xl/workbook.xml"].replace(
        b"</sheets>", f'</sheets><externalReferences><externalReference xmlns:r="{RELATIONSHIPS}" r:id="rId9"/></externalReferences>'.encode()
    )
    relate_workbook_part(members, "externalLink", "externalLinks/externalLink1.xml", "rId9")
    members["xl/externalLinks/externalLink1.xml"] = (
        f'<externalLink xmlns="{MAIN}" xmlns:r="{RELATIONSHIPS}"><externalBook r:id="rId1">'
        '<sheetNames><sheetName val="Prices"/></sheetNames></externalBook></externalLink>'
    ).encode()


def strict_open_xml(members: dict[str, bytes]) -> None:
    """The package as Strict Open XML names its parts and elements."""
    for name, data in members.items():
        if name.endswith((".xml", ".rels")) and name != "[Content_Types].xml":
            data = data.replace(MAIN.encode(), b"http://purl.oclc.org/ooxml/spreadsheetml/main")
            data = data.replace(RELATIONSHIPS.encode(), b"http://purl.oclc.org/ooxml/officeDocument/relationships")
            data = data.replace(b"http://schemas.openxmlformats.org/drawingml/2006/main", b"http://purl.oclc.org/ooxml/drawingml/main")
            members[name] = data.replace(b"<workbook ", b'<workbook conformance="strict" ')


@pytest.mark.parametrize("damage", [external_link_without_its_relationships, strict_open_xml], ids=["external-link", "strict"])
def test_workbooks_that_openpyxl_misreads_load_with_their_cells(tmp_path: Path, office_files, damage) -> None:
    source = str(shutil.copy(office_files["xlsx"], tmp_path / "report.xlsx"))
    expected = OpenpyxlLoader().load(source)

    loaded = OpenpyxlLoader().load(edit_package(Path(source), damage))

    assert [(e["text"], e["metadata"]["sheet_name"], e["metadata"]["raw_table"]) for e in loaded] == [
        (e["text"], e["metadata"]["sheet_name"], e["metadata"]["raw_table"]) for e in expected
    ]
    assert loaded[0]["metadata"]["raw_table"] == REPORT


@pytest.mark.parametrize("strict", [False, True], ids=["transitional", "strict"])
def test_a_sheet_whose_part_is_missing_fails_naming_the_sheet(tmp_path: Path, office_files, strict: bool) -> None:
    source = str(shutil.copy(office_files["xlsx"], tmp_path / "report.xlsx"))
    edit_package(Path(source), lambda members: members.pop("xl/worksheets/sheet2.xml"))
    if strict:
        edit_package(Path(source), strict_open_xml)

    with pytest.raises(UnreadableWorkbookError, match=r"'Hidden notes'.*xl/worksheets/sheet2.xml.*is missing") as raised:
        OpenpyxlLoader().load(source)
    assert source in str(raised.value)


def shared_strings_override_without_its_part(members: dict[str, bytes]) -> None:
    """An override for shared strings that the package does not hold (its cells are inline strings)."""
    members["[Content_Types].xml"] = members["[Content_Types].xml"].replace(
        b"</Types>",
        b'<Override PartName="/xl/sharedStrings.xml" '
        b'ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>',
    )


def chart_sheet_without_its_drawing(members: dict[str, bytes]) -> None:
    del members["xl/drawings/drawing1.xml"]


def main_part_in_another_case(members: dict[str, bytes]) -> None:
    members["xl/Workbook.xml"] = members.pop("xl/workbook.xml")


@pytest.mark.parametrize(
    ("damages", "part", "named_by"),
    [
        ([shared_strings_override_without_its_part], "xl/sharedStrings.xml", "[Content_Types].xml"),
        ([chart_sheet_without_its_drawing], "xl/drawings/drawing1.xml", "xl/chartsheets/_rels/sheet1.xml.rels"),
        ([shared_strings_override_without_its_part, main_part_in_another_case], "xl/sharedStrings.xml", "[Content_Types].xml"),
    ],
    ids=["shared-strings-override", "chart-sheet-drawing-relationship", "override-in-a-package-also-renamed"],
)
def test_a_reference_to_a_part_the_workbook_lacks_is_dropped_with_a_warning_and_the_workbook_reads(
    tmp_path: Path, caplog: pytest.LogCaptureFixture, damages, part: str, named_by: str
) -> None:
    intact = write_xlsx(tmp_path / "intact.xlsx", lambda workbook: (report_workbook(workbook), chart_sheet_workbook(workbook)))
    source = str(shutil.copy(intact, tmp_path / "damaged.xlsx"))
    for damage in damages:
        edit_package(Path(source), damage)

    loaded = OpenpyxlLoader().load(source)

    assert [(e["metadata"]["sheet_name"], e["metadata"]["raw_table"]) for e in loaded] == [
        (e["metadata"]["sheet_name"], e["metadata"]["raw_table"]) for e in OpenpyxlLoader().load(intact)
    ]
    assert [record.getMessage() for record in caplog.records if record.levelname == "WARNING"] == [
        f"Skipping the part {part!r} of {source!r}: {named_by!r} names it, but the package does not hold it."
    ]


def test_the_readers_own_message_on_a_repaired_workbook_names_the_file(tmp_path: Path) -> None:
    """openpyxl names the archive it reads in its message; the repaired archive bears the file's name."""
    source = write_xlsx(tmp_path / "charts.xlsx", chart_sheet_workbook)

    def damage(members: dict[str, bytes]) -> None:
        members["xl/charts/chart1.xml"] = members["xl/charts/chart1.xml"].replace(b'<barDir val="col"/>', b'<barDir val="sideways"/>')
        main_part_in_another_case(members)

    edit_package(Path(source), damage)

    with pytest.raises(UnreadableWorkbookError) as raised:
        OpenpyxlLoader().load(source)

    assert f"could not read worksheets from {source}." in str(raised.value)
    assert "None" not in str(raised.value)


def sheet_in_another_vocabulary(members: dict[str, bytes]) -> None:
    members["xl/worksheets/sheet1.xml"] = members["xl/worksheets/sheet1.xml"].replace(MAIN.encode(), b"urn:example:sheet")


def no_sheet_listed(members: dict[str, bytes]) -> None:
    members["xl/workbook.xml"] = re.sub(rb"<sheets>.*</sheets>", b"<sheets/>", members["xl/workbook.xml"])


@pytest.mark.parametrize(
    ("damage", "named"),
    [(sheet_in_another_vocabulary, "'Report'"), (no_sheet_listed, "no sheet")],
    ids=["unknown-sheet-format", "no-sheet"],
)
def test_a_workbook_read_as_nothing_fails_instead_of_loading_empty(tmp_path: Path, office_files, damage, named: str) -> None:
    source = str(shutil.copy(office_files["xlsx"], tmp_path / "report.xlsx"))
    edit_package(Path(source), damage)

    with pytest.raises(UnreadableWorkbookError, match=named) as raised:
        OpenpyxlLoader().load(source)
    assert source in str(raised.value)


# --- Merged ranges that overlap, tables bounded as they are written ----------------------------

OUTER_AND_INNER = '<row r="1">' + text_cell("A1", "outer") + '</row><row r="2">' + text_cell("B2", "inner") + "</row>"
OUTER = ["outer"] * 4
INNER_IN_OUTER = [OUTER, ["outer", "inner", "inner", "outer"], ["outer", "inner", "inner", "outer"], OUTER]


@pytest.mark.parametrize(
    ("merges", "grid"),
    [
        ('<mergeCell ref="B2:C3"/><mergeCell ref="A1:D4"/>', INNER_IN_OUTER),
        ('<mergeCell ref="A1:D4"/><mergeCell ref="B2:C3"/>', INNER_IN_OUTER),
        ('<mergeCell ref="B2:C3"/><mergeCell ref="A1:B2"/>', [["outer", "outer", ""], ["outer", "inner", "inner"], ["", "inner", "inner"]]),
        ('<mergeCell ref="C3:D4"/><mergeCell ref="A1:D4"/>', [OUTER] * 4),
    ],
    ids=["inner-first", "outer-first", "corner-inside-another", "empty-inner-keeps-outer"],
)
def test_overlapping_merged_ranges_each_show_their_own_text(tmp_path: Path, merges: str, grid: list[list[str]]) -> None:
    [element] = OpenpyxlLoader().load(sheet_xml(tmp_path / "overlap.xlsx", OUTER_AND_INNER, merges))

    assert element["metadata"]["raw_table"] == grid
    assert element["text"] == pandas_markdown(grid)


def shared_string_sheet(path: Path, text: str, references: int) -> str:
    """A sheet whose cells A1 to A<references> all point at one shared string."""
    write_xlsx(path, lambda workbook: None)

    def edit(members: dict[str, bytes]) -> None:
        rows = "".join(f'<row r="{n}"><c r="A{n}" t="s"><v>0</v></c></row>' for n in range(1, references + 1))
        members[SHEET] = re.sub(rb"<sheetData\s*/>|<sheetData>.*</sheetData>", f"<sheetData>{rows}</sheetData>".encode(), members[SHEET], flags=re.S)
        members["xl/sharedStrings.xml"] = f'<sst xmlns="{MAIN}" count="1" uniqueCount="1"><si><t>{text}</t></si></sst>'.encode()
        relate_workbook_part(members, "sharedStrings", "sharedStrings.xml", "rId99")

    return edit_package(path, edit)


@pytest.mark.parametrize(
    ("build", "rows"),
    [
        pytest.param(lambda path: sheet_xml(path, '<row r="1">' + text_cell("A1", "m" * (1 << 20)) + "</row>", '<mergeCell ref="A1:A1000"/>'), 1000, id="1MB-merged-over-A1-A1000"),
        pytest.param(lambda path: sheet_xml(path, '<row r="1">' + text_cell("A1", "m" * (1 << 20)) + "</row>", '<mergeCell ref="A1:A3000"/>'), 3000, id="1MB-merged-over-A1-A3000"),
        pytest.param(lambda path: shared_string_sheet(path, "s" * 32767, 20_000), 20_000, id="20000-cells-of-one-shared-string"),
    ],
)
def test_a_sheet_whose_text_would_pass_the_character_budget_is_refused(tmp_path: Path, build, rows: int) -> None:
    source = build(tmp_path / "long.xlsx")
    assert os.path.getsize(source) < 200_000

    outcome = load_in_child(source, 1024 << 20)

    assert outcome["error"] == "TableTooLargeError"
    written = re.search(r"would be written as (\d+) characters", outcome["message"])
    assert written and int(written[1]) > rows * 32767
    assert all(part in outcome["message"] for part in (source, "'Sheet'", str(MAX_TABLE_CHARACTERS), "max_table_characters"))


FOUR_BY_FIVE = '<row r="1">' + text_cell("A1", "a") + '</row><row r="4">' + text_cell("E4", "e") + "</row>"


@pytest.mark.parametrize(
    ("cells", "merges", "setting", "exact"),
    [
        (FOUR_BY_FIVE, "", "max_table_cells", 20),
        ('<row r="1">' + text_cell("A1", "a") + "</row>", '<mergeCell ref="A1:E4"/>', "max_table_cells", 20),
        (FOUR_BY_FIVE, "", "max_table_characters", len(pandas_markdown([["a", "", "", "", ""], [""] * 5, [""] * 5, ["", "", "", "", "e"]]))),
    ],
    ids=["cells-far-apart", "merged-range", "characters"],
)
def test_a_sheet_exactly_at_a_budget_loads_and_one_over_is_refused(tmp_path: Path, cells: str, merges: str, setting: str, exact: int) -> None:
    source = sheet_xml(tmp_path / "edge.xlsx", cells, merges)

    [element] = OpenpyxlLoader().load(source, **{setting: exact})
    assert (len(element["metadata"]["raw_table"]), len(element["metadata"]["raw_table"][0])) == (4, 5)
    assert setting != "max_table_characters" or len(element["text"]) == exact

    with pytest.raises(TableTooLargeError, match=rf"above the limit of {exact - 1} .*\({setting}\)") as raised:
        OpenpyxlLoader().load(source, **{setting: exact - 1})
    assert all(part in str(raised.value) for part in (source, "'Sheet'", str(exact)))


def test_a_workbook_at_its_own_size_as_the_budgets_loads_as_with_the_defaults(office_files) -> None:
    loaded = OpenpyxlLoader().load(office_files["xlsx"])
    grids = [element["metadata"]["raw_table"] for element in loaded]

    tight = OpenpyxlLoader().load(
        office_files["xlsx"],
        max_table_cells=max(len(grid) * len(grid[0]) for grid in grids),
        max_table_characters=max(len(element["text"]) for element in loaded),
    )

    assert [(e["text"], e["metadata"]["raw_table"]) for e in tight] == [(e["text"], e["metadata"]["raw_table"]) for e in loaded]


# --- Parts that need no reading for the cells, errors that name the file -------------------------

def stylesheet_edit(old: bytes, new: bytes) -> Callable[[dict[str, bytes]], None]:
    def edit(members: dict[str, bytes]) -> None:
        assert old in members["xl/styles.xml"]
        members["xl/styles.xml"] = members["xl/styles.xml"].replace(old, new, 1)

    return edit


@pytest.mark.parametrize(
    ("damage", "part"),
    [
        (stylesheet_edit(b"<xf ", b'<xf unknownAttribute="1" '), "xl/styles.xml"),
        (stylesheet_edit(b'<cellStyle name="Normal" ', b"<cellStyle "), "xl/styles.xml"),
        (lambda members: members.__setitem__("xl/styles.xml", b"<styleSheet"), "xl/styles.xml"),
        (lambda members: members.__setitem__("docProps/core.xml", b"<cp:coreProperties>"), "docProps/core.xml"),
    ],
    ids=["unknown-attribute", "named-style-without-name", "stylesheet-cut-short", "broken-properties"],
)
def test_a_part_without_cell_text_that_cannot_be_read_is_skipped_with_a_warning(
    tmp_path: Path, office_files, damage, part: str, caplog: pytest.LogCaptureFixture
) -> None:
    source = str(shutil.copy(office_files["xlsx"], tmp_path / "report.xlsx"))
    edit_package(Path(source), damage)

    loaded = OpenpyxlLoader().load(source)

    assert [element["metadata"]["raw_table"][:2] for element in loaded] == [REPORT[:2], [["kept although hidden"]], OFFSET[:2]]
    [warning] = [record.getMessage() for record in caplog.records if record.levelname == "WARNING"]
    assert f"Skipping the part {part!r} of {source!r}" in warning


@pytest.mark.parametrize(
    ("damage", "cause"),
    [
        (lambda members: members.__setitem__("xl/workbook.xml", b"<workbook"), "XMLSyntaxError"),
        (lambda members: members.__setitem__(SHEET, members[SHEET].replace(b"<sheetData>", b"<sheetData><row r='x'>")), ("ParseError", "XMLSyntaxError")),
        (lambda members: (strict_open_xml(members), members.__setitem__("xl/workbook.xml", b"<workbook")), "XMLSyntaxError"),
    ],
    ids=["workbook-part-cut-short", "sheet-part-broken", "strict-workbook-part-cut-short"],
)
def test_a_damaged_workbook_fails_with_the_loaders_error_naming_the_file(tmp_path: Path, office_files, damage, cause: str) -> None:
    source = str(shutil.copy(office_files["xlsx"], tmp_path / "report.xlsx"))
    edit_package(Path(source), damage)

    with pytest.raises(UnreadableWorkbookError) as raised:
        OpenpyxlLoader().load(source)

    assert type(raised.value.__cause__).__name__ in cause
    assert source in str(raised.value) and "from None" not in str(raised.value)


def test_a_namespace_written_in_a_strict_workbooks_text_stays_as_written(tmp_path: Path) -> None:
    written = "see http://purl.oclc.org/ooxml/spreadsheetml/main and http://schemas.openxmlformats.org/spreadsheetml/2006/main"
    source = write_xlsx(tmp_path / "names.xlsx", lambda workbook: workbook.active.append([written]))
    edit_package(Path(source), strict_open_xml)

    [element] = OpenpyxlLoader().load(source)

    assert element["metadata"]["raw_table"] == [[written.replace("http://schemas.openxmlformats.org/spreadsheetml/2006/main", "http://purl.oclc.org/ooxml/spreadsheetml/main")]]


def test_the_default_budgets_grow_with_the_workbook(tmp_path: Path, monkeypatch) -> None:
    """With the floors brought down, a mostly filled sheet loads however many slots it makes,
    while two cells far apart in a small file stay refused."""
    from kavo_ferrant.loader import loader_utils

    monkeypatch.setattr(loader_utils, "MAX_TABLE_CELLS", 100)
    monkeypatch.setattr(loader_utils, "MAX_TABLE_CHARACTERS", 1_000)
    filled = sheet_xml(tmp_path / "filled.xlsx", "".join(
        f'<row r="{row}">' + "".join(text_cell(f"{column}{row}", f"{column}{row}") for column in "ABCDEFGHIJ") + "</row>"
        for row in range(1, 61)
    ))
    far = sheet_xml(tmp_path / "far.xlsx", '<row r="1">' + text_cell("A1", "near") + '</row><row r="5000">' + text_cell("Z5000", "far") + "</row>")

    [sheet] = OpenpyxlLoader().load(filled)
    assert len(sheet["metadata"]["raw_table"]) == 60 and len(sheet["text"]) > 1_000

    with pytest.raises(TableTooLargeError, match=r"130000 cells, above the limit of \d+ cells per table"):
        OpenpyxlLoader().load(far)


def date_formatted_sheet(path: Path, cells: list[str]) -> str:
    """A one-sheet workbook of `cells`, each a cell element whose style "{date}" is the workbook's date format."""
    write_xlsx(path, lambda workbook: workbook.active.__setitem__("A1", datetime.datetime(2024, 3, 1)))
    with zipfile.ZipFile(path) as archive:
        [date_style] = re.findall(rb'<c r="A1"[^>]* s="(\d+)"', archive.read(SHEET))
    row = "".join(cell.replace("{date}", date_style.decode()) for cell in cells)

    def edit(members: dict[str, bytes]) -> None:
        members[SHEET] = re.sub(rb"<sheetData>.*</sheetData>", f'<sheetData><row r="1">{row}</row></sheetData>'.encode(), members[SHEET], flags=re.S)

    return edit_package(path, edit)


@pytest.mark.parametrize(
    ("cell", "text"),
    [
        ('<c r="A1" t="d"><v>2024-03-01T10:59:59.9999999999984</v></c>', "2024-03-01 11:00:00"),
        ('<c r="A1" t="d"><v>10:59:59.9999999999984</v></c>', "11:00:00"),
        ('<c r="A1" t="d"><v>2024-03-01T10:59:59.25</v></c>', "2024-03-01 10:59:59.250000"),
        ('<c r="A1" t="d"><v>2024-03-01T10:59:59.12349</v></c>', "2024-03-01 10:59:59.123000"),
        ('<c r="A1" s="{date}"><v>45352.458333333299</v></c>', "2024-03-01 11:00:00"),
        ('<c r="A1" s="{date}"><v>1000000000000</v></c>', "1000000000000"),
        ('<c r="A1" t="e"><v>#VALUE!</v></c>', "#VALUE!"),
    ],
    ids=["iso-date-time", "iso-time", "iso-short-fraction", "iso-rounded-down", "serial", "serial-past-the-dates", "error-cell"],
)
def test_date_cells_read_as_a_spreadsheet_program_shows_them(tmp_path: Path, cell: str, text: str, recwarn) -> None:
    """ISO date-times (as Strict workbooks store them) round to the millisecond as serial numbers
    do; a date-formatted number outside the dates is the number it holds."""
    [sheet] = OpenpyxlLoader().load(date_formatted_sheet(tmp_path / "dates.xlsx", [cell]))

    assert sheet["metadata"]["raw_table"] == [[text]]
    assert not [warning for warning in recwarn if "marked as a date" in str(warning.message)]
