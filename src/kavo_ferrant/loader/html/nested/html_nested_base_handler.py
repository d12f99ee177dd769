"""The walk of the nested HTML tree, the base-element test and the handlers of base elements."""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.nested.dictionary_utils import DictionaryUtils
from kavo_ferrant.loader.html.nested.html_nested_element_handler import get_element
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.string_utils import StringUtils
from kavo_ferrant.loader.html.utils.table_utils import TableUtils
from kavo_ferrant.loader.html.utils.tree_walk import (
    Leaf,
    Visit,
    child_nodes,
    is_leaf,
    read_leaf,
    tag_name,
    walk,
    wrapped_per_level,
)
from kavo_ferrant.utils.html_constants import LEAF_TAGS, ContentDataKeys, HTMLTags

_FAILURE_PREFIX = "Failed to get element content: "
_BASE_TAGS = LEAF_TAGS | {HTMLTags.TABLE}


def _wrapped(error: Exception, levels: list[Any]) -> HtmlLoadException:
    return wrapped_per_level(error, levels, lambda _: _FAILURE_PREFIX)


def _enter(removed_components: RemovedComponents | None) -> Callable[[Any], Visit[dict[str, Any], dict[str, Any]]]:
    def enter(node: Any, _: int) -> Visit[dict[str, Any], dict[str, Any]]:
        leaf = read_leaf(node, removed_components)
        if leaf is None or leaf.is_leaf(_BASE_TAGS):
            return Visit(output=_emit_leaf(node, leaf))
        return Visit(frame=get_element(node), children=child_nodes(node))

    return enter


def _close(_: Any, element: dict[str, Any], nodes: list[dict[str, Any]]) -> list[dict[str, Any]]:
    element[ContentDataKeys.CONTENT] = nodes
    return [element]


def get_element_content(content_selector: Any, removed_components: RemovedComponents | None) -> list[dict[str, Any]]:
    return walk(content_selector, _enter(removed_components), _close, _wrapped)


def is_base_element(content_selector: Any, removed_components: RemovedComponents | None) -> bool:
    return is_leaf(content_selector, removed_components, _BASE_TAGS)


def create_text_dict(message: str) -> dict[str, Any]:
    return {ContentDataKeys.TAG: HTMLTags.TEXT, ContentDataKeys.CONTENT: message}


def handle_base_element(content_selector: Any, removed_components: RemovedComponents | None) -> list[dict[str, Any]]:
    return _emit_leaf(content_selector, read_leaf(content_selector, removed_components))


def _emit_leaf(content_selector: Any, leaf: Leaf | None) -> list[dict[str, Any]]:
    if leaf is None:
        return []
    if leaf.text is not None:
        return [create_text_dict(leaf.text)]
    handler = get_handler(leaf.tag)
    node = handler(content_selector) if handler else None
    if node is None:
        return []
    node[ContentDataKeys.CLASS] = content_selector.attrib.get(ContentDataKeys.CLASS)
    return [node]


def _handle_br(_: Any) -> dict[str, Any]:
    return {ContentDataKeys.TAG: HTMLTags.BR, ContentDataKeys.CONTENT: "\n"}


def _handle_table(content_selector: Any) -> dict[str, Any]:
    return {ContentDataKeys.TAG: HTMLTags.TABLE, ContentDataKeys.CONTENT: [TableUtils(content_selector).get_table()]}


def _handle_img(content_selector: Any) -> dict[str, Any] | None:
    attributes = content_selector.attrib
    node: dict[str, Any] = {ContentDataKeys.TAG: HTMLTags.IMG}
    DictionaryUtils.add_or_skip_value(node, ContentDataKeys.ALT, attributes.get(ContentDataKeys.ALT))
    src = attributes.get(ContentDataKeys.SRC)
    if not src:
        return None
    node[ContentDataKeys.SRC] = src
    return node


def _handle_input(content_selector: Any) -> dict[str, Any] | None:
    attributes = content_selector.attrib
    text = attributes.get(ContentDataKeys.PLACEHOLDER) or attributes.get(ContentDataKeys.VALUE)
    if text is None:
        return None
    return {ContentDataKeys.TAG: HTMLTags.INPUT, ContentDataKeys.CONTENT: [create_text_dict(text)]}


def _handle_svg(content_selector: Any) -> dict[str, Any]:
    return {ContentDataKeys.TAG: HTMLTags.SVG, ContentDataKeys.CONTENT: StringUtils.clean_text(content_selector.get())}


def _handle_source(content_selector: Any) -> dict[str, Any] | None:
    attributes = content_selector.attrib
    src = attributes.get(ContentDataKeys.SRC)
    source_type = attributes.get(ContentDataKeys.TYPE)
    if not src and not source_type:
        return None
    return {ContentDataKeys.TAG: HTMLTags.SOURCE, ContentDataKeys.SRC: src, ContentDataKeys.TYPE: source_type}


def _handle_media(content_selector: Any) -> dict[str, Any]:
    node: dict[str, Any] = {ContentDataKeys.TAG: tag_name(content_selector)}
    DictionaryUtils.add_or_skip_value(node, ContentDataKeys.SRC, content_selector.attrib.get(ContentDataKeys.SRC))
    source = _handle_source(content_selector.css(":scope > *"))
    if node.get(ContentDataKeys.SRC) is None and source is not None:
        node[ContentDataKeys.SRC] = source[ContentDataKeys.SRC]
    return node


def _handle_frame(tag: str, content_selector: Any) -> dict[str, Any]:
    node: dict[str, Any] = {ContentDataKeys.TAG: tag}
    return DictionaryUtils.add_or_skip_value(node, ContentDataKeys.SRC, content_selector.attrib.get(ContentDataKeys.SRC))


def _handle_iframe(content_selector: Any) -> dict[str, Any]:
    return _handle_frame(HTMLTags.IFRAME, content_selector)


def _handle_embed(content_selector: Any) -> dict[str, Any]:
    return _handle_frame(HTMLTags.EMBED, content_selector)


TAG_HANDLERS: dict[str, Callable[[Any], dict[str, Any] | None]] = {
    HTMLTags.TABLE: _handle_table,
    HTMLTags.IMG: _handle_img,
    HTMLTags.INPUT: _handle_input,
    HTMLTags.SVG: _handle_svg,
    HTMLTags.AUDIO: _handle_media,
    HTMLTags.VIDEO: _handle_media,
    HTMLTags.IFRAME: _handle_iframe,
    HTMLTags.EMBED: _handle_embed,
    HTMLTags.BR: _handle_br,
}


def get_handler(tag: str) -> Callable[[Any], dict[str, Any] | None] | None:
    return TAG_HANDLERS.get(tag)
