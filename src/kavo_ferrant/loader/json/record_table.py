"""The one-row table form in which JSON exports become elements: record text and value text."""

from __future__ import annotations

import json
from collections.abc import Iterable, Mapping
from typing import Any

COLUMN_SEPARATOR = ": "


def normalize_value(value: Any) -> str:
    """Text of one field value: null is empty, strings stay, arrays and objects become JSON."""
    if value is None:
        return ""
    if isinstance(value, str):
        return value
    if isinstance(value, (list, dict)):
        return json.dumps(value, ensure_ascii=False)
    return str(value)


def first_seen_columns(rows: Iterable[Mapping[str, Any]]) -> list[str]:
    """Field names across the rows in the order they are first met."""
    seen: set[str] = set()
    columns: list[str] = []
    for row in rows:
        for name in row:
            if name not in seen:
                seen.add(name)
                columns.append(name)
    return columns


def record_text(columns: Iterable[Any], values: Iterable[str]) -> str:
    """One "column: value" line per column."""
    return "\n".join(f"{column}{COLUMN_SEPARATOR}{value}" for column, value in zip(columns, values))


def json_kind(value: Any) -> str:
    """The JSON name of a parsed value's kind, for messages."""
    if value is None:
        return "null"
    if isinstance(value, bool):
        return "boolean"
    if isinstance(value, (int, float)):
        return "number"
    return {str: "string", list: "array", dict: "object"}.get(type(value), type(value).__name__)
