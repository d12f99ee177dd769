"""XLSX and XLSM loading through openpyxl: one table element per sheet, merged blocks filled."""

from __future__ import annotations

from typing import Any

from openpyxl import load_workbook
from openpyxl.cell.cell import Cell, MergedCell
from openpyxl.chartsheet import Chartsheet
from openpyxl.worksheet.worksheet import Worksheet

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import (
    check_zip_package,
    create_base_element_metadata,
    markdown_table,
    validate_file_extension,
)
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import XLSX, ElementMetadata

XLSX_VARIANTS = ["xlsx", "xlsm"]

_MergedParents = dict[tuple[int, int], Cell]


class OpenpyxlLoader(BaseLoader):
    """Loads every sheet of a workbook as a table element, in workbook order."""

    @validate_file_extension(XLSX_VARIANTS)
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the workbook at `source`; `original_source` replaces it in the metadata."""
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, XLSX)
        check_zip_package(source)
        # Full mode: covered cells of merged ranges are distinct cells only there.
        workbook = load_workbook(filename=source, data_only=True)
        elements = []
        for number, name in enumerate(workbook.sheetnames, start=1):
            element = self._extract_table_element(workbook[name], element_metadata)
            element.metadata.page_number = number
            elements.append(element)
        return Element.to_list_dict(elements)

    def _extract_table_element(self, sheet: Worksheet | Chartsheet, element_metadata: ElementMetadata) -> Element:
        grid = []
        if isinstance(sheet, Worksheet):  # a chart sheet has no cells
            merged_parents = _merged_cell_parents(sheet)
            grid = [[_cell_text(self._get_cell_value(cell, merged_parents)) for cell in row] for row in sheet.iter_rows()]
        return Element(
            text=markdown_table(grid),
            structure=TABLE,
            metadata=ElementMetadata(**element_metadata.model_dump(), sheet_name=sheet.title, raw_table=grid),
        )

    def _get_cell_value(self, cell: Cell | MergedCell, merged_parents: _MergedParents | None = None) -> Any:
        """The cell's value; a cell covered by a merged range shows its range's top-left value.

        `merged_parents` is the sheet's map of covered cells; without it the ranges are searched.
        """
        if not isinstance(cell, MergedCell):
            return cell.value
        if merged_parents is not None:
            parent = merged_parents.get((cell.row, cell.column))
            return None if parent is None else parent.value
        coordinate = self._get_parent_of_merged_cell(cell)
        return None if coordinate is None else cell.parent[coordinate].value

    def _get_parent_of_merged_cell(self, cell: MergedCell) -> str | None:
        for merged_range in cell.parent.merged_cells.ranges:
            if cell.coordinate in merged_range:
                return merged_range.start_cell.coordinate
        return None


def _merged_cell_parents(sheet: Worksheet) -> _MergedParents:
    """Each (row, column) covered by a merged range, mapped to the range's top-left cell; the first
    range in stored order wins, as a search through the ranges finds it."""
    parents: _MergedParents = {}
    for merged_range in sheet.merged_cells.ranges:
        top_left = merged_range.start_cell
        for position in merged_range.cells:
            parents.setdefault(position, top_left)
    return parents


def _cell_text(value: Any) -> str:
    return "" if value is None else str(value)
