"""XLSX and XLSM loading through openpyxl: one table element per sheet, merged blocks filled."""

from __future__ import annotations

import os
import re
import warnings
import posixpath
import zipfile
import zlib
from collections.abc import Callable
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager
from lxml import etree
from openpyxl import load_workbook
from openpyxl.cell.cell import Cell, MergedCell
from openpyxl.chartsheet import Chartsheet
from openpyxl.packaging.core import DocumentProperties
from openpyxl.packaging.custom import CustomPropertyList
from openpyxl.styles.stylesheet import apply_stylesheet
from openpyxl.workbook import Workbook
from openpyxl.worksheet.cell_range import CellRange

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import PackageTooLargeError, UnreadableWorkbookError
from kavo_ferrant.loader.loader_utils import (
    MAX_TABLE_CELLS,
    TableBudget,
    bounded_markdown_table,
    check_table_cells,
    create_base_element_metadata,
    file_size_or_zero,
    table_budget,
    validate_file_extension,
)
from kavo_ferrant.loader.office_package import (
    PackageView,
    count_part_tags,
    main_part_name,
    open_package,
    package_limits,
    read_transitionally,
    reader_failures_as,
    repair_package,
)
from kavo_ferrant.loader.xlsx import openpyxl_internals
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import XLSX, ElementMetadata

XLSX_VARIANTS = ["xlsx", "xlsm"]

logger = LoggerManager().get_logger(__name__)

# Cells of all sheets, formatted empty ones included, and cell formats of the stylesheet: the
# defaults of `max_workbook_cells` and `max_cell_formats`. The reader spends time on every cell
# and an object on every format; a spreadsheet program keeps at most 65,490 formats.
MAX_WORKBOOK_CELLS = 5_000_000
MAX_CELL_FORMATS = 100_000
# Parts read as a stream, whose elements build no tree: the sheets and the shared strings.
_STREAMED_PART = re.compile(r"xl/(worksheets/[^/]+|sharedStrings)\.xml", re.IGNORECASE)
_SHEET_PART = re.compile(r"xl/worksheets/[^/]+\.xml", re.IGNORECASE)
_STYLES_PART = "xl/styles.xml"
_CELL_TAG = re.compile(rb"<(?:[A-Za-z_][\w.-]*:)?c[\s/>]")
_CELL_FORMAT_TAG = re.compile(rb"<(?:[A-Za-z_][\w.-]*:)?xf[\s/>]")

_SPREADSHEET_NAMESPACE = b"http://schemas.openxmlformats.org/spreadsheetml/2006/main"
# The root element, which declares the namespaces, stands at the start of a sheet part.
_SHEET_HEAD_SIZE = 1 << 16

_Grid = list[list[str]]


