"""Reads a saved element list back, optionally moving it to a new file identifier."""

from __future__ import annotations

import json
import os
import re
import reprlib
import sys
from collections.abc import Callable
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadableElementListError
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.loader_utils import validate_file_extension
from kavo_ferrant.loader.reader_failures import read_failures_as
from kavo_ferrant.model.element import Element
from kavo_ferrant.utils.element_checks import first_element_fault
from kavo_ferrant.utils.text_decoding import decode_text, unicode_encoding

JSON = "json"

_FILE_ID_KEY = "file_id"
_CHUNK_RELATION_KEYS = ("chunk_id", "next_chunk", "previous_chunk", "parent_chunk", "children_chunk")
# A JSON escape can spell half of a surrogate pair alone, which no later step can encode.
_LONE_SURROGATE = re.compile("[\ud800-\udfff]")
_SURROGATE_ESCAPE = re.compile(r"\\u[dD][89a-fA-F]")
# A warning names this many renamed keys at most.
_RENAMES_SHOWN = 10
# What the JSON reader gives for each kind of value, named as JSON names it.
_JSON_KINDS = {dict: "an object", str: "a string", int: "a number", float: "a number", bool: "true or false", type(None): "null"}

_logger = LoggerManager().get_logger(__name__)


class JSONElementsLoader(BaseLoader):
    """Loads a JSON array of element dicts, each validated through `Element`."""

    file_error = UnreadableElementListError

    @validate_file_extension(JSON)
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        raw = _read_text(source, type(self).__name__)
        try:
            content = json.loads(raw)
        except RecursionError as error:
            raise self._unreadable(
                source, "its arrays or objects nest deeper than a JSON reader follows", error
            ) from None
        except json.JSONDecodeError as error:
            raise self._unreadable(
                source, f"it is not JSON ({error.msg} at line {error.lineno}, column {error.colno})", error
            ) from error
        except ValueError as error:
            # Beside its parse errors, the reader refuses only an integer longer than Python reads from text.
            raise self._unreadable(
                source, f"it holds an integer of more than {sys.get_int_max_str_digits()} digits, which Python does not read", error
            ) from error
        if _SURROGATE_ESCAPE.search(raw) or _LONE_SURROGATE.search(raw):
            content = _without_lone_surrogates(content, source)
        if content == {} or content == "":  # hold no entries
            content = []
        if type(content) is not list:
            raise self._unreadable(source, f"it holds {_JSON_KINDS[type(content)]} where an array of elements belongs")
        fault = first_element_fault(content)
        if fault is not None:
            raise self._unreadable(source, fault)
        elements = Element.from_list_dict(content)
        file_id = kwargs.get(_FILE_ID_KEY)
        if file_id:
            try:
                self._update_elements_file_id(elements, file_id)
            except _RelationValueError as error:
                raise self._unreadable(source, f"{error}, so it cannot move to file_id {file_id!r}") from None
        return Element.to_list_dict(elements)

    def _unreadable(self, source: str, reason: str, error: Exception | None = None) -> UnreadableElementListError:
        return UnreadableElementListError(
            f"Cannot read {source!r}: {reason}. Save the element list again as a flat JSON array of elements.",
            component=type(self).__name__,
            error=error,
        )

    def _update_elements_file_id(self, elements: list[Element], new_file_id: str) -> list[Element]:
        """Write `new_file_id` into every element and put it in front of its chunk ids in place of the old one."""
        for position, element in enumerate(elements):
            metadata = element.metadata
            old_file_id = getattr(metadata, _FILE_ID_KEY, None)
            setattr(metadata, _FILE_ID_KEY, new_file_id)
            if not old_file_id:
                continue
            for key in _CHUNK_RELATION_KEYS:
                value = getattr(metadata, key, None)
                if not value:
                    continue
                for name, held in ((key, value), (_FILE_ID_KEY, old_file_id)):
                    if not isinstance(held, str):
                        raise _RelationValueError(
                            f"the metadata {name!r} of element {position} is {type(held).__name__} "
                            f"({reprlib.repr(held)}), not a chunk id"
                        )
                setattr(metadata, key, new_file_id + value.removeprefix(old_file_id))
        return elements


class _RelationValueError(ValueError):
    """A chunk relation value, or the file id it starts with, that is not a string."""


def _read_text(source: str, component: str) -> str:
    """The file's text: in the Unicode encoding its mark or zero bytes show, else UTF-8 (halves of surrogate
    pairs kept for the walk below to replace), else as `decode_text` reads it."""
    with opened_file(source) as file, read_failures_as(UnreadableElementListError, source, component):
        data = file.read()
    if unicode_encoding(data)[0] is None:
        try:
            return data.decode("utf-8", errors="surrogatepass")
        except UnicodeDecodeError:
            pass
    return decode_text(data, name=source)


def _without_lone_surrogates(content: Any, source: str) -> Any:
    """`content` with every lone surrogate in its texts and keys replaced by U+FFFD, with a warning."""
    replaced = 0
    renamed: list[tuple[str, str]] = []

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
                renamed += _clean_keys(container, clean)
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
    if renamed:
        shown = ", ".join(f"{cleaned!r} as {name!r}" for cleaned, name in renamed[:_RENAMES_SHOWN])
        _logger.warning(
            "Kept %s key(s) of %r that differ from another only in a lone surrogate under new names: %s%s",
            len(renamed),
            source,
            shown,
            ", ..." if len(renamed) > _RENAMES_SHOWN else "",
        )
    return root[0]


def _clean_keys(container: dict[str, Any], clean: Callable[[str], str]) -> list[tuple[str, str]]:
    """Replace the lone surrogates of the dict's keys in place, keeping its order. A cleaned key that another
    key already has gets a numbered suffix, so no value is lost; the renames are returned."""
    taken = {key for key in container if not _LONE_SURROGATE.search(key)}
    next_number: dict[str, int] = {}
    names: list[str] = []
    renamed: list[tuple[str, str]] = []
    for key in container:
        if not _LONE_SURROGATE.search(key):
            names.append(key)
            continue
        name = cleaned = clean(key)
        while name in taken:
            number = next_number[cleaned] = next_number.get(cleaned, 1) + 1
            name = f"{cleaned} ({number})"
        if name != cleaned:
            renamed.append((cleaned, name))
        taken.add(name)
        names.append(name)
    items = list(zip(names, container.values()))
    container.clear()
    container.update(items)
    return renamed
