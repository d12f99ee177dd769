"""Parses the nested HTML loader's tree into flat element dicts."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.html.nested.html_json_processor import HTMLJsonProcessor


class HTMLNestedParser(BaseParser):
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        return Element.to_list_dict(HTMLJsonProcessor().process_item(loaded_elements))
