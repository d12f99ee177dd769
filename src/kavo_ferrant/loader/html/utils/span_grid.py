"""Span values of HTML table cells and the span grid both HTML loaders build through the engine."""

from __future__ import annotations

from array import array
from collections.abc import Iterable, Sequence
from dataclasses import dataclass
from typing import Any

from kavo_ferrant._native import tables as _engine

# A colspan above this counts as it (HTML's own limit).
MAX_COLSPAN = 1000
# A table whose grid would hold more slots fails as a bad span does.
MAX_GRID_SLOTS = 2_000_000

RawSpans = tuple[Any, Any]


def parse_span(value: Any, column: bool = True) -> int:
    """A span attribute as browsers read it: absent counts 1, else the leading digits of its text (blanks and a plus
    sign before them allowed), 1 when there are none or the value is negative, at most HTML's limit for its kind."""
    if value is None:
        return 1
    return _engine.span_attribute(str(value), column)


@dataclass
class SpanGrid:
    width: int
    row_count: int
    slots: array[int]  # row-major; the running index of the cell standing in each slot, or -1
    rowspans: dict[int, int]


def build_span_grid(rows: Iterable[Sequence[RawSpans]]) -> SpanGrid:
    """Sizes and fills a grid from each row's (rowspan, colspan) values; raises when it is over the slot budget."""
    converted = []
    # Most cells share a few span pairs: one tuple each keeps a large table's pairs small.
    shared: dict[RawSpans, tuple[int, int]] = {}
    for row in rows:
        spans = []
        for raw in row:
            pair = shared.get(raw)
            if pair is None:
                pair = shared[raw] = (parse_span(raw[0], column=False), parse_span(raw[1]))
            spans.append(pair)
        converted.append(spans)
    row_count = len(converted)
    width, slot_bytes, rowspans = _engine.build_span_grid(converted, MAX_COLSPAN, MAX_GRID_SLOTS)
    del converted
    # Eight bytes a slot instead of an int object each: the grid is as long as the table.
    slots = array("q")
    slots.frombytes(slot_bytes)
    del slot_bytes
    return SpanGrid(width, row_count, slots, dict(rowspans))


def grid_texts(grid: SpanGrid, texts: list[str]) -> list[list[str]]:
    """The grid of cell texts: ``texts`` holds one text per cell in document order."""
    lookup = [*texts, ""]  # an empty slot's index -1 reads the trailing ""
    width = grid.width
    slots = grid.slots
    return [[lookup[index] for index in slots[row * width : (row + 1) * width]] for row in range(grid.row_count)]


def row_width(colspans: Sequence[Any], carried: int) -> int:
    """Columns one row needs, its cells given by their colspan values, with ``carried`` open rowspans."""
    spans = [(1, parse_span(value)) for value in colspans]
    return _engine.span_row_width(spans, carried, MAX_COLSPAN)


def populate_cell(
    table: list[list[str]], rowspans: dict[int, int], value: str, row: int, col: int, rowspan: int, colspan: int
) -> None:
    """Writes ``value`` into the slots a cell covers inside ``table``, marking their columns as held."""
    width = len(table[0]) if table else 0
    for slot_row, slot_col in _engine.span_covered_slots(len(table), width, row, col, rowspan, colspan):
        table[slot_row][slot_col] = value
        rowspans[slot_col] = rowspan
