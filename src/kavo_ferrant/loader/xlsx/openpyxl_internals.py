"""openpyxl's sparse reading of a sheet's cells, which it offers no public way to: its sheet
parser over the sheet's part, with the workbook's shared strings and date formats. Every name
taken from openpyxl beyond its public entry points is used here and looked up at import."""

from __future__ import annotations

import contextlib
import datetime
import functools
import re
from collections.abc import Iterator
from typing import IO, Any

from openpyxl.utils.datetime import SECS_PER_DAY, from_excel, time_to_days

from kavo_ferrant.loader.office_package.reader_internals import ReaderInternals

_SHEET_READER = "openpyxl.worksheet._reader"
_INTERNALS = ReaderInternals(
    "openpyxl",
    "3.1.5",
    {
        _SHEET_READER: ("WorkSheetParser", "WorkSheetParser.parse", "WorkSheetParser.parse_cell", "VALUE_TAG", "_cast_number"),
        "openpyxl.worksheet._read_only": ("ReadOnlyWorksheet._get_source",),
    },
)


def require(component: str) -> None:
    """Refuse to load with an openpyxl that lacks a name used here."""
    _INTERNALS.require(component)


@contextlib.contextmanager
def sheet_part(sheet: Any, component: str) -> Iterator[IO[bytes]]:
    """The sheet's part as a stream, as the read-only workbook holds it."""
    with _INTERNALS.attribute(sheet, "_get_source", component)() as part:
        yield part


def cell_parser(part: IO[bytes], sheet: Any, component: str) -> Any:
    """openpyxl's parser of the cells of `part`, a sheet of the read-only workbook, with cached values."""
    workbook = sheet.parent
    return _cell_parser_type()(
        part,
        _INTERNALS.attribute(sheet, "_shared_strings", component),
        data_only=True,
        epoch=workbook.epoch,
        date_formats=_INTERNALS.attribute(workbook, "_date_formats", component),
        timedelta_formats=_INTERNALS.attribute(workbook, "_timedelta_formats", component),
    )


def merged_range_references(parser: Any, component: str) -> list[str]:
    """The references of the merged ranges the parser read, in the order written."""
    merged = _INTERNALS.attribute(parser, "merged_cells", component)
    return [merge.ref for merge in merged.mergeCell] if merged else []


# The seconds of an ISO 8601 time with their fraction; openpyxl reads three digits of it.
_ISO_SECONDS_FRACTION = re.compile(r"\d{2}:\d{2}:\d{2}\.(\d+)")
_READ_FRACTION_DIGITS = 3


@functools.cache
def _cell_parser_type() -> type:
    parser_type = _INTERNALS[f"{_SHEET_READER}.WorkSheetParser"]
    value_tag = _INTERNALS[f"{_SHEET_READER}.VALUE_TAG"]
    cast_number = _INTERNALS[f"{_SHEET_READER}._cast_number"]

    class CellParser(parser_type):  # type: ignore[misc, valid-type]
        """openpyxl's sheet parser, with the values of two kinds of cell as a spreadsheet program
        shows them: an ISO date-time (the form Strict workbooks store) rounded to the millisecond
        as a serial number is, where openpyxl cuts its fraction; a date-formatted number outside
        the dates, where openpyxl gives the error "#VALUE!", as the number it is."""

        def parse_cell(self, element: Any) -> dict[str, Any]:
            cell = super().parse_cell(element)
            stored = element.get("t", "n")
            if stored == "n" and cell["data_type"] == "e":
                cell["value"], cell["data_type"] = cast_number(element.findtext(value_tag)), "n"
            elif stored == "d" and cell["value"] is not None:
                cell["value"] = _rounded_iso_time(element.findtext(value_tag), cell["value"])
            return cell

    return CellParser


def _rounded_iso_time(text: str, value: Any) -> Any:
    """The date-time or time `value` openpyxl read from the ISO `text`, its seconds rounded to the
    millisecond from every digit of their fraction."""
    fraction = _ISO_SECONDS_FRACTION.search(text)
    if fraction is None or len(fraction.group(1)) <= _READ_FRACTION_DIGITS:
        return value
    rounded = datetime.timedelta(milliseconds=round(float("0." + fraction.group(1)) * 1000))
    if isinstance(value, datetime.datetime):
        return value.replace(microsecond=0) + rounded
    if isinstance(value, datetime.time):
        return from_excel(time_to_days(value.replace(microsecond=0)) + rounded.total_seconds() / SECS_PER_DAY)
    return value
