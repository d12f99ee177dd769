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
# Spans beyond this reach past any grid that fits in memory, so they behave alike; keeps values in 64 bits.
_SPAN_BOUND = 1 << 40

RawSpans = tuple[Any, Any]


def parse_span(value: Any) -> int:
    """A span attribute: absent counts 1, else ``int()`` of the value (sign and surrounding blanks allowed)."""
    if value is None:
        return 1
    return max(-_SPAN_BOUND, min(int(value), _SPAN_BOUND))


@dataclass
class SpanGrid:
    width: int
    row_count: int
    slots: array[int]  # row-major; the running index of the cell standing in each slot, or -1
    rowspans: dict[int, int]
    stopped_at: int | None  # running index of the cell whose colspan stopped the fill
    fill_error: Exception | None  # that colspan's conversion error


def _row_spans(row: Sequence[RawSpans]) -> tuple[list[tuple[int, int | None]], Exception | None]:
    # Sizing reads every colspan but the last, then every rowspan; the last colspan is read while filling.
    last = len(row) - 1
    colspans = [parse_span(colspan) for _, colspan in row[:last]]
    rowspans = [parse_span(rowspan) for rowspan, _ in row]
    if last < 0:
        return [], None
    try:
        last_colspan: int | None = parse_span(row[last][1])
        error = None
    except (TypeError, ValueError) as caught:
        last_colspan, error = None, caught
    return list(zip(rowspans, [*colspans, last_colspan], strict=True)), error


def build_span_grid(rows: Iterable[Sequence[RawSpans]]) -> SpanGrid:
    """Sizes and fills a grid from each row's (rowspan, colspan) values; raises where sizing fails."""
    converted = []
    fill_error: Exception | None = None
    # Most cells share a few span pairs: one tuple each keeps a large table's pairs small.
    shared: dict[tuple[int, int | None], tuple[int, int | None]] = {}
    for row in rows:
        spans, error = _row_spans(row)
        converted.append([shared.setdefault(pair, pair) for pair in spans])
        fill_error = fill_error or error
    row_count = len(converted)
    width, slot_bytes, rowspans, stopped_at = _engine.build_span_grid(converted, MAX_COLSPAN, MAX_GRID_SLOTS)
    del converted
    # Eight bytes a slot instead of an int object each: the grid is as long as the table.
    slots = array("q")
    slots.frombytes(slot_bytes)
    del slot_bytes
    return SpanGrid(width, row_count, slots, dict(rowspans), stopped_at, fill_error if stopped_at is not None else None)


def grid_texts(grid: SpanGrid, texts: list[str]) -> list[list[str]]:
    """The grid of cell texts: ``texts`` holds one text per cell in document order."""
    lookup = [*texts, ""]  # an empty slot's index -1 reads the trailing ""
    width = grid.width
    slots = grid.slots
    return [[lookup[index] for index in slots[row * width : (row + 1) * width]] for row in range(grid.row_count)]


def row_width(colspans: Sequence[Any], carried: int) -> int:
    """Columns one row needs, its cells given by their colspan values, with ``carried`` open rowspans."""
    last = len(colspans) - 1
    spans = [(1, parse_span(value) if i < last else None) for i, value in enumerate(colspans)]
    return _engine.span_row_width(spans, carried, MAX_COLSPAN)


def populate_cell(
    table: list[list[str]], rowspans: dict[int, int], value: str, row: int, col: int, rowspan: int, colspan: int
) -> None:
    """Writes ``value`` into the slots a cell covers inside ``table``, marking their columns as held."""
    width = len(table[0]) if table else 0
    for slot_row, slot_col in _engine.span_covered_slots(len(table), width, row, col, rowspan, colspan):
        table[slot_row][slot_col] = value
        rowspans[slot_col] = rowspan
