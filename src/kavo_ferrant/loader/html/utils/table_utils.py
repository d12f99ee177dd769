"""The grid of one HTML table selector for the nested tree, and its pipe-table rendering."""

from __future__ import annotations

import functools
from collections.abc import Callable
from enum import Enum, auto
from typing import Any

from kavo_core.logging import LoggerManager
from parsel import Selector
from w3lib.html import remove_tags

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.utils import span_grid
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.utils.html_constants import HTMLTags, TableConstants

ROW_SELECTOR = ", ".join(
    f":scope > {section}tr:has({cell})"
    for section in ("tbody > ", "thead > ", "tfoot > ", "")
    for cell in (HTMLTags.TD, HTMLTags.TH)
)
_CELL_NAMES = (HTMLTags.TD, HTMLTags.TH)
_SECTIONS = (HTMLTags.TBODY, HTMLTags.THEAD, HTMLTags.TFOOT)
# Elements a browser starts on a line of their own, or that end one.
_LINE_BREAKING = frozenset(
    "address article aside blockquote br caption dd details div dl dt fieldset figcaption figure footer form h1 h2 "
    "h3 h4 h5 h6 header hr legend li main nav ol p pre section summary td th tr ul".split()
)
# Elements whose text no reader sees: it stands as a space between the words around it.
_UNSEEN = frozenset({"script", "style", "template", "noscript"})
_logger = LoggerManager().get_logger(__name__)


def _row_cells(row: Selector) -> list[Any]:
    """The cell elements standing directly in the row, read off the tree: a selector per cell costs more than it."""
    return [child for child in row.root if child.tag in _CELL_NAMES]


_NO_SPANS = (None, None)


def _span_attributes(cell: Any) -> tuple[Any, Any]:
    rowspan, colspan = cell.get("rowspan"), cell.get("colspan")
    return _NO_SPANS if rowspan is None and colspan is None else (rowspan, colspan)


def _text_alone(node: Any) -> str:
    # A cell of text alone: its one text node read off the tree, as the piece query would give it.
    return StringUtils.clean_text(remove_tags(node.text)) if node.text else ""


def cell_text(cell: Selector) -> str:
    if not len(cell.root):
        return _text_alone(cell.root)
    return StringUtils.clean_text(_node_text(cell.root))


class _Mark(Enum):
    """Where the pieces of a text cross a table's bounds: its start, its end, the start of one of its rows."""

    TABLE_START = auto()
    ROW_START = auto()
    TABLE_END = auto()


def _node_text(node: Any) -> str:
    """The text of a node as a reader sees it: its white space kept, a space where an element breaks the line or
    holds what no reader sees (scripts, styles, templates), and a table standing in it as the line of its words.

    One pass over the subtree with a stack of its own, whatever its depth; the pieces are joined once at the end,
    so a text is never copied into the text of each table around it."""
    pieces: list[str | _Mark] = []
    limit = parser_depth()
    pending: list[tuple[Any, int]] = [(node, sum(1 for _ in node.iterancestors()))]
    while pending:
        item, depth = pending.pop()
        if isinstance(item, (str, _Mark)):
            pieces.append(item)
            continue
        if limit is not None and depth >= limit:
            raise HtmlLoadException(
                f"the page nests deeper than the {limit} levels the HTML parser reads, which drops what lies deeper"
            )
        in_table = item.tag == HTMLTags.TABLE
        pending.extend(
            (part, depth + (_levels_below(part, item) if in_table and not isinstance(part, (str, _Mark)) else 1))
            for part in reversed(_node_parts(item))
        )
    return _joined(pieces)


def _levels_below(element: Any, table: Any) -> int:
    """How far below `table` an element of its parts stands: a cell, a caption or a piece outside its cells, within
    its sections and rows."""
    levels, parent = 1, element.getparent()
    while parent is not table:
        levels, parent = levels + 1, parent.getparent()
    return levels


_DEPTH_PROBE = 10_000


@functools.cache
def parser_depth() -> int | None:
    """The most ancestors an element of a parsed page has: the HTML parser drops what stands deeper. None where
    it keeps a probe nested deeper than any page this library reads."""
    deepest = Selector(text="<div>" * _DEPTH_PROBE).xpath("//div")[-1].root
    ancestors = sum(1 for _ in deepest.iterancestors())
    return None if ancestors >= _DEPTH_PROBE else ancestors


def _node_parts(node: Any) -> list[Any]:
    """What a node reads as: texts, marks and the nodes in it to read in their place."""
    if not isinstance(node.tag, str):
        return []  # a comment or a processing instruction
    if node.tag in _UNSEEN:
        return [" "]
    if node.tag == HTMLTags.TABLE:
        return [" ", _Mark.TABLE_START, *_table_parts(node), _Mark.TABLE_END, " "]
    parts: list[Any] = [node.text or ""]
    for child in node:
        parts.append(child)
        parts.append(child.tail or "")
    return [" ", *parts, " "] if node.tag in _LINE_BREAKING else parts


