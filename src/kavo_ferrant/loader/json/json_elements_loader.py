"""Reads a saved element list back, optionally moving it to a new file identifier."""

from __future__ import annotations

import json
from typing import Any

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.model.element import Element

JSON = "json"

_FILE_ID_KEY = "file_id"
_CHUNK_RELATION_KEYS = ("chunk_id", "next_chunk", "previous_chunk", "parent_chunk", "children_chunk")


class JSONElementsLoader(BaseLoader):
    """Loads a JSON array of element dicts, each validated through `Element`."""

    @validate_file_extension(JSON)
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        with open(source, encoding="utf-8") as file:
            content = json.load(file)
        elements = Element.from_list_dict(content)
        file_id = kwargs.get(_FILE_ID_KEY)
        if file_id:
            self._update_elements_file_id(elements, file_id)
        return Element.to_list_dict(elements)

    def _update_elements_file_id(self, elements: list[Element], new_file_id: str) -> list[Element]:
        """Write `new_file_id` into every element and put it in front of its chunk ids in place of the old one."""
        for element in elements:
            metadata = element.metadata
            old_file_id = getattr(metadata, _FILE_ID_KEY, None)
            setattr(metadata, _FILE_ID_KEY, new_file_id)
            if not old_file_id:
                continue
            for key in _CHUNK_RELATION_KEYS:
                value = getattr(metadata, key, None)
                if value:
                    setattr(metadata, key, new_file_id + value.removeprefix(old_file_id))
        return elements
