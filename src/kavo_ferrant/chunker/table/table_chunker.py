"""Chunker that renders one table element and cuts it into header-repeating pieces."""

from __future__ import annotations

import hashlib
from typing import Any

import pandas as pd
import yaml
from langchain_text_splitters import RecursiveCharacterTextSplitter

from kavo_ferrant.chunker.base_chunker import BaseChunker
from kavo_ferrant.chunker.utils import copy_metadata, create_base_chunk_metadata, stamp_chunk_chain
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.table_utils import markdown_pipe_table

MARKDOWN = "markdown"
CSV = "csv"
HTML = "html"
YAML = "yaml"

_SEPARATORS: dict[str, list[str]] = {
    HTML: ["<tr>"],
    MARKDOWN: ["\n"],
    CSV: ["\n"],
    YAML: ["\n- ", "\n  ", "\n", " ", ""],
}
_HTML_BODY_END = "</tbody>"

Rows = list[list[Any]]


def _unsupported_format(table_format: object) -> ValueError:
    return ValueError(f"Unsupported table format: {table_format}")


def _raw_rows(metadata: ElementMetadata) -> Rows:
    return getattr(metadata, "raw_table", [])


def _captions(metadata: ElementMetadata) -> tuple[str, str]:
    return getattr(metadata, "upper_table_caption", ""), getattr(metadata, "lower_table_caption", "")


def _label(cell: Any) -> Any:
    """A header cell as a column label: one that is no key (a list or a mapping of an element list read
    from JSON) by its text, as the Markdown rendering writes it."""
    try:
        hash(cell)
    except TypeError:
        return str(cell)
    return cell


def _frame(rows: Rows, is_header_exist: bool) -> pd.DataFrame:
    if is_header_exist:
        return pd.DataFrame(rows[1:], columns=list(map(_label, rows[0])))
    return pd.DataFrame(rows)


def _markdown(rows: Rows, is_header_exist: bool, index: bool = True) -> str:
    if is_header_exist:
        return markdown_pipe_table(rows[1:], headers=rows[0], index=index)
    return markdown_pipe_table(rows, index=index)


def _with_captions(upper: str, body: str, lower: str) -> str:
    return (upper + "\n\n" + body + "\n\n" + lower).strip()


def _unique_keys(header: list[Any]) -> list[Any]:
    """Repeated header cells get "_2", "_3", ... so no record value is lost."""
    keys: list[Any] = []
    taken: set[Any] = set()
    for cell in map(_label, header):
        key, copy = cell, 1
        while key in taken:
            copy += 1
            key = f"{cell}_{copy}"
        taken.add(key)
        keys.append(key)
    return keys


