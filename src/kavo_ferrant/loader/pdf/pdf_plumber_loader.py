"""Tables drawn with ruling lines, found by pdfplumber."""

from __future__ import annotations

import math
import os
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pdfplumber
from kavo_core.logging import LoggerManager
from pdfminer.layout import LTContainer, LTImage
from pdfplumber.page import Page
from pdfplumber.table import Table, TableSettings
from pdfplumber.utils import extract_text, obj_to_edges

from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.loader_utils import (
    create_base_element_metadata,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.loader.pdf.pdf_loader_utils import bbox_to_coordinates
from kavo_ferrant.loader.pdf.pdf_miner_layout import DOWNWARD, UPSIDE_DOWN, UPWARD, reading_turn
from kavo_ferrant.loader.pdf.pdf_miner_guard import PDFMinerGuardedLoader, check_pages_reached, page_read
from kavo_ferrant.loader.pdf.pdf_miner_utils import pdfminer_reading
from kavo_ferrant.loader.pdf.pdf_overprint import redrawn_glyphs
from kavo_ferrant.loader.pdf.table_element_utils import create_table_element, merge_table_elements
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata

_logger = LoggerManager().get_logger(__name__)

_TABLE_SETTINGS = {"vertical_strategy": "lines", "horizontal_strategy": "lines"}
# pdfplumber's default snap, join and intersection tolerance: edges this close make one border.
_EDGE_TOLERANCE = 3.0
# The rulings are looked up by the squares of a grid over the page: squares of at least this side, and at
# most this many along the page's longer side, so that an edge covers a bounded number of them.
_MIN_SQUARE = 16.0
_MAX_SQUARES = 1024

Box = tuple[float, float, float, float]


class PDFPlumberLoader(PDFMinerGuardedLoader):
    """One table element per ruled table, merged into `loaded_elements` when there are any.

    The file is read in a worker process within the limits of `PDFMinerGuardedLoader`.
    """

    # pdfminer's layout, then the table finder over it.
    _PDFMINER_PASSES = 2

    @validate_file_extension("PDF")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Load the ruled tables of the PDF at `source`; every keyword goes on to the merge."""
        tables = self._read_in_worker(source, kwargs.get("original_source"))
        return merge_table_elements(Element.from_list_dict(tables), loaded_elements, **kwargs)

    def _read(self, source: str, original_source: str | None) -> list[dict[str, Any]]:
        element_metadata = create_base_element_metadata(original_source or source, PDF)
        elements: list[Element] = []
        with pdfminer_reading(self, source), opened_file(source) as file, pdfplumber.open(file) as pdf:
            # The pages' messages name the file as the caller gave it, not by the descriptor it was read through.
            pdf.path = Path(source)
            check_pages_reached(source, len(pdf.pages), type(self).__name__)
            for page in pdf.pages:
                drop_picture_colour_spaces(page)
                elements.extend(self._extract_tables_from_page(page, element_metadata))
                page.close()
                page_read()
        return Element.to_list_dict(elements)

    @staticmethod
    def _reject_2d_rects(obj: dict[str, Any]) -> bool:
        # Filled boxes would give the line strategies false edges; rects thinner than a point
        # are ruling lines drawn as rectangles and stay.
        return not (obj["object_type"] == "rect" and obj["width"] >= 1 and obj["height"] >= 1)

    @staticmethod
    def _filter_table(
        raw_tables: list[list[list[str | None]]], tables: list[Table]
    ) -> tuple[list[list[list[str]]], list[Table]]:
        kept_tables: list[list[list[str]]] = []
        kept_objects: list[Table] = []
        for index, raw_table in enumerate(raw_tables):
            cleaned = trim_table_empty_cells(
                [["" if cell is None else cell.replace("\n", " ") for cell in row] for row in raw_table]
            )
            if cleaned:
                kept_tables.append(cleaned)
                kept_objects.append(tables[index])
        return kept_tables, kept_objects

    @staticmethod
    def _create_table_element(
        raw_table: list[list[str]], table: Table, element_metadata: ElementMetadata, page: Page
    ) -> Element:
        return create_table_element(
            raw_table,
            element_metadata,
            coordinates=bbox_to_coordinates(list(table.bbox)),
            layout_width=round(page.width),
            layout_height=round(page.height),
            page_number=page.page_number,
            raw_table=raw_table,
        )

    def _extract_tables_from_page(self, page: Page, element_metadata: ElementMetadata) -> list[Element]:
        # A rect that meets another ruling is a cell's edge (a stroked cell, a ruling line drawn as a bar);
        # one standing alone (a page frame, a picture's box, a shaded note) would make a table of itself.
        cell_edges = _cell_edge_rects(page)
        redrawn = _redrawn_chars(page)
        filtered_page = page.filter(
            lambda obj: (self._reject_2d_rects(obj) or id(obj) in cell_edges) and id(obj) not in redrawn
        )
        table_settings = dict(_TABLE_SETTINGS)
        tables = filtered_page.find_tables(table_settings)
        text_settings = TableSettings.resolve(table_settings).text_settings or {}
        if all(char["upright"] for char in filtered_page.chars):
            raw_tables = [table.extract(**text_settings) for table in tables]
        else:
            raw_tables = [_read_along(table, text_settings) for table in tables]
        raw_tables, tables = self._filter_table(raw_tables, tables)
        if not tables and len(cell_edges) < sum(not self._reject_2d_rects(rect) for rect in page.rects):
            _warn_of_dropped_tables(page, table_settings)
        return [
            self._create_table_element(raw_table, table, element_metadata, page)
            for raw_table, table in zip(raw_tables, tables)
        ]


def _redrawn_chars(page: Page) -> set[int]:
    """The ids of the page's characters that another drawing of theirs replaces (bold by overprinting), by the
    rule of the other PDF loaders (see `pdf_overprint`). pdfplumber's own `dedupe_chars` puts the characters
    it keeps back in order by looking each one up in the page's list, which costs their count squared: a
    dense page takes a quarter of a minute."""
    chars = page.chars
    redrawn = redrawn_glyphs(
        (char["text"], (char["fontname"], char["size"]), (char["x0"], char["top"], char["x1"], char["bottom"]))
        for char in chars
    )
    return {id(chars[index]) for index in redrawn}


def _read_along(table: Table, text_settings: dict[str, Any]) -> list[list[str | None]]:
    """The table's cells as pdfplumber's `Table.extract` reads them, each character laid out in a frame where
    it reads from left to right: pdfplumber reads text turned a quarter along the page's axes, so a cell
    printed upward reads backwards."""
    chars = table.page.chars
    rows: list[list[str | None]] = []
    for row in table.rows:
        row_chars = [char for char in chars if _centre_within(char, row.bbox)]
        cells: list[str | None] = []
        for cell in row.cells:
            if cell is None:
                cells.append(None)
                continue
            cell_chars = [_upright(char) for char in row_chars if _centre_within(char, cell)]
            cells.append(extract_text(cell_chars, **text_settings) if cell_chars else "")
        rows.append(cells)
    return rows


def _centre_within(char: dict[str, Any], box: Box) -> bool:
    # pdfplumber's own rule for a character of a cell.
    middle_x, middle_y = (char["x0"] + char["x1"]) / 2, (char["top"] + char["bottom"]) / 2
    x0, top, x1, bottom = box
    return x0 <= middle_x < x1 and top <= middle_y < bottom


def _upright(char: dict[str, Any]) -> dict[str, Any]:
    """A copy of the character placed in the frame where it reads from left to right, each next line below."""
    turn = reading_turn(char["matrix"])
    x0, top, x1, bottom = char["x0"], char["top"], char["x1"], char["bottom"]
    if turn == UPWARD:  # lines follow to the right
        x0, top, x1, bottom = -bottom, x0, -top, x1
    elif turn == DOWNWARD:  # lines follow to the left
        x0, top, x1, bottom = top, -x1, bottom, -x0
    elif turn == UPSIDE_DOWN:
        x0, top, x1, bottom = -x1, -bottom, -x0, -top
    return {**char, "x0": x0, "x1": x1, "top": top, "bottom": bottom, "doctop": top, "upright": True}


def drop_picture_colour_spaces(page: Page) -> None:
    """Leave out the colour spaces of the page's pictures, which finding tables never reads: pdfplumber
    resolves each one whole, and one that holds itself would recurse to Python's limit and cost the file."""
    pending: list[LTContainer[Any]] = [page.layout]
    while pending:
        for item in pending.pop():
            if isinstance(item, LTImage):
                item.colorspace = []
            elif isinstance(item, LTContainer):
                pending.append(item)


def _warn_of_dropped_tables(page: Page, table_settings: dict[str, Any]) -> None:
    """A warning where the rulings of a page that gave no table, rects standing alone among them, make a
    table of several cells: an empty result from it would pass for a page without tables."""
    ruled = [table for table in page.find_tables(table_settings) if len(table.cells) > 1]
    if ruled:
        _logger.warning(
            "%r: the rulings of page %s make %s table(s) that PDFPlumberLoader leaves out, since rectangles "
            "that meet no other ruling draw them; load the file with TextInjectPDFPlumberLoader to read them",
            str(page.pdf.path),
            page.page_number,
            len(ruled),
        )


def _cell_edge_rects(page: Page) -> set[int]:
    """The ids of the page's rects at least 1 x 1 point whose outline meets the edge of another ruling
    (rect, line or curve)."""
    # An outline drawn more than once (filled, then stroked) is one ruling, which meets no other by itself.
    outlines: dict[tuple[float, ...], list[dict[str, Any]]] = {}
    for ruling in [*page.rects, *page.lines, *page.curves]:
        outlines.setdefault(tuple(value // _EDGE_TOLERANCE for value in _edge_box(ruling)), []).append(ruling)
    drawn = list(outlines.values())
    side = max(_MIN_SQUARE, max(page.width, page.height) / _MAX_SQUARES)
    grid: dict[tuple[int, int], list[tuple[int, Box]]] = {}
    edges = [[_edge_box(edge) for edge in obj_to_edges(rulings[0])] for rulings in drawn]
    for index, boxes in enumerate(edges):
        for box in boxes:
            for square in _squares(box, side, page):
                grid.setdefault(square, []).append((index, box))
    found: set[int] = set()
    for index, rulings in enumerate(drawn):
        rects = [ruling for ruling in rulings if not PDFPlumberLoader._reject_2d_rects(ruling)]
        if rects and any(
            other != index and _meet(box, other_box)
            for box in edges[index]
            for square in _squares(box, side, page)
            for other, other_box in grid.get(square, ())
        ):
            found.update(id(rect) for rect in rects)
    return found


def _edge_box(obj: dict[str, Any]) -> Box:
    return obj["x0"], obj["top"], obj["x1"], obj["bottom"]


def _squares(box: Box, side: float, page: Page) -> Iterator[tuple[int, int]]:
    """The grid squares within the tolerance of `box`; those off the page are the border's."""
    x0, top, x1, bottom = box
    columns = math.ceil(page.width / side)
    rows = math.ceil(page.height / side)
    first_column, last_column = (_square(value, side, columns) for value in (x0 - _EDGE_TOLERANCE, x1 + _EDGE_TOLERANCE))
    first_row, last_row = (_square(value, side, rows) for value in (top - _EDGE_TOLERANCE, bottom + _EDGE_TOLERANCE))
    for column in range(first_column, last_column + 1):
        for row in range(first_row, last_row + 1):
            yield column, row


def _square(value: float, side: float, count: int) -> int:
    position = value / side
    if not position < count:  # past the page, or not a number
        return count
    if not position >= 0:
        return -1
    return math.floor(position)


def _meet(a: Box, b: Box) -> bool:
    return (
        a[0] - _EDGE_TOLERANCE <= b[2]
        and b[0] - _EDGE_TOLERANCE <= a[2]
        and a[1] - _EDGE_TOLERANCE <= b[3]
        and b[1] - _EDGE_TOLERANCE <= a[3]
    )

