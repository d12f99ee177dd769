"""Loads one delimited text file (csv, tsv, psv, ssv) as a single table element through pandas."""

from __future__ import annotations

import csv
import functools
import io
import os
import re
import sys
import warnings
from collections.abc import Iterator
from typing import Any

import pandas as pd
from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.loader.exceptions import TableTooLargeError, UnreadableDelimitedTextError
from kavo_ferrant.loader.loader_sources import file_size, opened_file
from kavo_ferrant.loader.loader_utils import (
    bounded_markdown_table,
    check_table_cells,
    create_base_element_metadata,
    file_size_or_zero,
    table_budget,
    validate_file_extension,
)
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import CSV, ElementMetadata
from kavo_ferrant.utils.text_decoding import decode_declared, decode_text, file_unicode_encoding

CSV_VARIANTS = ["csv", "tsv", "psv", "ssv"]

# Wider than any spreadsheet shows; pandas spends time and memory per column, so that a small file
# of very many columns would take minutes and gigabytes.
MAX_COLUMNS = 16_384

_SNIFF_SAMPLE_SIZE = 4096
_SNIFF_DELIMITERS = "\t|,;"
_DEFAULT_SEPARATOR = ","
_SEPARATORS_BY_EXTENSION = {
    "tsv": ("\t", "Detected TSV file extension, using tab separator."),
    "psv": ("|", "Detected PSV file extension, using pipe separator."),
    "ssv": (" ", "Detected SSV file extension, using space separator."),
}


