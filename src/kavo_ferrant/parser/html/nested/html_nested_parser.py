"""Parses the nested HTML loader's tree into flat element dicts."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.model.element import Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.html.nested.html_json_processor import HTMLJsonProcessor
from kavo_ferrant.utils.element_checks import check_element_dicts


class HTMLNestedParser(BaseParser):
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse", required=(), records=False)
        return Element.to_list_dict(HTMLJsonProcessor().process_item(loaded_elements))