class OpenpyxlLoader(BaseLoader):
    """Loads every sheet of a workbook as a table element, in workbook order."""

    file_error = UnreadableWorkbookError

    @validate_file_extension(XLSX_VARIANTS)
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the workbook at `source`; `original_source` replaces it in the metadata.

        `max_table_cells` and `max_table_characters` bound each sheet's table as it is written:
        its slots (rows times columns up to its last cell or merged block that shows something)
        and the characters of its Markdown text; without them the bounds grow with the file's
        size (see `table_budget`). `max_workbook_cells` and `max_cell_formats`
        bound the cells and formats read, `max_package_xml_size` and `max_package_elements` the
        package's XML (see `check_package`).
        """
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, XLSX)
        limits = table_budget(kwargs, file_size_or_zero(source))
        with open_package(source, package_limits(kwargs), streamed=_STREAMED_PART.fullmatch, component=type(self).__name__) as package:
            _check_workbook_parts(
                package, kwargs.get("max_workbook_cells", MAX_WORKBOOK_CELLS), kwargs.get("max_cell_formats", MAX_CELL_FORMATS)
            )
            with reader_failures_as(UnreadableWorkbookError, source, type(self).__name__, (Exception,)):
                elements = self._load_sheets(package, source, element_metadata, limits)
        return Element.to_list_dict(elements)

    def _load_sheets(
        self, package: PackageView | str, source: str, element_metadata: ElementMetadata, limits: TableBudget
    ) -> list[Element]:
        openpyxl_internals.require(type(self).__name__)
        if not isinstance(package, str):
            # openpyxl knows only the transitional namespaces and would read a Strict workbook as empty.
            read_transitionally(package)
            # Before the repair drops the references to missing parts, a sheet's among them.
            _check_sheet_parts(package, source)
            repair_package(package, logger, skip_missing=True)
            _prepare_workbook(package, source)
        # Cell values need no links to other workbooks, and a link part may lack its own parts.
        workbook = load_workbook(package if isinstance(package, str) else package.for_reader(), read_only=True, data_only=True, keep_links=False)
        try:
            if not workbook.sheetnames:
                raise UnreadableWorkbookError(
                    f"The workbook {source!r} lists no sheet that can be read; it may be damaged or of a format "
                    "other than Office Open XML. Save it again as an .xlsx workbook.",
                    component=OpenpyxlLoader.__name__,
                )
            elements = []
            for number, name in enumerate(workbook.sheetnames, start=1):
                element = self._extract_table_element(workbook[name], element_metadata, source, limits)
                element.metadata.page_number = number
                elements.append(element)
        finally:
            workbook.close()
        return elements

    def _extract_table_element(
        self,
        sheet: Any,
        element_metadata: ElementMetadata,
        source: str = "",
        limits: TableBudget | None = None,
    ) -> Element:
        limits = limits or TableBudget()
        if isinstance(sheet, Chartsheet):
            grid = []  # a chart sheet has no cells
        else:
            grid = _sheet_grid(sheet, source, limits.cells)
        text = bounded_markdown_table(grid, _sheet_named(sheet.title, source), limits.characters, OpenpyxlLoader.__name__)
        return Element(
            text=text,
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


# The states a sheet entry may have, by their names in any letter case; openpyxl refuses the whole
# workbook for another one ("show"), where a spreadsheet program shows the sheet.
_SHEET_STATES = {state.lower(): state for state in ("visible", "hidden", "veryHidden")}
_SHEET_ENTRY = f"{{{_SPREADSHEET_NAMESPACE.decode()}}}sheet"
_RELATIONSHIP_ID = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id"
_WORKBOOK_PARSER = etree.XMLParser(resolve_entities=False, no_network=True)


def _prepare_workbook(package: PackageView, source: str) -> None:
    """The workbook as openpyxl reads it whole: its parts without cell text that openpyxl cannot
    read left out (it reads the cells with its defaults for them), its sheet entries of an unknown
    state read as visible ones."""
    for part, read in _OPTIONAL_PARTS.items():
        if (found := package.resolve(part)) is not None:
            try:
                read(package.read(found))
            except Exception as error:
                logger.warning(
                    "Skipping the part %r of %r, which cannot be read (%s: %s); its cells are read without it.",
                    part, source, type(error).__name__, error,
                )
                package.drop(found)
    found = _workbook_root(package)
    if found is not None and _known_sheet_states(found[1]):
        package.replace(found[0], etree.tostring(found[1], xml_declaration=True, encoding="UTF-8", standalone=True))


def _workbook_root(package: PackageView) -> tuple[str, etree._Element] | None:
    """The name and the parsed tree of the workbook part; None where there is none that parses,
    which openpyxl reports in its own terms."""
    workbook_part = main_part_name(package)
    if workbook_part is None or workbook_part not in package:
        return None
    try:
        return workbook_part, etree.fromstring(package.read(workbook_part), _WORKBOOK_PARSER)
    except etree.XMLSyntaxError:
        return None


def _read_stylesheet(data: bytes) -> None:
    with warnings.catch_warnings():
        warnings.simplefilter("ignore")
        apply_stylesheet(_OnePart(data), Workbook())


class _OnePart:
    """An archive of one part, as openpyxl's stylesheet reader reads it."""

    def __init__(self, data: bytes) -> None:
        self._data = data

    def read(self, name: str) -> bytes:
        return self._data