class TableChunker(BaseChunker):
    """Renders a table's raw rows with its captions and cuts an oversized table into pieces
    that each repeat the captions and the column header."""

    def __init__(self, chunk_size: int = 4000, chunk_overlap: int = 0, table_format: str = MARKDOWN) -> None:
        self.chunk_size = chunk_size
        self.chunk_overlap = chunk_overlap
        self.table_format = table_format
        if table_format not in _SEPARATORS:
            raise _unsupported_format(table_format)
        self.table_splitter = RecursiveCharacterTextSplitter(
            separators=list(_SEPARATORS[table_format]), chunk_size=chunk_size, chunk_overlap=chunk_overlap
        )

    def chunk(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(elements, f"{type(self).__name__}.chunk", tables=True)
        tables = Element.from_list_dict(elements)
        if len(tables) != 1 or tables[0].structure != TABLE:
            raise ValueError("Table Chunker only accepts a single table element as input.")
        table = tables[0]
        if not _raw_rows(table.metadata):
            # No grid to render: the element's own text is the table's body.
            upper, lower = _captions(table.metadata)
            table.text = _with_captions(upper, table.text, lower)
            return Element.to_list_dict(self._add_chunks_relation_metadata([table], table.metadata, table.text))
        is_table_need_index = kwargs.get("is_table_need_index", True)
        self._convert_table_to_expected_format(table, False, is_table_need_index)
        if len(table.text) <= self.chunk_size:
            # The Markdown rendering with the index is the very text the table id hashes.
            hashed = table.text if self.table_format == MARKDOWN and is_table_need_index is True else None
            return Element.to_list_dict(self._add_chunks_relation_metadata([table], table.metadata, hashed))
        base_metadata = create_base_chunk_metadata(table.metadata)
        pieces = self._split_table(table, is_table_need_index, base_metadata)
        return Element.to_list_dict(self._add_chunks_relation_metadata(pieces, table.metadata))

    def _convert_table_to_expected_format(
        self, table: Element, is_header_exist: bool, is_table_need_index: bool
    ) -> Element:
        raw_table = _raw_rows(table.metadata)
        if self.table_format == MARKDOWN:
            body = _markdown(raw_table, is_header_exist, is_table_need_index)
        else:
            body = self._frame_text(_frame(raw_table, is_header_exist), raw_table, is_table_need_index)
        upper, lower = _captions(table.metadata)
        table.text = _with_captions(upper, body, lower)
        return table

    def _frame_text(self, frame: pd.DataFrame, raw_table: Rows, is_table_need_index: bool) -> str:
        if self.table_format == CSV:
            return frame.to_csv(index=is_table_need_index).strip()
        if self.table_format == HTML:
            return frame.to_html(index=is_table_need_index).strip()
        if self.table_format == YAML:
            return self._to_yaml_text(frame, raw_table, is_table_need_index)
        raise _unsupported_format(self.table_format)

    def _to_yaml_text(self, table_df: pd.DataFrame, raw_table: Rows, is_table_need_index: bool) -> str:
        if len(raw_table) > 1:
            keys = _unique_keys(raw_table[0])
            records = [dict(zip(keys, row)) for row in raw_table[1:]]
        else:
            records = table_df.to_dict(orient="records")
        if is_table_need_index:
            records = [{"index": position, **record} for position, record in enumerate(records)]
        return yaml.dump(records, default_flow_style=False, allow_unicode=True, sort_keys=False).strip()

    def _update_upper_lower_caption(self, table: Element, is_table_need_index: bool) -> tuple[str, str]:
        """The prefix and suffix that make every piece of a cut table readable on its own."""
        rows = _raw_rows(table.metadata)
        upper, lower = _captions(table.metadata)
        header_row = rows[0]
        if self.table_format == YAML:
            return upper + "\n\n", lower
        if self.table_format == MARKDOWN:
            # Line breaks inside cells are escaped: the header is its label line and its rule.
            header = "\n".join(_markdown(rows, True, is_table_need_index).split("\n", 2)[:2])
            return upper + "\n\n" + header, "\n" + lower
        header_only = pd.DataFrame(columns=list(map(_label, header_row)))
        if self.table_format == CSV:
            return upper + "\n\n" + header_only.to_csv(index=is_table_need_index).strip(), "\n" + lower
        html = header_only.to_html(index=is_table_need_index)
        header = html[: html.find(_HTML_BODY_END)].rstrip()
        return upper + "\n\n" + header, _HTML_BODY_END + "\n</table>\n\n" + lower

    def _split_table(self, table: Element, is_table_need_index: bool, base_metadata: ElementMetadata) -> list[Element]:
        raw_table = _raw_rows(table.metadata)
        if len(raw_table) > 1:
            max_column = max(len(row) for row in raw_table)
            table.metadata.raw_table = [list(row) + [""] * (max_column - len(row)) for row in raw_table]
            self._convert_table_to_expected_format(table, True, is_table_need_index)
            prefix, suffix = self._update_upper_lower_caption(table, is_table_need_index)
            pieces = self.table_splitter.split_text(table.text)
        else:
            prefix, suffix = "", ""
            pieces = [table.text]
        return [
            Element(text=text, structure=TABLE, metadata=copy_metadata(base_metadata))
            for text in _compose_pieces(pieces, prefix, suffix)
        ]

    def _add_chunks_relation_metadata(
        self, chunked_elements: list[Element], table_element_metadata: ElementMetadata, content: str | None = None
    ) -> list[Element]:
        if content is None:
            upper, lower = _captions(table_element_metadata)
            content = _with_captions(upper, _markdown(_raw_rows(table_element_metadata), False), lower)
        file_id = hashlib.sha256(content.encode("utf-8")).hexdigest()
        base_id = f"{file_id}-TableChunker-{self.chunk_size}-{self.chunk_overlap}-{self.table_format}"
        return stamp_chunk_chain(chunked_elements, file_id, base_id)


def _compose_pieces(pieces: list[str], prefix: str, suffix: str) -> list[str]:
    if len(pieces) == 1:
        return pieces
    last = len(pieces) - 1
    composed = []
    for position, piece in enumerate(pieces):
        if position == 0:
            text = piece + "\n" + suffix
        elif position < last:
            text = prefix + "\n" + piece + "\n" + suffix
        else:
            text = prefix + "\n" + piece
        composed.append(text.strip())
    return composed