def _table_parts(table: Any) -> list[Any]:
    """A table standing in a cell, as rows of its words: first what stands in it outside every cell (its caption,
    text between <table> and <tr>, a table in a row), then the rows the row selector picks: the table's own and
    those of its own sections, holding a cell; a table standing straight in the table gives a row of its own."""
    parts: list[Any] = [_Mark.ROW_START]
    parts += [piece for piece in pieces_outside_cells(table) if isinstance(piece, str) or not _stands_straight_in(piece, table)]
    for child in table:
        if child.tag == HTMLTags.TABLE:
            parts += [_Mark.ROW_START, child]
            continue
        for row in (child,) if child.tag == HTMLTags.TR else child if child.tag in _SECTIONS else ():
            if row.tag == HTMLTags.TR and _holds_a_cell(row):
                parts.append(_Mark.ROW_START)
                parts += [part for cell in row if cell.tag in _CELL_NAMES for part in (" ", cell, " ")]
    return parts


def _joined(pieces: list[str | _Mark]) -> str:
    """The pieces as one text, "; " between the rows of a table that hold words: a table's words as
    `inner_table_text` gives them once its cells are cleaned."""
    out: list[str] = []
    # Per open table: whether a word of it was written; the table whose row waits for its "; ".
    open_tables: list[bool] = []
    waiting: int | None = None
    for piece in pieces:
        if piece is _Mark.TABLE_START:
            open_tables.append(False)
        elif piece is _Mark.ROW_START:
            if open_tables[-1] and waiting is None:
                waiting = len(open_tables)
        elif piece is _Mark.TABLE_END:
            if waiting == len(open_tables):
                waiting = None  # the rows after the last words are blank
            held = open_tables.pop()
            if open_tables and held:
                open_tables[-1] = True
        elif piece.strip():
            if waiting is not None:
                _strip_end(out)
                out.append("; ")
                waiting = None
            if open_tables:
                open_tables[-1] = True
            out.append(piece)
        else:
            out.append(piece)
    return "".join(out)


def _strip_end(out: list[str]) -> None:
    while out and not out[-1].strip():
        out.pop()
    if out:
        out[-1] = out[-1].rstrip()


def _stands_straight_in(piece: Any, table: Any) -> bool:
    return piece.tag == HTMLTags.TABLE and piece.getparent() is table


def _holds_a_cell(row: Any) -> bool:
    return any(True for _ in row.iterdescendants(*_CELL_NAMES))


def pieces_outside_cells(table: Any) -> list[Any]:
    """What stands in a table, its sections and its rows outside every cell, in document order: texts as
    strings, elements as they are (a caption, a cell without a row, a table standing straight in it)."""
    pieces: list[Any] = []
    _outside_cells_of(table, pieces)
    return pieces


def _outside_cells_of(holder: Any, pieces: list[Any]) -> None:
    if holder.text:
        pieces.append(holder.text)
    for child in holder:
        if child.tag in _SECTIONS and holder.tag == HTMLTags.TABLE or child.tag == HTMLTags.TR and holder.tag != HTMLTags.TR:
            _outside_cells_of(child, pieces)
        elif isinstance(child.tag, str) and not (holder.tag == HTMLTags.TR and child.tag in _CELL_NAMES):
            pieces.append(child)
        if child.tail:
            pieces.append(child.tail)


def inner_table_text(rows: list[list[str]]) -> str:
    """A table standing in a cell as one line of its words: each cell once, a space between cells, "; " between rows."""
    return "; ".join(text for row in rows if (text := " ".join(cell.strip() for cell in row if cell.strip())))


def render_table_sections(
    table: dict[str, Any],
    print_row: Callable[[list[str], list[int] | None], str],
    print_table_separator: Callable[[list[int]], str],
) -> list[str]:
    """One pipe-table text per header section; footer rows end their section. Raises the widths to the labels."""
    widths = table[TableConstants.TABLE_META_KEY][TableConstants.MAX_CHAR_COUNT_PER_COLUMN]
    row_types = table[TableConstants.TABLE_META_KEY][TableConstants.TABLE_ROW_TYPE_KEY]
    content = table[TableConstants.TABLE_CONTENT_KEY]
    sections: list[str] = []
    footers: list[list[str]] = []
    section: list[str] = []
    for index, row_type in enumerate(row_types):
        if index == 0 and row_type != TableConstants.HEADER:
            header_row = [f"Data {column + 1}" for column in range(len(content[0]))]
            for column, label in enumerate(header_row):
                widths[column] = max(widths[column], len(label))
            section += [print_row(header_row, widths), print_table_separator(widths)]
        if index > 0 and row_type == TableConstants.HEADER and row_types[index - 1] != TableConstants.HEADER:
            section += [print_row(footer, widths) for footer in footers]
            footers = []
            sections.append("".join(section))
            section = []
        if index > 0 and row_type != TableConstants.HEADER and row_types[index - 1] == TableConstants.HEADER:
            section.append(print_table_separator(widths))
        if row_type == TableConstants.FOOTER:
            footers.append(content[index])
        else:
            section.append(print_row(content[index], widths))
    section += [print_row(footer, widths) for footer in footers]
    sections.append("".join(section))
    return sections


