"""Steps that the cloud OCR and document-analysis loaders share: the raw-result cache round trip,
cell grids, pixel polygons and the placing of tables that cover no text."""

from __future__ import annotations

import logging
from collections.abc import Sequence
from typing import Any

from kavo_core.concurrency import syncify

from kavo_ferrant.loader.pdf.pdf_loader_utils import COORDINATES_LENGTH, calculate_object_intersection_over_box_area
from kavo_ferrant.model.element import Element

_BOX_CORNERS = 4


def retrieve_cached_result(cache: Any, key: str | None, source: str, logger: logging.Logger) -> Any:
    """The result stored under `key`, or None on a miss; a failing cache counts as a miss."""
    if cache is None:
        return None
    try:
        cached = syncify(cache.retrieve)(key)
        if cached is not None:
            logger.info(f"Cache hit for source: {source}")
        return cached
    except Exception as error:
        logger.warning(f"Failed to retrieve cache for source: {source} due to {error}")
        return None


def store_cached_result(cache: Any, key: str | None, result: Any, source: str, logger: logging.Logger) -> None:
    """Store the fresh result; a failing cache is only reported."""
    if cache is None:
        return
    try:
        syncify(cache.store)(key, result)
        logger.info(f"Cached raw result for source: {source}")
    except Exception as error:
        logger.warning(f"Failed to store cache for source: {source} due to {error}")


def place_cell(
    grids: tuple[list[list[Any]], ...],
    values: tuple[Any, ...],
    position: tuple[int, int, int, int],
    table_name: str,
    cell_number: int,
) -> None:
    """Write the cell's values into every grid position it spans; a later cell overwrites.

    A negative index would address the grid from its end, so it is refused; an index past the
    grid's end raises the list's IndexError. The cell goes by its number, made into text only
    for the error, so that a table's many cells build no names.
    """
    row_index, row_span, column_index, column_span = position
    if row_index < 0 or column_index < 0:
        raise ValueError(
            f"{table_name} has a cell with a negative position: cell {cell_number} starts at row {row_index}, "
            f"column {column_index}. Row and column indices count from 0."
        )
    for row in range(row_index, row_index + row_span):
        for column in range(column_index, column_index + column_span):
            for grid, value in zip(grids, values):
                grid[row][column] = value


def empty_grid(row_count: int, column_count: int, filler: Any) -> list[list[Any]]:
    return [[filler] * column_count for _ in range(row_count)]


def pixel_polygon_to_coordinates(polygon: Sequence[Sequence[float]]) -> list[int]:
    """[left, right, bottom, top] of a polygon of [x, y] points in any order, halves rounding to even."""
    if type(polygon) is list and len(polygon) == _BOX_CORNERS:
        # The usual four corners, compared in place as min() and max() compare: bulk answers hold
        # one polygon per region.
        a, b, c, d = polygon
        x0, x1, x2, x3 = a[0], b[0], c[0], d[0]
        y0, y1, y2, y3 = a[1], b[1], c[1], d[1]
        left = x1 if x1 < x0 else x0
        left = x2 if x2 < left else left
        left = x3 if x3 < left else left
        right = x1 if x1 > x0 else x0
        right = x2 if x2 > right else right
        right = x3 if x3 > right else right
        top = y1 if y1 < y0 else y0
        top = y2 if y2 < top else top
        top = y3 if y3 < top else top
        bottom = y1 if y1 > y0 else y0
        bottom = y2 if y2 > bottom else bottom
        bottom = y3 if y3 > bottom else bottom
        return [round(left), round(right), round(bottom), round(top)]
    xs = [point[0] for point in polygon]
    ys = [point[1] for point in polygon]
    return [round(min(xs)), round(max(xs)), round(max(ys)), round(min(ys))]


def keep_uncovered_tables(
    merged: list[Element], tables: list[Element], texts: list[Element]
) -> list[Element]:
    """Put back the tables that the merge by coordinates left out although they touch no text.

    Such a table would otherwise vanish from the output with its content. It goes onto its page,
    before the first element whose top lies below its own top, else after the page's last element.
    Tables that overlap text, or have no position, stay out.
    """
    placed = {id(element) for element in merged}
    result = merged
    for table in tables:
        if id(table) in placed:
            continue
        position = _page_box(table)
        if position is None or _overlaps_text(position, texts):
            continue
        result.insert(_insertion_index(result, position), table)
    return result


def _page_box(element: Element) -> tuple[Any, Sequence[float]] | None:
    extra = element.metadata.__pydantic_extra__ or {}
    page, coordinates = extra.get("page_number"), extra.get("coordinates")
    if page is None or not coordinates or len(coordinates) != COORDINATES_LENGTH:
        return None
    return page, coordinates


def _overlaps_text(position: tuple[Any, Sequence[float]], texts: list[Element]) -> bool:
    page, box = position
    for text in texts:
        text_position = _page_box(text)
        if text_position is not None and text_position[0] == page:
            if calculate_object_intersection_over_box_area(text_position[1], box) > 0:
                return True
    return False


def _insertion_index(elements: list[Element], position: tuple[Any, Sequence[float]]) -> int:
    page, box = position
    after_page = None
    for index, element in enumerate(elements):
        element_position = _page_box(element)
        if element_position is None:
            continue
        element_page, element_box = element_position
        if element_page == page:
            if element_box[3] > box[3]:
                return index
            after_page = index + 1
        elif after_page is None and _page_after(element_page, page):
            return index
    return len(elements) if after_page is None else after_page


def _page_after(element_page: Any, page: Any) -> bool:
    try:
        return element_page > page
    except TypeError:
        return False