_OPTIONAL_PARTS: dict[str, Callable[[bytes], Any]] = {
    "docProps/core.xml": lambda data: DocumentProperties.from_tree(etree.fromstring(data, _WORKBOOK_PARSER)),
    "docProps/custom.xml": lambda data: CustomPropertyList.from_tree(etree.fromstring(data, _WORKBOOK_PARSER)),
    _STYLES_PART: _read_stylesheet,
}


def _known_sheet_states(root: etree._Element) -> bool:
    """Give every sheet entry a state openpyxl knows; whether one changed."""
    changed = False
    for entry in root.iter(_SHEET_ENTRY):
        state = entry.get("state")
        if state is not None and state not in _SHEET_STATES.values():
            changed = True
            if state.lower() in _SHEET_STATES:
                entry.set("state", _SHEET_STATES[state.lower()])
            else:
                del entry.attrib["state"]
    return changed


def _check_workbook_parts(package: PackageView | str, max_cells: int, max_formats: int) -> None:
    """Refuse a workbook whose sheets hold more cells, or whose stylesheet more cell formats, than
    the reader should build, counted as the parts are unpacked."""
    if isinstance(package, str):
        return  # no readable ZIP: the reader reports the file in its own terms
    source, archive = package.filename, package.archive
    try:
        cells = 0
        for member in archive.infolist():
            if _SHEET_PART.fullmatch(member.filename):
                cells += count_part_tags(archive, member, _CELL_TAG)
                _check_part_count(source, member.filename, cells, max_cells, "cells in its sheets", "max_workbook_cells")
            elif member.filename.lower() == _STYLES_PART:
                formats = count_part_tags(archive, member, _CELL_FORMAT_TAG)
                _check_part_count(source, member.filename, formats, max_formats, "cell formats", "max_cell_formats")
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error):
        return  # the reader reports the file in its own terms


def _check_part_count(source: str, part: str, count: int, limit: int, what: str, setting: str) -> None:
    if count > limit:
        raise PackageTooLargeError(
            f"Refusing to read {source!r}: its parts up to {part!r} hold {count} {what}, above the limit of "
            f"{limit} ({setting}). Split the workbook, or check where it came from.",
            component=OpenpyxlLoader.__name__,
        )


def _sheet_named(title: str, source: str) -> str:
    return f"The sheet {title!r} of {source!r}"


def _check_sheet_format(head: bytes, source: str, sheet_name: str) -> None:
    """A sheet part in another vocabulary parses to no cell at all; refuse it rather than load it empty."""
    if _SPREADSHEET_NAMESPACE not in head:
        raise UnreadableWorkbookError(
            f"The sheet {sheet_name!r} of {source!r} is not written in the Office Open XML spreadsheet "
            "format (transitional or strict), so its cells cannot be read. Save the workbook again as an "
            ".xlsx workbook.",
            component=OpenpyxlLoader.__name__,
        )


def _check_sheet_parts(package: PackageView, source: str) -> None:
    """Refuse a workbook that lists a sheet whose part is missing, which openpyxl would skip unnoticed."""
    found = _workbook_root(package)
    if found is None:
        return
    workbook_part, root = found
    folder, base = posixpath.split(workbook_part)
    relationships_part = posixpath.join(folder, "_rels", base + ".rels")
    try:
        relationships = etree.fromstring(package.read(relationships_part), _WORKBOOK_PARSER)
    except (KeyError, etree.XMLSyntaxError):
        return  # openpyxl reports it
    targets = {relationship.get("Id"): relationship.get("Target") or "" for relationship in relationships}
    for entry in root.iter(_SHEET_ENTRY):
        target = targets.get(entry.get(_RELATIONSHIP_ID))
        part = None if target is None else posixpath.normpath(posixpath.join("/" + folder, target)).lstrip("/")
        if part is not None and part not in package:
            raise UnreadableWorkbookError(
                f"The workbook {source!r} lists the sheet {entry.get('name')!r}, but its part {part!r} is missing "
                "from the file. Save the workbook again with a spreadsheet program, or remove the sheet.",
                component=OpenpyxlLoader.__name__,
            )


