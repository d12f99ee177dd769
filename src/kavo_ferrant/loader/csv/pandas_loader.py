"""Loads one delimited text file (csv, tsv, psv, ssv) as a single table element through pandas."""

from __future__ import annotations

import csv
import io
from collections.abc import Iterator
from typing import Any

import pandas as pd
from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import TableTooLargeError
from kavo_ferrant.loader.loader_utils import create_base_element_metadata, validate_file_extension
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import CSV, ElementMetadata
from kavo_ferrant.utils.table_utils import markdown_pipe_table
from kavo_ferrant.utils.text_decoding import decode_text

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

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension(CSV_VARIANTS)
    def load(
        self, source: str, loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        base = create_base_element_metadata(kwargs.get("original_source") or source, CSV)
        encoding = kwargs.get("encoding")
        sep = kwargs.get("sep")
        header = kwargs.get("header")
        if sep is None:
            sep = self._detect_separator(source, encoding)
        try:
            text = _read_text(source, encoding)
            _check_column_count(source, sep, text)
            frame = _read_frame(source, text, sep, header)
            rows = frame.to_numpy().tolist()
            markdown = markdown_pipe_table(rows, headers=frame.columns.tolist())
            raw_table = rows if header is None else [frame.columns.tolist(), *rows]
            metadata = ElementMetadata(
                source=base.source,
                source_type=base.source_type,
                loaded_datetime=base.loaded_datetime,
                raw_table=raw_table,
            )
            return Element.to_list_dict([Element(text=markdown, structure=TABLE, metadata=metadata)])
        except Exception as error:
            self.logger.error("Error loading delimited text file: " + str(error))
            raise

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


def _engine(sep: Any) -> str:
    """pandas' C reader, which parses a one-character separator as the Python reader does at a
    fraction of its time; a longer separator is a pattern only the Python reader takes."""
    return "c" if isinstance(sep, str) and len(sep) == 1 else "python"


def _read_text(source: str, encoding: str | None) -> str:
    """The file's text: in the caller's encoding as given, else as `decode_text` finds it (the BOM,
    then UTF-8, then detection)."""
    if encoding is not None:
        with open(source, encoding=encoding, newline="") as file:
            return file.read()
    with open(source, "rb") as file:
        return decode_text(file.read())


def _read_head(source: str, encoding: str | None) -> str:
    """The text of the file's first bytes, enough to sniff a separator from; the separators are ASCII,
    so a character cut at the end or read in a neighbouring code page does not change the sniff."""
    with open(source, "rb") as file:
        head = file.read(_SNIFF_SAMPLE_SIZE * 4)
    return head.decode(encoding, errors="ignore") if encoding is not None else decode_text(head)


def _read_frame(source: str, text: str, sep: Any, header: Any) -> pd.DataFrame:
    def read(buffer: str) -> pd.DataFrame:
        return pd.read_csv(
            io.StringIO(buffer), sep=sep, header=header, engine=_engine(sep), na_filter=False, dtype=str
        )

    try:
        return read(text)
    except pd.errors.ParserError:
        # A record wider than the first: the table widens to the widest record, shorter ones padded.
        padded = _padded(source, text, sep) if _engine(sep) == "c" else None
        if padded is None:
            raise
    return read(padded)


def _padded(source: str, text: str, sep: str) -> str | None:
    """The records of `text` written again, each padded with empty fields to the widest one's width;
    None when Python's reader refuses them too."""
    def records() -> Iterator[list[str]]:
        # strict: a quote left open is an error, not the rest of the file in one cell.
        return csv.reader(io.StringIO(text, newline=""), delimiter=sep, strict=True)

    try:
        width = max(map(len, records()), default=0)
        _check_width(source, width)
        buffer = io.StringIO()
        writer = csv.writer(buffer, delimiter=sep, lineterminator="\n")
        for record in records():
            if record:  # a blank line, which the reader skips
                writer.writerow(record + [""] * (width - len(record)))
    except csv.Error:
        return None
    return buffer.getvalue()


def _check_column_count(source: str, sep: Any, text: str) -> None:
    """Refuse a file whose first record has more fields than `MAX_COLUMNS`; a wider later record is
    checked when the table widens to it."""
    if _engine(sep) != "c":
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
