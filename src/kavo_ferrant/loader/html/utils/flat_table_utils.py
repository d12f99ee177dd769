"""Text grids of the flat HTML loader's table rows, with spans filled and header rows merged."""

from __future__ import annotations

import copy
from typing import Any

from kavo_core.logging import LoggerManager

from kavo_ferrant.loader.html.utils import span_grid
from kavo_ferrant.model.element import Element
from kavo_ferrant.utils.html_constants import HTMLTags, ItemDataKeys, TableConstants

_logger = LoggerManager().get_logger(__name__)


def _metadata_value(element: Element, key: str, default: Any = None) -> Any:
    return getattr(element.metadata, key, default)


def _html_tags(element: Element) -> list[str]:
    return _metadata_value(element, ItemDataKeys.HTML_TAGS) or []


def _row_cells(row: Element) -> list[Element]:
    # A row without cells is a failure of the whole table, as an attribute error.
    return getattr(row.metadata, ItemDataKeys.ROW_ITEM)


def _spans(cell: Element) -> tuple[Any, Any]:
    return _metadata_value(cell, ItemDataKeys.ROWSPAN), _metadata_value(cell, ItemDataKeys.COLSPAN)


# A row may come as plain lists (``cell_texts``, ``cell_tags``, ``cell_spans``) instead of cell elements.
def _row_spans(row: Any) -> list[tuple[Any, Any]]:
    spans = getattr(row, "cell_spans", None)
    return spans if spans is not None else [_spans(cell) for cell in _row_cells(row)]


def row_texts(row: Any) -> list[str]:
    texts = getattr(row, "cell_texts", None)
    return texts if texts is not None else [cell.text for cell in _row_cells(row)]


def _row_cell_tags(row: Any) -> list[list[str]]:
    tags = getattr(row, "cell_tags", None)
    if tags is not None:
        return [[tag] for tag in tags]
    return [_html_tags(cell) for cell in _metadata_value(row, ItemDataKeys.ROW_ITEM) or []]


class FlatTableUtils:
    def __init__(self) -> None:
        self.colcount = 0
        self.rowspans: dict[int, int] = {}
        self._grid: span_grid.SpanGrid | None = None

    @staticmethod
    def filter_table(table_content: list[Element]) -> tuple[list[Element], list[Element]]:
        rows: list[Element] = []
        others: list[Element] = []
        for element in table_content:
            (rows if HTMLTags.TR in _html_tags(element) else others).append(element)
        return rows, others

    def generate_tables(self, content: list[Element]) -> list[list[list[str]]]:
        # The steps only read the rows, so the caller's elements stay as they are without a copy.
        if not content:
            _logger.debug("A table without rows gives no table")
            return []
        try:
            grid = self._extract_table(content)
            return self._parse_table_data(grid, self._extract_table_row_type(content))
        except Exception as error:
            _logger.warning("Error in generate_elements: %s", error)
            return []

    def _extract_table(self, table_content: list[Element]) -> list[list[str]]:
        self.colcount = 0
        self._size_table(table_content)
        return self._populate_table([], table_content)

    def _size_table(self, table_content: list[Element]) -> None:
        self._grid = span_grid.build_span_grid(_row_spans(row) for row in table_content)
        self.colcount = self._grid.width

    def _update_col_count(self, row_cells: list[Element], prev_rowspans: list[int]) -> None:
        colspans = [_metadata_value(cell, ItemDataKeys.COLSPAN) for cell in row_cells]
        self.colcount = max(self.colcount, span_grid.row_width(colspans, len(prev_rowspans)))

    def _populate_table(self, table: list[list[str]], table_content: list[Element]) -> list[list[str]]:
        grid = self._grid
        if grid is None or grid.row_count != len(table_content):
            grid = span_grid.build_span_grid(_row_spans(row) for row in table_content)
        texts = [text for row in table_content for text in row_texts(row)]
        table[:] = span_grid.grid_texts(grid, texts)
        # The slot list is as long as the grid: it goes before the table's text is rendered.
        self._grid = None
        self.rowspans = dict(grid.rowspans)
        return table

    def _populate_table_cell(
        self, table: list[list[str]], value: str, row: int, col: int, rowspan: int, colspan: int
    ) -> None:
        span_grid.populate_cell(table, self.rowspans, value, row, col, rowspan, colspan)

    @staticmethod
    def _extract_table_row_type(table_content: list[Element]) -> list[str]:
        return [_row_type(row) for row in table_content]

    @staticmethod
    def _parse_table_data(source_table: list[list[str]], table_row_types: list[str]) -> list[list[list[str]]]:
        if table_row_types[0] != TableConstants.HEADER:
            source_table.insert(0, [f"Data {i + 1}" for i in range(len(source_table[0]))])
            table_row_types.insert(0, TableConstants.HEADER)
        tables: list[list[list[str]]] = []
        header: list[str] | None = None
        body: list[list[str]] = []
        footer: list[list[str]] = []

        def append_table() -> None:
            nonlocal header, body, footer
            tables.append(([header] if header is not None else []) + body + footer)
            header, body, footer = None, [], []

        def append_header(row: list[str]) -> None:
            nonlocal header
            header = list(row) if header is None else [f"{a}\n{b}" for a, b in zip(header, row, strict=False)]

        for index, (row, row_type) in enumerate(zip(source_table, table_row_types, strict=True)):
            if row_type == TableConstants.HEADER:
                if index > 0 and table_row_types[index - 1] != TableConstants.HEADER:
                    append_table()
                append_header(row)
            # The source rows are this table's own: they move into the sections without a copy.
            elif row_type == TableConstants.FOOTER:
                footer.append(row)
            else:
                body.append(row)
        append_table()
        return tables

    @staticmethod
    def find_and_update_table_media(table_element: Element, elements: list[Element]) -> tuple[Element, list[Element]]:
        return add_table_media(copy.deepcopy(table_element), elements)


def add_table_media(table: Element, elements: list[Element]) -> tuple[Element, list[Element]]:
    """Adds to ``table`` the media of the elements whose text it shows; gives the table and those elements."""
    images: list[Element] = []
    for element in elements:
        if element.text.strip() not in table.text:
            continue
        if element not in images:
            images.append(element)
        media = _metadata_value(table, "media")
        if media is None:
            media = []
            table.metadata.media = media
        # An element without media adds none.
        for item in _metadata_value(element, "media") or []:
            if item not in media:
                media.append(item)
    return table, images


def _row_type(row: Element) -> str:
    tags = _html_tags(row)
    if HTMLTags.THEAD in tags:
        return TableConstants.HEADER
    if HTMLTags.TFOOT in tags:
        return TableConstants.FOOTER
    if all(HTMLTags.TH in tags for tags in _row_cell_tags(row)):
        return TableConstants.HEADER
    return TableConstants.BODY
