"""Reads a saved element list back, optionally moving it to a new file identifier."""

from __future__ import annotations

import json
import re
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadableElementListError
from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.model.element import Element

JSON = "json"

_FILE_ID_KEY = "file_id"
_CHUNK_RELATION_KEYS = ("chunk_id", "next_chunk", "previous_chunk", "parent_chunk", "children_chunk")
# A JSON escape can spell half of a surrogate pair alone, which no later step can encode.
_LONE_SURROGATE = re.compile("[\ud800-\udfff]")
_SURROGATE_ESCAPE = re.compile(r"\\u[dD][89a-fA-F]")

_logger = LoggerManager().get_logger(__name__)


class JSONElementsLoader(BaseLoader):
    """Loads a JSON array of element dicts, each validated through `Element`."""

    @validate_file_extension(JSON)
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        with open(source, encoding="utf-8") as file:
            raw = file.read()
        try:
            content = json.loads(raw)
        except RecursionError as error:
            raise UnreadableElementListError(
                f"Cannot read {source!r}: its arrays or objects nest deeper than a JSON reader follows. "
                "Save the element list again as a flat array of elements.",
                component=type(self).__name__,
                error=error,
            ) from None
        if _SURROGATE_ESCAPE.search(raw):
            content = _without_lone_surrogates(content, source)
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


def _without_lone_surrogates(content: Any, source: str) -> Any:
    """`content` with every lone surrogate in its texts and keys replaced by U+FFFD, with a warning."""
    replaced = 0

    def clean(text: str) -> str:
        nonlocal replaced
        cleaned, count = _LONE_SURROGATE.subn("\ufffd", text)
        replaced += count
        return cleaned

    root = [content]
    # Walked with a stack: the reader accepts nesting deeper than a recursive walk may go.
    pending: list[list[Any] | dict[str, Any]] = [root]
    while pending:
        container = pending.pop()
        if isinstance(container, dict):
            if any(_LONE_SURROGATE.search(key) for key in container):
                items = list(container.items())
                container.clear()
                container.update((clean(key), value) for key, value in items)
            entries: Any = container.items()
        else:
            entries = enumerate(container)
        for place, value in list(entries):
            if isinstance(value, str):
                container[place] = clean(value)
            elif isinstance(value, list | dict):
                pending.append(value)
    if replaced:
        _logger.warning(
            "Replaced %s lone surrogate(s) in the texts of %r with U+FFFD: the file spells half of a character pair",
            replaced,
            source,
        )
    return root[0]