def _sheet_grid(sheet: Any, source: str, max_cells: int = MAX_TABLE_CELLS) -> _Grid:
    """The sheet's cells as text, from row 1 and column 1 to the last row and column that hold
    something; each position of a merged range shows its range's top-left text.

    The sheet is read sparsely: only cells that hold a value take memory, and the table's size is
    checked against the budget before its slots are made.
    """
    component = OpenpyxlLoader.__name__
    budget = _Budget(_sheet_named(sheet.title, source), max_cells)
    rows: dict[int, list[str]] = {}
    with openpyxl_internals.sheet_part(sheet, component) as part:
        _check_sheet_format(part.read(_SHEET_HEAD_SIZE), source, sheet.title)
        part.seek(0)
        parser = openpyxl_internals.cell_parser(part, sheet, component)
        with warnings.catch_warnings():
            # openpyxl warns of a date-formatted number outside the dates; the cell keeps its number.
            warnings.filterwarnings("ignore", message=_OUT_OF_DATES_WARNING)
            for _, cells in parser.parse():
                for cell in cells:
                    if cell["value"] is not None and (text := _cell_text(cell["value"])):
                        budget.reach(cell["row"], cell["column"])
                        _put(rows.setdefault(cell["row"], []), cell["column"], text)
    merges = _merged_ranges(openpyxl_internals.merged_range_references(parser, component), rows, budget)
    grid = _dense_grid(rows, budget)
    _fill_merges(grid, merges, budget)
    return _trim_trailing_empty(grid)


_OUT_OF_DATES_WARNING = r"Cell \S* is marked as a date but the serial value"


class _Budget:
    """The extent of a sheet's table, refused as soon as it passes the cell budget."""

    def __init__(self, table: str, max_cells: int) -> None:
        self.table = table
        self.max_cells = max_cells
        self.height = 0
        self.width = 0

    def reach(self, row: int, column: int) -> None:
        if row > self.height or column > self.width:
            self.height = max(self.height, row)
            self.width = max(self.width, column)
            self.check(self.height * self.width, f"a table of {self.height} rows by {self.width} columns")

    def check(self, cells: int, what: str) -> None:
        check_table_cells(self.table, cells, what, self.max_cells, OpenpyxlLoader.__name__)


def _put(row: list[str], column: int, text: str) -> None:
    """Set the text of a 1-based column of a row that grows as far as its cells reach."""
    if len(row) < column:
        row.extend([""] * (column - len(row)))
    row[column - 1] = text


def _merged_ranges(references: list[str], rows: dict[int, list[str]], budget: _Budget) -> list[tuple[CellRange, str]]:
    """The sheet's merged ranges, each with its top-left cell's text, in the order they are
    written: the ranges that show nothing first (they empty the cells they cover), then the others
    by their top-left cell, row then column. Where ranges overlap, one whose top-left cell lies
    inside another is so written after it, and every range shows its own text.
    """
    shown = []
    for merged in dict.fromkeys(CellRange(reference) for reference in references):
        row = rows.get(merged.min_row, [])
        text = row[merged.min_col - 1] if len(row) >= merged.min_col else ""
        if text:
            budget.reach(merged.max_row, merged.max_col)
        shown.append((merged, text))
    return sorted(shown, key=lambda shown_range: (bool(shown_range[1]), shown_range[0].min_row, shown_range[0].min_col))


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
    """Write each range's text over its positions, in the order given."""
    height, width = budget.height, budget.width
    clipped = [
        (merged.min_row - 1, min(merged.max_row, height), merged.min_col - 1, min(merged.max_col, width), text)
        for merged, text in merges
        if merged.min_row <= height and merged.min_col <= width
    ]
    budget.check(sum((bottom - top) * (right - left) for top, bottom, left, right, _ in clipped), "merged ranges covering")
    for top, bottom, left, right, text in clipped:
        filled = [text] * (right - left)
        for row in grid[top:bottom]:
            row[left:right] = filled


def _trim_trailing_empty(grid: _Grid) -> _Grid:
    """Drop the empty rows and columns after the last cell that shows something; a merged range
    whose top-left cell is empty can empty the cells that set the extent."""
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
