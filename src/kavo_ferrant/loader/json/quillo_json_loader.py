"""Reads a Quillo page file: a table element of the extracted fields, then the page as Markdown."""

from __future__ import annotations

import json
import os
from datetime import datetime
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadableExportError
from kavo_ferrant.loader.json.record_table import normalize_value, record_text
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.loader_utils import LOADED_DATETIME_FORMAT, create_base_element_metadata, validate_file_extension
from kavo_ferrant.model.element import TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import QUILLO, ElementMetadata


class QuilloJSONLoader(BaseLoader):
    """Loads at most two elements from a page file, each of which the constructor may switch off."""

    file_error = UnreadableExportError

    def __init__(self, include_json: bool = True, include_markdown: bool = True) -> None:
        super().__init__()
        self.include_json = include_json
        self.include_markdown = include_markdown
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension("json")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        self.logger.info("Loading Quillo JSON from source: %s", source)
        with opened_file(source, encoding="utf-8") as file:
            payload = json.load(file)
        base = create_base_element_metadata(payload.get("source") or source, QUILLO).model_dump()
        fetched_at = payload.get("fetched_at")
        if fetched_at is not None:
            base["loaded_datetime"] = datetime.fromisoformat(fetched_at).strftime(LOADED_DATETIME_FORMAT)
        elements: list[Element] = []
        if self.include_json and (json_data := payload.get("json")):
            elements.append(self._build_table_element(json_data, base))
        if self.include_markdown and (markdown := payload.get("markdown")):
            elements.append(Element(text=markdown, structure=UNCATEGORIZED_TEXT, metadata=ElementMetadata(**base)))
        self.logger.info("Loaded %d element(s) from source: %s", len(elements), source)
        return Element.to_list_dict(elements)

    def _build_table_element(self, json_data: dict, base_metadata_dict: dict) -> Element:
        columns = list(json_data.keys())
        values = [self._normalize_value(json_data[column]) for column in columns]
        metadata = ElementMetadata(**base_metadata_dict, raw_table=[columns, values])
        return Element(text=record_text(columns, values), structure=TABLE, metadata=metadata)

    def _normalize_value(self, value: Any) -> str:
        return normalize_value(value)
