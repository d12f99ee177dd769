"""The house Markdown rendering of tables, shared by the loaders, parsers and chunkers.

Every table is written in one layout, that of pandas' `DataFrame.to_markdown()` (tabulate's pipe
format): a header line of column labels, an alignment line, one line per row, and by default a
leading column of row positions, right-aligned. Cells stand as they are written: "007" and "1.50"
keep their digits, and every cell is left-aligned. Surrounding white space is stripped, a `|`
inside a cell is escaped as `\\|` and a line break inside a cell is written `<br>`, so that each
row stays on one line.
"""

from __future__ import annotations

from collections.abc import Sequence
from itertools import repeat
from operator import is_, itemgetter
from typing import TYPE_CHECKING, Any

import wcwidth
from tabulate import tabulate

from kavo_ferrant.utils.gc_utils import paused_cyclic_gc

if TYPE_CHECKING:
    import pandas as pd

_LINE_BREAK = "<br>"
# Characters of a column above which its cells are measured without joining them into one text.
_LONG_COLUMN_SIZE = 1 << 24


class TableTextTooLongError(ValueError):
    """A table whose Markdown text would pass the length its caller allows; nothing was written."""

    def __init__(self, length: int, limit: int) -> None:
        super().__init__(f"The table would be written as {length} characters, above the limit of {limit}.")
        self.length = length
        self.limit = limit


@paused_cyclic_gc()
def markdown_pipe_table(
    rows: Sequence[Sequence[Any]],
    headers: Sequence[Any] | None = None,
    index: bool = True,
    max_characters: int | None = None,
) -> str:
    """`rows` as a Markdown pipe table.

    `headers` are the column labels (the column positions 0, 1, ... when none are given); with
    `index` each row is led by its position from 0. Short rows are padded with empty cells. A cell
    that is not text is written in its string form, None as the empty string. With
    `max_characters`, a table whose text would be longer raises `TableTextTooLongError` before
    its text is built.
    """
    row_lengths = set(map(len, rows))
    column_count = max(len(headers) if headers is not None else 0, max(row_lengths, default=0))
    labels = [str(n) for n in range(column_count)] if headers is None else [_label(header) for header in headers]
    if not rows or not column_count:
        # Degenerate tables keep the exact text tabulate gives them.
        body = [_cells(row) for row in rows]
        return tabulate(body, headers=labels, tablefmt="pipe", showindex=index) if body or labels else ""
    labels = [""] * (column_count - len(labels)) + labels
    if row_lengths != {column_count}:
        rows = [[*row, *[""] * (column_count - len(row))] for row in rows]
    # Column by column: the checks and conversions run in bulk over each column's cells.
    columns, ascii_columns, cell_widths, narrowings = zip(*(_column_cells(rows, n) for n in range(column_count)))
    widths = [max(2 + _width(label), width) for label, width in zip(labels, cell_widths)]
    index_width = max(2, len(str(len(rows) - 1)))
    if max_characters is not None:
        length = _text_length(len(rows), labels, widths, sum(narrowings), index_width if index else None)
        if length > max_characters:
            raise TableTextTooLongError(length, max_characters)
    # A column whose cells stand as they are is read from the rows rather than held twice.
    shown = rows if columns.count(None) == column_count else zip(
        *(map(itemgetter(n), rows) if column is None else column for n, column in enumerate(columns))
    )
    pad = str.ljust if all(ascii_columns) else _pad
    head = "| " + " | ".join(map(_pad, labels, widths)) + " |"
    if index:
        rule = "|" + "-" * (index_width + 1) + ":|" + "|".join(":" + "-" * (width + 1) for width in widths) + "|"
        head = "| " + " " * index_width + " " + head
        lines = (
            f"| {str(number).rjust(index_width)} | {' | '.join(map(pad, row, widths))} |"
            for number, row in enumerate(shown)
        )
    else:
        rule = "|" + "|".join(":" + "-" * (width + 1) for width in widths) + "|"
        lines = (f"| {' | '.join(map(pad, row, widths))} |" for row in shown)
    return "\n".join([head, rule, *lines])


def frame_to_markdown(frame: pd.DataFrame, index: bool = True) -> str:
    """The frame as a house Markdown table: its column labels as the header, its cells as written."""
    return markdown_pipe_table(frame.to_numpy().tolist(), headers=list(frame.columns), index=index)


def _column_cells(rows: Sequence[Sequence[Any]], n: int) -> tuple[list[str] | None, bool, int, int]:
    """Column `n`'s cells as stripped, escaped text, or None when every cell already stands so;
    whether all of it is ASCII; the width of its widest cell; and how many characters fewer than
    terminal columns its cells take (wide characters take two columns)."""
    written = list(map(itemgetter(n), rows))
    column = written
    if not all(map(isinstance, column, repeat(str))):
        column = ["" if cell is None else str(cell) for cell in column]
    if sum(map(len, column)) > _LONG_COLUMN_SIZE:
        return _long_column_cells(column, written)
    joined = "".join(column)
    if "|" in joined or "\n" in joined or "\r" in joined:
        cells = [_escaped(cell.strip()) for cell in column]
    else:
        cells = list(map(str.strip, column))
    ascii_only = joined.isascii()
    return _measured(cells, written, ascii_only)


def _long_column_cells(column: list[str], written: list[Any]) -> tuple[list[str] | None, bool, int, int]:
    """`_column_cells` for a column too long to join: one long text merged over many slots, or
    shared by many cells, is stripped and escaped once rather than copied for each slot."""
    distinct = dict.fromkeys(column)
    shown = dict(zip(distinct, map(_escaped, map(str.strip, distinct))))
    cells = list(map(shown.__getitem__, column))
    return _measured(cells, written, all(map(str.isascii, distinct)))


def _measured(cells: list[str], written: list[Any], ascii_only: bool) -> tuple[list[str] | None, bool, int, int]:
    if ascii_only:
        width, narrowing = max(map(len, cells)), 0
    else:
        cell_widths = list(map(_width, cells))
        width, narrowing = max(cell_widths), sum(cell_widths) - sum(map(len, cells))
    # Stripping and escaping give back the very string when they change nothing.
    return (None if all(map(is_, cells, written)) else cells), ascii_only, width, narrowing


def _text_length(row_count: int, labels: list[str], widths: list[int], narrowing: int, index_width: int | None) -> int:
    """The length of the table's text: every line is as many terminal columns long, the header
    line, the rule and one line per row, joined by line breaks."""
    line = sum(widths) + 3 * len(widths) + 1 + (0 if index_width is None else index_width + 3)
    label_narrowing = sum(map(_width, labels)) - sum(map(len, labels))
    return (row_count + 2) * line + row_count + 1 - narrowing - label_narrowing


def _cells(row: Sequence[Any]) -> list[str]:
    return [_escaped(("" if cell is None else str(cell)).strip()) for cell in row]


def _label(header: Any) -> str:
    """A column label keeps its white space, as tabulate writes it."""
    return _escaped("" if header is None else str(header))


def _escaped(text: str) -> str:
    if "|" in text:
        text = text.replace("|", "\\|")
    if "\n" in text or "\r" in text:
        text = text.replace("\r\n", _LINE_BREAK).replace("\r", _LINE_BREAK).replace("\n", _LINE_BREAK)
    return text


def _width(text: str) -> int:
    """Columns the text takes on a terminal: wide characters count twice."""
    if text.isascii():
        return len(text)
    width = wcwidth.wcswidth(text)
    return width if width >= 0 else len(text)


def _pad(text: str, width: int) -> str:
    return text.ljust(width - _width(text) + len(text))
