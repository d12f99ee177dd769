"""Helpers shared by the HTML loaders."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.model.element_metadata import HTML


def is_html_json(data: Any) -> bool:
    """Whether parsed JSON is a web-document JSON: HTML "content" with "element_metadata" of source type html."""
    if not isinstance(data, dict):
        return False
    metadata = data.get("element_metadata")
    return isinstance(data.get("content"), str) and isinstance(metadata, dict) and metadata.get("source_type") == HTML