def format_row(row: list[str], col_size: list[int] | None = None) -> str:
    sizes = col_size or []
    cells = [f" {text.ljust(sizes[i]) if i < len(sizes) else text} " for i, text in enumerate(row)]
    return "|" + "|".join(cells) + "|\n"


def format_separator(row: list[int]) -> str:
    return "|" + "|".join("-" * (width + 2) for width in row) + "|\n"


class TableUtils:
    def __init__(self, table_selector: Selector) -> None:
        self.table_selector = table_selector
        self.colcount = 0
        self.rowspans: dict[int, int] = {}
        self._row_selectors: list[Selector] | None = None

    def get_table(self) -> dict[str, Any]:
        try:
            table = self.extract_table()
            row_types = self.extract_table_row_type()
            widths = self.extract_max_char_count(table)
        except ValueError as error:
            # A grid past its bounds (the engine's span checks); any other failure is the page's and propagates.
            _logger.warning("Error in get_table: %s", error)
            return {TableConstants.TABLE_META_KEY: {}, TableConstants.TABLE_CONTENT_KEY: []}
        return {
            TableConstants.TABLE_META_KEY: {
                TableConstants.TABLE_ROW_TYPE_KEY: row_types,
                TableConstants.MAX_CHAR_COUNT_PER_COLUMN: widths,
            },
            TableConstants.TABLE_CONTENT_KEY: table,
        }

    def _rows(self) -> list[Selector]:
        # The row query is the costliest step of a large table: it runs once per table.
        if self._row_selectors is None:
            self._row_selectors = list(self.table_selector.css(ROW_SELECTOR))
        return self._row_selectors

    def extract_table(self) -> list[list[str]]:
        self.colcount = 0
        return self._extract_content(self._create_table_array())

    def _create_table_array(self) -> list[list[str]]:
        # Cells are selected again row by row when filling: holding every cell's selector costs more than the page.
        spans = ([_span_attributes(cell) for cell in _row_cells(row)] for row in self._rows())
        self._grid = span_grid.build_span_grid(spans)
        self.colcount = self._grid.width
        return [[""] * self.colcount for _ in range(self._grid.row_count)]

    def update_col_count(self, row_cells: list[Selector], prev_rowspans: list[int]) -> None:
        colspans = [cell.attrib.get("colspan") for cell in row_cells]
        self.colcount = max(self.colcount, span_grid.row_width(colspans, len(prev_rowspans)))

    def _extract_content(self, table: list[list[str]]) -> list[list[str]]:
        self.rowspans = {}
        grid = self._grid
        table[:] = span_grid.grid_texts(grid, self._cell_texts())
        # The slot list is as long as the grid: it goes before the widths and row types are read.
        self._grid = None
        self.rowspans = dict(grid.rowspans)
        return table

    def _cell_texts(self) -> list[str]:
        texts: list[str] = []
        for row in self._rows():
            make = row.__class__
            for cell in _row_cells(row):
                texts.append(cell_text(make(root=cell, type=row.type)) if len(cell) else _text_alone(cell))
        return texts

    def _populate_table_cells(
        self, table: list[list[str]], value: str, row: int, col: int, rowspan: int, colspan: int
    ) -> None:
        span_grid.populate_cell(table, self.rowspans, value, row, col, rowspan, colspan)

    def extract_table_row_type(self) -> list[str]:
        return [self.get_row_type(row) for row in self._rows()]

    @staticmethod
    def get_row_type(row: Selector) -> str:
        # Names off the tree rather than markup: serialising the parent per row would be quadratic in the table's size.
        node = row.root
        parent = node.getparent()
        parent_name = parent.tag if parent is not None else None
        if parent_name == HTMLTags.THEAD:
            return TableConstants.HEADER
        if parent_name == HTMLTags.TFOOT:
            return TableConstants.FOOTER
        # A header row: no data cell anywhere below it, nested tables included.
        if next(node.iterdescendants(HTMLTags.TD), None) is None:
            return TableConstants.HEADER
        return TableConstants.BODY

    @staticmethod
    def extract_max_char_count(table: list[list[str]]) -> list[int]:
        widths: list[int] = []
        for row in table:
            for index, text in enumerate(row):
                if index >= len(widths):
                    widths.append(len(text))
                else:
                    widths[index] = max(widths[index], len(text))
        return widths

    @staticmethod
    def convert_to_texts(table: dict[str, Any]) -> list[str]:
        return render_table_sections(table, TableUtils.print_row, TableUtils.print_table_separator)

    @staticmethod
    def print_row(row: list[str], col_size: list[int] | None = None) -> str:
        return format_row(row, col_size)

    @staticmethod
    def print_table_separator(row: list[int]) -> str:
        return format_separator(row)
