"""XLSX and XLSM loading through openpyxl: one table element per sheet, merged blocks filled."""

from __future__ import annotations

import bisect
from typing import Any

from openpyxl.cell.cell import Cell, MergedCell
from openpyxl.chartsheet import Chartsheet
from openpyxl.reader.excel import ExcelReader
from openpyxl.worksheet._read_only import ReadOnlyWorksheet
from openpyxl.worksheet._reader import WorkSheetParser
from openpyxl.worksheet.cell_range import CellRange, MultiCellRange

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import TableTooLargeError, UnreadableWorkbookError
from kavo_ferrant.loader.loader_utils import (
    check_zip_package,
    create_base_element_metadata,
    markdown_table,
    transitional_package,
    validate_file_extension,
)
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import XLSX, ElementMetadata

XLSX_VARIANTS = ["xlsx", "xlsm"]

# Rows times columns of a sheet's table, counted up to its last cell or merged block that holds
# something; a cell far out in an otherwise small sheet would otherwise make billions of slots.
MAX_SHEET_TABLE_CELLS = 5_000_000

_SPREADSHEET_NAMESPACE = b"http://schemas.openxmlformats.org/spreadsheetml/2006/main"
# The root element, which declares the namespaces, stands at the start of a sheet part.
_SHEET_HEAD_SIZE = 1 << 16

_Grid = list[list[str]]


class OpenpyxlLoader(BaseLoader):
    """Loads every sheet of a workbook as a table element, in workbook order."""

    @validate_file_extension(XLSX_VARIANTS)
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the workbook at `source`; `original_source` replaces it in the metadata."""
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, XLSX)
        check_zip_package(source)
        # openpyxl knows only the transitional namespaces and would read a Strict workbook as empty.
        with transitional_package(source, in_memory=True) as package:
            # Cell values need no links to other workbooks, and a link part may lack its own parts.
            reader = ExcelReader(package, read_only=True, data_only=True, keep_links=False)
            try:
                reader.read()
                _check_sheet_parts(source, reader)
                elements = []
                for number, name in enumerate(reader.wb.sheetnames, start=1):
                    element = self._extract_table_element(reader.wb[name], element_metadata, source)
                    element.metadata.page_number = number
                    elements.append(element)
            finally:
                reader.archive.close()
        return Element.to_list_dict(elements)

    def _extract_table_element(
        self, sheet: ReadOnlyWorksheet | Chartsheet, element_metadata: ElementMetadata, source: str = ""
    ) -> Element:
        grid = _sheet_grid(sheet, source) if isinstance(sheet, ReadOnlyWorksheet) else []  # a chart sheet has no cells
        return Element(
            text=markdown_table(grid),
            structure=TABLE,
            metadata=ElementMetadata(**element_metadata.model_dump(), sheet_name=sheet.title, raw_table=grid),
        )

    def _get_cell_value(self, cell: Cell | MergedCell) -> Any:
        """The value of a cell of a fully loaded sheet; a cell covered by a merged range shows its
        range's top-left value."""
        if not isinstance(cell, MergedCell):
            return cell.value
        coordinate = self._get_parent_of_merged_cell(cell)
        return None if coordinate is None else cell.parent[coordinate].value

    def _get_parent_of_merged_cell(self, cell: MergedCell) -> str | None:
        for merged_range in cell.parent.merged_cells.ranges:
            if cell.coordinate in merged_range:
                return merged_range.start_cell.coordinate
        return None


def _check_sheet_format(head: bytes, source: str, sheet_name: str) -> None:
    """A sheet part in another vocabulary parses to no cell at all; refuse it rather than load it empty."""
    if _SPREADSHEET_NAMESPACE not in head:
        raise UnreadableWorkbookError(
            f"The sheet {sheet_name!r} of {source!r} is not written in the Office Open XML spreadsheet "
            "format (transitional or strict), so its cells cannot be read. Save the workbook again as an "
            ".xlsx workbook.",
            component=OpenpyxlLoader.__name__,
        )


def _check_sheet_parts(source: str, reader: ExcelReader) -> None:
    """openpyxl skips a listed sheet whose part is missing, which would lose the sheet unnoticed."""
    for sheet, relationship in reader.parser.find_sheets():
        if relationship.target not in reader.valid_files:
            raise UnreadableWorkbookError(
                f"The workbook {source!r} lists the sheet {sheet.name!r}, but its part "
                f"{relationship.target!r} is missing from the file. Save the workbook again with a "
                "spreadsheet program, or remove the sheet.",
                component=OpenpyxlLoader.__name__,
            )
    if not reader.wb.sheetnames:
        raise UnreadableWorkbookError(
            f"The workbook {source!r} lists no sheet that can be read; it may be damaged or of a format "
            "other than Office Open XML. Save it again as an .xlsx workbook.",
            component=OpenpyxlLoader.__name__,
        )


