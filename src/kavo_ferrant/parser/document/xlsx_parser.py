"""Finishes the sheet tables of the XLSX loader."""

from __future__ import annotations

import re
from typing import Any

from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.table_utils import markdown_pipe_table

DEFAULT_SHEET_NAME_PATTERN = r"^Sheet\d+$"

_EMPTY_CELL = ""


def _is_empty_row(row: list[Any]) -> bool:
    return all(cell == _EMPTY_CELL for cell in row)


def _empty_run(cells: Any) -> int:
    """How many empty cells the row starts with."""
    run = 0
    for cell in cells:
        if cell != _EMPTY_CELL:
            break
        run += 1
    return run


def _outer_empty_columns(raw_table: list[list[Any]], cells_from_edge: Any) -> int:
    """How many columns at one edge are empty in every row.

    A row that is used up before a filled cell ends the count is a ragged table, refused as before.
    """
    runs = [_empty_run(cells_from_edge(row)) for row in raw_table]
    count = min(runs)
    for row, run in zip(raw_table, runs):
        if run > count:
            continue
        if run == count and sum(1 for _ in cells_from_edge(row)) == count:
            raise ValueError(f"the sheet table is ragged: a row of {len(row)} cells ends inside its empty edge")
        break
    return count


class XLSXParser(BaseParser):
    """Trims each sheet table, renders it as Markdown and captions it with a sheet name of its own."""

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts of the sheet tables that keep a row after trimming."""
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        elements = Element.from_list_dict(loaded_elements)
        for element in elements:
            element.metadata.raw_table = self._remove_empty_outer_cells(element.metadata.raw_table)
            element.text = markdown_pipe_table(element.metadata.raw_table)
            sheet_name = getattr(element.metadata, "sheet_name", None)
            if sheet_name and not re.match(DEFAULT_SHEET_NAME_PATTERN, sheet_name):
                element.text = sheet_name + "\n\n" + element.text
                element.metadata.upper_table_caption = sheet_name
        return Element.to_list_dict([element for element in elements if len(element.metadata.raw_table) > 0])

    def _remove_empty_outer_cells(self, raw_table: list[list[Any]]) -> list[list[Any]]:
        """Trim empty rows and columns around the table, in place; inner ones stay.

        Linear in the cells: a wide sheet with many empty leading columns must not cost a pass per column.
        """
        kept = [index for index, row in enumerate(raw_table) if not _is_empty_row(row)]
        if not kept:
            raw_table.clear()
            return raw_table
        del raw_table[kept[-1] + 1 :]
        del raw_table[: kept[0]]
        leading = _outer_empty_columns(raw_table, lambda row: row)
        trailing = _outer_empty_columns(raw_table, lambda row: reversed(row[leading:]))
        for index, row in enumerate(raw_table):
            raw_table[index] = row[leading : len(row) - trailing]
        return raw_table
