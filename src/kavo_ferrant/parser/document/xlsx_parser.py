"""Finishes the sheet tables of the XLSX loader."""

from __future__ import annotations

import re
from typing import Any

from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.table_utils import markdown_pipe_table

DEFAULT_SHEET_NAME_PATTERN = r"^Sheet\d+$"

_EMPTY_CELL = ""


def _is_empty_row(row: list[Any]) -> bool:
    return all(cell == _EMPTY_CELL for cell in row)


class XLSXParser(BaseParser):
    """Trims each sheet table, renders it as Markdown and captions it with a sheet name of its own."""

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return new element dicts of the sheet tables that keep a row after trimming."""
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
        """Trim empty rows and columns around the table, in place; inner ones stay."""
        while raw_table and _is_empty_row(raw_table[0]):
            raw_table.pop(0)
        while raw_table and _is_empty_row(raw_table[-1]):
            raw_table.pop()
        if not raw_table:
            return raw_table
        while all(row[0] == _EMPTY_CELL for row in raw_table):
            for row in raw_table:
                row.pop(0)
        while all(row[-1] == _EMPTY_CELL for row in raw_table):
            for row in raw_table:
                row.pop()
        return raw_table