def _sheet_grid(sheet: ReadOnlyWorksheet, source: str) -> _Grid:
    """The sheet's cells as text, from row 1 and column 1 to the last row and column that hold
    something; each position of a merged range shows its range's top-left text.

    The sheet is read sparsely: only cells that hold a value take memory, and the table's size is
    checked against the budget before its slots are made.
    """
    budget = _Budget(source, sheet.title)
    rows: dict[int, list[str]] = {}
    with sheet._get_source() as part:
        _check_sheet_format(part.read(_SHEET_HEAD_SIZE), source, sheet.title)
        part.seek(0)
        parser = WorkSheetParser(
            part,
            sheet._shared_strings,
            data_only=True,
            epoch=sheet.parent.epoch,
            date_formats=sheet.parent._date_formats,
            timedelta_formats=sheet.parent._timedelta_formats,
        )
        for _, cells in parser.parse():
            for cell in cells:
                if cell["value"] is not None and (text := _cell_text(cell["value"])):
                    budget.reach(cell["row"], cell["column"])
                    _put(rows.setdefault(cell["row"], []), cell["column"], text)
    merges = _merged_ranges(parser, rows, budget)
    grid = _dense_grid(rows, budget)
    _fill_merges(grid, merges, budget)
    return _trim_trailing_empty(grid)


class _Budget:
    """The extent of a sheet's table, refused as soon as it passes the cell budget."""

    def __init__(self, source: str, sheet_name: str) -> None:
        self.source = source
        self.sheet_name = sheet_name
        self.height = 0
        self.width = 0

    def reach(self, row: int, column: int) -> None:
        if row > self.height or column > self.width:
            self.height = max(self.height, row)
            self.width = max(self.width, column)
            self.check(self.height * self.width, f"a table of {self.height} rows by {self.width} columns")

    def check(self, cells: int, what: str) -> None:
        if cells > MAX_SHEET_TABLE_CELLS:
            raise TableTooLargeError(
                f"The sheet {self.sheet_name!r} of {self.source!r} makes {what}, {cells} cells, above the limit "
                f"of {MAX_SHEET_TABLE_CELLS} cells per sheet. Remove far-away cells or merged ranges, or split "
                "the sheet.",
                component=OpenpyxlLoader.__name__,
            )


def _put(row: list[str], column: int, text: str) -> None:
    """Set the text of a 1-based column of a row that grows as far as its cells reach."""
    if len(row) < column:
        row.extend([""] * (column - len(row)))
    row[column - 1] = text


def _merged_ranges(parser: WorkSheetParser, rows: dict[int, list[str]], budget: _Budget) -> list[tuple[CellRange, str]]:
    """The sheet's merged ranges in the order openpyxl stores them, each with the text it shows.

    A range's top-left cell that another range covers is itself covered: it shows nothing, and so
    does its range, as in openpyxl's fully loaded sheets.
    """
    if not parser.merged_cells:
        return []
    # openpyxl keeps the ranges as a set; its order decides which of overlapping ranges wins.
    ranges = list(MultiCellRange([CellRange(merge.ref) for merge in parser.merged_cells.mergeCell]).ranges)
    starts = sorted((merged.min_row, merged.min_col) for merged in ranges)
    covered = {start for merged in ranges for start in _starts_covered_by(merged, starts)}
    shown = []
    for merged in ranges:
        start = (merged.min_row, merged.min_col)
        row = rows.get(start[0], [])
        text = "" if start in covered or len(row) < start[1] else row[start[1] - 1]
        if text:
            budget.reach(merged.max_row, merged.max_col)
        shown.append((merged, text))
    return shown


def _starts_covered_by(merged: CellRange, starts: list[tuple[int, int]]) -> list[tuple[int, int]]:
    """The top-left cells of ranges that lie inside `merged` without being its own top-left cell."""
    first = bisect.bisect_left(starts, (merged.min_row, merged.min_col))
    last = bisect.bisect_right(starts, (merged.max_row, merged.max_col))
    own = (merged.min_row, merged.min_col)
    return [start for start in starts[first:last] if merged.min_col <= start[1] <= merged.max_col and start != own]


def _dense_grid(rows: dict[int, list[str]], budget: _Budget) -> _Grid:
    """The rows read, padded to the table's extent, with empty rows where the sheet has none."""
    width = budget.width
    grid = []
    for row_number in range(1, budget.height + 1):
        row = rows.pop(row_number, None)
        if row is None:
            grid.append([""] * width)
        else:
            row.extend([""] * (width - len(row)))
            grid.append(row)
    return grid


def _fill_merges(grid: _Grid, merges: list[tuple[CellRange, str]], budget: _Budget) -> None:
    """Write each range's text over its positions; the first range in stored order is written last,
    so that it wins where ranges overlap."""
    height, width = budget.height, budget.width
    clipped = [
        (merged.min_row - 1, min(merged.max_row, height), merged.min_col - 1, min(merged.max_col, width), text)
        for merged, text in merges
        if merged.min_row <= height and merged.min_col <= width
    ]
    budget.check(sum((bottom - top) * (right - left) for top, bottom, left, right, _ in clipped), "merged ranges covering")
    for top, bottom, left, right, text in reversed(clipped):
        filled = [text] * (right - left)
        for row in grid[top:bottom]:
            row[left:right] = filled


def _trim_trailing_empty(grid: _Grid) -> _Grid:
    """Drop the empty rows and columns after the last cell that shows something; a merged range
    whose top-left cell is covered can empty the cells that set the extent."""
    while grid and not any(grid[-1]):
        grid.pop()
    width = len(grid[0]) if grid else 0
    while width and not any(row[width - 1] for row in grid):
        width -= 1
    if grid and width < len(grid[0]):
        grid = [row[:width] for row in grid]
    return grid


def _cell_text(value: Any) -> str:
    return "" if value is None else str(value)
