"""Reads a Wayline data export: one table element per record."""

from __future__ import annotations

import json
import os
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadableExportError
from kavo_ferrant.loader.json.record_table import first_seen_columns, json_kind, normalize_value, record_text
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.loader_utils import create_base_element_metadata, validate_file_extension
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import WAYLINE, ElementMetadata


class WaylineJSONLoader(BaseLoader):
    """Turns every JSON object of an export's `data` array into a one-row table element."""

    file_error = UnreadableExportError

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension("json")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        self.logger.info("Loading Wayline JSON from source: %s", source)
        with opened_file(source, encoding="utf-8") as file:
            payload = json.load(file)
        rows = [row for row in _data_array(payload.get("data", [])) if isinstance(row, dict)]
        if not rows:
            self.logger.info("No valid rows found in source: %s", source)
            return []
        columns = self._resolve_columns(rows, kwargs.get("schema"))
        base = create_base_element_metadata(kwargs.get("original_source") or source, WAYLINE)
        elements = []
        for row in rows:
            values = [self._normalize_value(row.get(column)) for column in columns]
            metadata = ElementMetadata(
                source=base.source,
                source_type=base.source_type,
                loaded_datetime=base.loaded_datetime,
                source_url=row.get("source_url"),
                raw_table=[columns, values],
            )
            elements.append(Element(text=record_text(columns, values), structure=TABLE, metadata=metadata))
        self.logger.info("Loaded %d elements from source: %s", len(elements), source)
        return Element.to_list_dict(elements)

    def _resolve_columns(self, rows: list[dict], schema: Any) -> list[str]:
        if schema is None:
            return first_seen_columns(rows)
        if not isinstance(schema, list) or not schema:
            raise ValueError("Invalid schema: must be a non-empty list of strings")
        if not all(isinstance(name, str) and name for name in schema):
            raise ValueError("Invalid schema: all keys must be non-empty strings")
        return schema

    def _normalize_value(self, value: Any) -> str:
        return normalize_value(value)


def _data_array(data: Any) -> list[Any]:
    """The export's records; a `data` of another kind is a malformed export, never an empty one."""
    if not isinstance(data, list):
        raise TypeError(f"Invalid Wayline JSON: data must be a list of records, got {json_kind(data)}")
    return data
