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
from typing import Any

import pandas as pd
import wcwidth
from tabulate import tabulate

_LINE_BREAK = "<br>"


def markdown_pipe_table(rows: Sequence[Sequence[Any]], headers: Sequence[Any] | None = None, index: bool = True) -> str:
    """`rows` as a Markdown pipe table.

    `headers` are the column labels (the column positions 0, 1, ... when none are given); with
    `index` each row is led by its position from 0. Short rows are padded with empty cells. A cell
    that is not text is written in its string form, None as the empty string.
    """
    body = [_cells(row) for row in rows]
    column_count = max(len(headers) if headers is not None else 0, max(map(len, body), default=0))
    labels = [str(n) for n in range(column_count)] if headers is None else [_label(header) for header in headers]
    if not body or not column_count:
        # Degenerate tables keep the exact text tabulate gives them.
        return tabulate(body, headers=labels, tablefmt="pipe", showindex=index) if body or labels else ""
    labels = [""] * (column_count - len(labels)) + labels
    for row in body:
        if len(row) < column_count:
            row.extend([""] * (column_count - len(row)))
    widths = [max(2 + _width(label), *map(_width, column)) for label, column in zip(labels, zip(*body))]
    lines = _header_lines(labels, widths, len(body) if index else None)
    lines.extend(_row_lines(body, widths, labels, index))
    return "\n".join(lines)


def frame_to_markdown(frame: pd.DataFrame, index: bool = True) -> str:
    """The frame as a house Markdown table: its column labels as the header, its cells as written."""
    return markdown_pipe_table(frame.to_numpy().tolist(), headers=list(frame.columns), index=index)


def _cells(row: Sequence[Any]) -> list[str]:
    """The row's cells as stripped, escaped text."""
    try:
        joined = "".join(row)  # type: ignore[arg-type]
    except TypeError:
        return [_cell_text(cell) for cell in row]
    if "|" in joined or "\n" in joined or "\r" in joined:
        return [_escaped(cell.strip()) for cell in row]
    return list(map(str.strip, row))


def _label(header: Any) -> str:
    """A column label keeps its white space, as tabulate writes it."""
    return _escaped("" if header is None else str(header))


def _cell_text(cell: Any) -> str:
    return _escaped(("" if cell is None else str(cell)).strip())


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


def _header_lines(labels: list[str], widths: list[int], row_count: int | None) -> list[str]:
    header = [_pad(label, width) for label, width in zip(labels, widths)]
    rule = [":" + "-" * (width + 1) for width in widths]
    if row_count is not None:
        index_width = max(2, len(str(row_count - 1)))
        header.insert(0, " " * index_width)
        rule.insert(0, "-" * (index_width + 1) + ":")
    return ["| " + " | ".join(header) + " |", "|" + "|".join(rule) + "|"]


def _row_lines(body: list[list[str]], widths: list[int], labels: list[str], index: bool) -> list[str]:
    if "".join(labels).isascii() and all(map(str.isascii, map("".join, body))):
        cells = [" | ".join(map(str.ljust, row, widths)) for row in body]
    else:
        cells = [" | ".join(map(_pad, row, widths)) for row in body]
    if not index:
        return ["| " + line + " |" for line in cells]
    index_width = max(2, len(str(len(body) - 1)))
    return [f"| {number:>{index_width}} | {line} |" for number, line in enumerate(cells)]


def _pad(text: str, width: int) -> str:
    return text.ljust(width - _width(text) + len(text))
