"""The flat HTML loader: a page as a flat list of element dicts headed by its title element."""

from __future__ import annotations

from typing import Any

from parsel import Selector, SelectorList

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.flat.html_flat_base_handler import emit_leaf
from kavo_ferrant.loader.html.flat.html_flat_merger import BLANK, merge_html_elements, strip_edges
from kavo_ferrant.loader.html.flat.html_flat_table_records import (
    CellRecord,
    RowRecord,
    as_elements,
    text_cell,
    text_row,
)
from kavo_ferrant.loader.html.html_base_loader import HTMLBaseLoader
from kavo_ferrant.loader.html.utils.html_utils import extract_html_head, extract_html_title_tag, page_body, page_response
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.tree_walk import Visit, child_nodes, read_leaf, walk, wrapped_per_level
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils import html_constants
from kavo_ferrant.utils.html_constants import LEAF_TAGS, HTMLTags

_UNKNOWN_TAG = "unknown"


def _tag_for_message(content_selector: Any) -> str:
    try:
        return content_selector.xpath("name()").get() or _UNKNOWN_TAG
    except Exception:
        return _UNKNOWN_TAG


def _tag_failure(error: Exception, levels: list[Any]) -> HtmlLoadException:
    return wrapped_per_level(error, levels, lambda node: f"Failed to process HTML tag <{_tag_for_message(node)}>: ")


def _table_record(
    node: Any, tag: str | None, depth: int, html_head: ElementMetadata, removed_components: RemovedComponents | None
) -> CellRecord | RowRecord | None:
    """A row or cell of text read straight off the tree, where the walk would open no container past the limit."""
    root = getattr(node, "root", None)
    if root is None:
        return None
    limit = html_constants.MAX_NESTING_DEPTH
    if tag == HTMLTags.TR and depth + 1 < limit:
        return text_row(root, html_head, removed_components)
    if tag in (HTMLTags.TD, HTMLTags.TH) and depth < limit:
        return text_cell(root, html_head)
    return None


def _walk(root: Any, html_head: ElementMetadata, removed_components: RemovedComponents | None) -> list[Element]:
    # Nothing changes the head on the way: every element made from it gets a copy of its own.
    def enter(node: Any, depth: int) -> Visit[ElementMetadata, Any]:
        leaf = read_leaf(node, removed_components)
        if leaf is not None and leaf.text is not None:
            return Visit(output=[_with_blanks(element, node) for element in emit_leaf(node, leaf, html_head)])
        if leaf is None and _is_blank_text(node):
            return Visit(output=[BLANK])
        if leaf is None or leaf.is_leaf(LEAF_TAGS):
            return Visit(output=emit_leaf(node, leaf, html_head))
        record = _table_record(node, leaf.tag, depth, html_head, removed_components)
        if record is not None:
            return Visit(output=[record])
        return Visit(frame=html_head, children=child_nodes(node))

    def close(node: Any, head: ElementMetadata, contents: list[Any]) -> list[Any]:
        return merge_html_elements(node, contents, head)

    elements = as_elements([item for item in walk(root, enter, close, _tag_failure) if item is not BLANK])
    return [strip_edges(element) for element in elements]


def _is_blank_text(node: Any) -> bool:
    raw = getattr(node, "root", None)
    return isinstance(raw, str) and raw.isspace()


def _with_blanks(element: Element, node: Any) -> Element:
    """A text keeps a blank at each end where its markup had white space, so the merger joins it rightly."""
    raw = getattr(node, "root", node)
    if isinstance(raw, str):
        element.text = f"{' ' if raw[:1].isspace() else ''}{element.text}{' ' if raw[-1:].isspace() else ''}"
    return element


class HTMLFlatLoader(HTMLBaseLoader):
    """``load(source)``: an HTML file, a web-document JSON file or HTML text to a flat list of element dicts
    (Markdown-like text, the tag path in ``metadata["html_tags"]``, links, pipe tables, media). Raises ValueError
    for a source that is no HTML, ``HtmlLoadException`` for a page past the nesting, table or attribute bounds."""

    def __init__(self) -> None:
        def _load_from_html_string(
            url: str,
            html_content: str,
            removed_components: RemovedComponents | None = None,
            element_metadata: dict[str, Any] | None = None,
        ) -> list[dict[str, Any]]:
            response = page_response(url, html_content)
            removed = removed_components or RemovedComponents()
            html_head = extract_html_head(response, element_metadata, url)
            title = extract_html_title_tag(html_head)
            body = HTMLFlatLoader.extract_html_element(page_body(response), html_head, removed)
            return Element.to_list_dict(title + body)

        super().__init__(_load_from_html_string)

    @classmethod
    def extract_html_element(
        cls,
        content_selector: SelectorList | Selector,
        html_head: ElementMetadata,
        removed_components: RemovedComponents | None,
    ) -> list[Element]:
        return _walk(content_selector, html_head, removed_components)
