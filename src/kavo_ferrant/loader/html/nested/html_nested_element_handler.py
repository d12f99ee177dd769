"""The dict that opens every element of the nested tree that is not a base element."""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

from kavo_ferrant.loader.html.nested.dictionary_utils import DictionaryUtils
from kavo_ferrant.loader.html.utils.tree_walk import tag_name
from kavo_ferrant.utils.html_constants import ContentDataKeys, HTMLTags


def get_element(content_selector: Any) -> dict[str, Any] | None:
    class_ = content_selector.attrib.get(ContentDataKeys.CLASS)
    element = get_handler(tag_name(content_selector))(content_selector)
    if element is None:
        return None
    element[ContentDataKeys.CLASS] = class_
    return element


def _handle_a(content_selector: Any) -> dict[str, Any]:
    element: dict[str, Any] = {ContentDataKeys.TAG: HTMLTags.A}
    return DictionaryUtils.add_or_skip_value(element, ContentDataKeys.HREF, content_selector.attrib.get("href"))


def _handle_common(content_selector: Any) -> dict[str, Any]:
    return {ContentDataKeys.TAG: tag_name(content_selector)}


TAG_HANDLERS: dict[str, Callable[[Any], dict[str, Any]]] = {HTMLTags.A: _handle_a}


def get_handler(tag: str | None) -> Callable[[Any], dict[str, Any]]:
    return TAG_HANDLERS.get(tag, _handle_common) if tag is not None else _handle_common
