"""File categories that the converter router answers; the caller picks the converter."""

from __future__ import annotations

from enum import StrEnum

CONVERTER_TYPE_KEY = "converter_type"


class ConverterType(StrEnum):
    DOC = "doc"
    XLS = "xls"
    XLSB = "xlsb"
    UNCATEGORIZED = "uncategorized"
