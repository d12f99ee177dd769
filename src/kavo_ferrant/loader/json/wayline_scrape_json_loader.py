"""Reads a Wayline scrape export: one table element per content item, under the file's own metadata."""

from __future__ import annotations

import json
import os
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadableExportError
from kavo_ferrant.loader.json.record_table import first_seen_columns, normalize_value, record_text
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.model.element import TABLE, Element
from kavo_ferrant.model.element_metadata import ElementMetadata

WAYLINE_SCRAPE_RESULT_KEY = "wayline_scrape_result"


class WaylineScrapeJSONLoader(BaseLoader):
    """Turns every item of `wayline_scrape_result.content` into a one-row table element."""

    file_error = UnreadableExportError

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension("json")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        self.logger.info("Loading Wayline Scrape JSON from source: %s", source)
        with opened_file(source, encoding="utf-8") as file:
            payload = json.load(file)
        element_metadata, content = _checked_export(payload)
        schema = kwargs.get("schema")
        columns = self._resolve_columns(content, schema)
        elements = []
        for item in content:
            values = [self._normalize_value(item.get(column) if isinstance(column, str) else None) for column in columns]
            metadata = ElementMetadata(**element_metadata, raw_table=[columns if schema is None else schema, values])
            elements.append(Element(text=record_text(columns, values), structure=TABLE, metadata=metadata))
        self.logger.info("Loaded %d elements from source: %s", len(elements), source)
        return Element.to_list_dict(elements)

    def _resolve_columns(self, rows: list[dict], schema: Any) -> list[Any]:
        if schema is None:
            return first_seen_columns(rows)
        return list(schema)

    def _normalize_value(self, value: Any) -> str:
        return normalize_value(value)


def _checked_export(payload: Any) -> tuple[dict[str, Any], list[dict[str, Any]]]:
    element_metadata = payload.get("element_metadata")
    if not isinstance(element_metadata, dict):
        raise ValueError("Invalid Wayline Scrape JSON: element_metadata must be a dict")
    result = payload.get(WAYLINE_SCRAPE_RESULT_KEY)
    if not isinstance(result, dict):
        raise ValueError("Invalid Wayline Scrape JSON: wayline_scrape_result must be a dict")
    content = result.get("content")
    if not isinstance(content, list) or not content:
        raise ValueError("Invalid Wayline Scrape JSON: content must be a non-empty list")
    if not all(isinstance(item, dict) for item in content):
        raise ValueError("Invalid Wayline Scrape JSON: every content item must be a dict")
    return element_metadata, content