class PandasLoader(BaseLoader):
    """The whole file becomes one TABLE element: Markdown text and the cell grid as `raw_table`."""

    file_error = UnreadableDelimitedTextError

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension(CSV_VARIANTS)
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Load the file at `source` as one table. `max_table_cells` and `max_table_characters`
        bound the table as it is written: its slots (records times the widest record's fields) and
        the characters of its Markdown text; without them the bounds grow with the file's size
        (see `table_budget`)."""
        base = create_base_element_metadata(kwargs.get("original_source") or source, CSV)
        encoding = kwargs.get("encoding")
        sep = kwargs.get("sep")
        header = kwargs.get("header")
        limits = table_budget(kwargs, file_size_or_zero(source))
        if sep is None:
            sep = self._detect_separator(source, encoding)
        try:
            text = _read_text(source, encoding)
            _check_text_length(source, text, sep, header, limits.characters)
            _check_column_count(source, sep, text)
            frame = _read_frame(source, text, sep, header, limits.cells)
            rows = frame.to_numpy().tolist()
            labels = frame.columns.tolist()
            _check_cells(source, len(rows) + (header is not None), len(labels), limits.cells)
            markdown = bounded_markdown_table(rows, _file_named(source), limits.characters, PandasLoader.__name__, headers=labels)
            raw_table = rows if header is None else [labels, *rows]
            metadata = ElementMetadata(
                source=base.source,
                source_type=base.source_type,
                loaded_datetime=base.loaded_datetime,
                raw_table=raw_table,
            )
            return Element.to_list_dict([Element(text=markdown, structure=TABLE, metadata=metadata)])
        except Exception as error:
            self.logger.error("Error loading delimited text file: " + str(error))
            if isinstance(error, (BaseFerrantError, OSError, UnicodeError)):
                raise
            raise UnreadableDelimitedTextError(
                f"The delimited text file {source!r} cannot be read as a table: {type(error).__name__}: {error}. "
                "Check its quoting and its separator.",
                component=type(self).__name__,
            ) from error

    def _detect_separator(self, source: str, encoding: str | None = None) -> str:
        """The separator given by the extension, else sniffed from the file's start; "," when undecidable."""
        extension = source.lower().rsplit(".", 1)[-1]
        if extension in _SEPARATORS_BY_EXTENSION:
            separator, message = _SEPARATORS_BY_EXTENSION[extension]
            self.logger.debug(message)
            return separator
        try:
            sample = _read_head(source, encoding)[:_SNIFF_SAMPLE_SIZE]
            separator = csv.Sniffer().sniff(sample, delimiters=_SNIFF_DELIMITERS).delimiter
        except Exception as error:
            self.logger.warning(
                "Could not detect separator automatically: " + str(error) + ". Using default comma separator."
            )
            return _DEFAULT_SEPARATOR
        self.logger.debug("separator: " + separator)
        return separator


def _file_named(source: str) -> str:
    return f"The delimited text file {source!r}"


def _single_character(sep: Any) -> bool:
    """A separator that Python's csv module takes as a delimiter; a longer one is a pattern."""
    return isinstance(sep, str) and len(sep) == 1


def _engine(sep: Any) -> str:
    """pandas' C reader, which parses a one-character separator as the Python reader does at a
    fraction of its time; a longer separator is a pattern only the Python reader takes."""
    return "c" if _single_character(sep) else "python"


def _check_cells(source: str, rows: int, columns: int, limit: int) -> None:
    check_table_cells(
        _file_named(source), rows * columns, f"a table of {rows} rows by {columns} columns", limit, PandasLoader.__name__
    )


def _read_text(source: str, encoding: str | None) -> str:
    """The file's text without its NUL characters, which are no text: in the caller's encoding as
    given, else as `decode_text` finds it (the BOM, then UTF-16 and UTF-32, then UTF-8, then
    detection)."""
    if encoding is not None:
        with opened_file(source, encoding=encoding, newline="") as file:
            return file.read().replace("\0", "")
    with opened_file(source) as file:
        return decode_text(file.read(), name=source).replace("\0", "")


def _read_head(source: str, encoding: str | None) -> str:
    """The text of the file's first bytes, enough to sniff a separator from, in the Unicode encoding
    found for the whole file; the separators are ASCII, so a character cut at the end or read in a
    neighbouring code page does not change the sniff."""
    with opened_file(source) as file:
        if encoding is not None:
            return file.read(_SNIFF_SAMPLE_SIZE * 4).decode(encoding, errors="ignore").replace("\0", "")
        found, mark_length = file_unicode_encoding(file, file_size(source))
        file.seek(mark_length)
        head = file.read(_SNIFF_SAMPLE_SIZE * 4)
    text = head.decode(found, errors="ignore") if found is not None else decode_declared(head, None)
    return text.replace("\0", "")


def _read_frame(source: str, text: str, sep: Any, header: Any, max_cells: int) -> pd.DataFrame:
    def read(buffer: str) -> pd.DataFrame:
        # As UTF-8 bytes, which the reader parses as they are; a text buffer would hold four bytes
        # per character beside the text. No column becomes the index: a header row shorter than
        # the records would make the first one the index and leave it out of the table; pandas
        # then warns that it drops the records' surplus fields, which the table widens to keep.
        with warnings.catch_warnings():
            warnings.simplefilter("error", pd.errors.ParserWarning)
            frame = pd.read_csv(
                io.BytesIO(buffer.encode("utf-8", "surrogatepass")), sep=sep, header=header, engine=_engine(sep),
                na_filter=False, dtype=str, encoding="utf-8", encoding_errors="surrogatepass", index_col=False,
            )
        # The Python reader leaves a short record's missing fields None, where the C reader gives "".
        return frame if _single_character(sep) else frame.fillna("")

    _check_records(source, text, sep, max_cells)
    try:
        return read(text)
    except (pd.errors.ParserError, pd.errors.ParserWarning):
        # A record wider than the first: the table widens to the widest record, shorter ones padded.
        padded = _padded(source, text, sep, max_cells)
        if padded is None:
            raise
    return read(padded)


def _check_text_length(source: str, text: str, sep: Any, header: Any, limit: int) -> None:
    """Refuse, before the reader runs, a file whose table would surely be written longer than
    `limit` characters: every character but white space, separators and quotes stands in a cell of
    the table, so their number is the least the table's text can hold. Only a file longer than the
    limit is counted, and only when no record before the header row is dropped."""
    if len(text) <= limit or not _single_character(sep) or header not in (None, 0):
        return
    dropped = "".join(dict.fromkeys([sep, '"', *(_ASCII_WHITESPACE if text.isascii() else _whitespace())]))
    least = len(text) - sum(map(text.count, dropped))
    if least > limit:
        raise TableTooLargeError(
            f"{_file_named(source)} would be written as at least {least} characters of Markdown, above the limit "
            f"of {limit} characters per table (max_table_characters). Shorten its longest cells, or split the table.",
            component=PandasLoader.__name__,
        )


_ASCII_WHITESPACE = " \t\n\r\x0b\x0c\x1c\x1d\x1e\x1f"


@functools.cache
def _whitespace() -> str:
    """The characters that stripping a cell removes."""
    return "".join(character for character in map(chr, range(sys.maxunicode + 1)) if character.isspace())


def _check_records(source: str, text: str, sep: Any, max_cells: int) -> None:
    """Refuse a file whose first record, as wide as it is, would make more slots than `max_cells`
    over its records: the reader widens every later record to it. Lines are counted first; the
    records are counted only when the lines could pass the budget."""
    if not _single_character(sep):
        return
    try:
        first = next(csv.reader(io.StringIO(text, newline=""), delimiter=sep), [])
        if (text.count("\n") + 1) * len(first) <= max_cells:
            return
        records = sum(1 for record in csv.reader(io.StringIO(text, newline=""), delimiter=sep) if record)
    except csv.Error:
        return  # the reader reports the file in its own terms
    _check_cells(source, records, len(first), max_cells)


def _padded(source: str, text: str, sep: Any, max_cells: int) -> str | None:
    """The records of `text` written again, each padded with empty fields to the widest one's width;
    None when the reader's own rules refuse them too, or when the separator is a pattern that
    matches neither its own text nor any text of the file. The padded table is bounded before it is
    written."""
    if _single_character(sep):
        return _padded_records(source, text, sep, max_cells)
    if not isinstance(sep, str):
        return None
    pattern = re.compile(sep)
    filler = sep if pattern.fullmatch(sep) else next(
        (found.group() for found in pattern.finditer(text) if found.group() and not _LINE_BREAK.search(found.group())), None
    )
    return None if filler is None else _padded_lines(source, text, pattern, filler, max_cells)


_LINE_BREAK = re.compile(r"[\r\n]")


def _padded_records(source: str, text: str, sep: str, max_cells: int) -> str | None:
    def records() -> Iterator[list[str]]:
        # strict: a quote left open is an error, not the rest of the file in one cell.
        return csv.reader(io.StringIO(text, newline=""), delimiter=sep, strict=True)

    try:
        lengths = [length for length in map(len, records()) if length]  # a blank line, which the reader skips
        width = _checked_width(source, lengths, max_cells)
        buffer = io.StringIO()
        writer = csv.writer(buffer, delimiter=sep, lineterminator="\n")
        for record in records():
            if record:
                writer.writerow(record + [""] * (width - len(record)))
    except csv.Error:
        return None
    return buffer.getvalue()


def _padded_lines(source: str, text: str, pattern: re.Pattern[str], filler: str, max_cells: int) -> str | None:
    """A separator of several characters is a pattern that the reader splits each line at, quotes
    and all; a line is padded with `filler`, a text the pattern matches (the separator's own, else
    the first separator of the file). None where the padding would not split into the fields it adds
    (a pattern that takes two fillers in a row as one separator)."""
    # Universal line ends, as the reader splits lines; a blank line it skips.
    lines = [line.rstrip("\n") for line in io.StringIO(text, newline=None) if line != "\n"]
    lengths = [len(pattern.split(line)) for line in lines]
    width = _checked_width(source, lengths, max_cells)
    padded = [line + filler * (width - length) for line, length in zip(lines, lengths)]
    if any(len(pattern.split(line)) != width for line, length in zip(padded, lengths) if length < width):
        return None
    return "".join(line + "\n" for line in padded)


def _checked_width(source: str, lengths: list[int], max_cells: int) -> int:
    """The widest record's width, refused when the padded table would pass the bounds."""
    width = max(lengths, default=0)
    _check_width(source, width)
    _check_cells(source, len(lengths), width, max_cells)
    return width


def _check_column_count(source: str, sep: Any, text: str) -> None:
    """Refuse a file whose first record has more fields than `MAX_COLUMNS`; a wider later record is
    checked when the table widens to it."""
    if not _single_character(sep):
        return
    try:
        first = next(csv.reader(io.StringIO(text, newline=""), delimiter=sep), [])
    except (csv.Error, TypeError):
        return  # the reader reports the file in its own terms
    _check_width(source, len(first))


def _check_width(source: str, width: int) -> None:
    if width > MAX_COLUMNS:
        raise TableTooLargeError(
            f"The delimited text file {source!r} has {width} columns, above the limit of {MAX_COLUMNS} "
            "columns per table. Split the file into narrower tables, or check the separator.",
            component=PandasLoader.__name__,
        )
