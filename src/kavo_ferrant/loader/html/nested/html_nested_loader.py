"""The nested HTML loader: a page body as a tree of plain tag dicts, the first node carrying the head metadata."""

from __future__ import annotations

from typing import Any


from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.html_base_loader import HTMLBaseLoader
from kavo_ferrant.loader.html.nested.html_nested_base_handler import get_element_content
from kavo_ferrant.loader.html.utils.html_utils import extract_html_head, page_body, page_response
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.utils.html_constants import ContentDataKeys, MetaDataKeys

_BODY = "body"


def _empty_body() -> dict[str, Any]:
    return {ContentDataKeys.TAG: _BODY, ContentDataKeys.CLASS: None, ContentDataKeys.CONTENT: []}


def _load_from_html_string_to_nested(
    url: str,
    html_content: str,
    removed_components: RemovedComponents | None = None,
    element_metadata: dict[str, Any] | None = None,
) -> list[dict[str, Any]]:
    try:
        response = page_response(url, html_content)
        removed = removed_components or RemovedComponents()
        metadata = extract_html_head(response, element_metadata, url).model_dump()
        # A frameset page may have no body at all; it reads as an empty one.
        selector = page_body(response)
        body = get_element_content(selector, removed)[0] if selector else _empty_body()
        # A body with nothing to read is its own only node, so the head metadata (the title) still has a holder.
        nodes = body[ContentDataKeys.CONTENT] or [body]
        nodes[0][MetaDataKeys.METADATA] = metadata
        return nodes
    except Exception as error:
        raise HtmlLoadException(f"Failed to get info from response: {error}") from error


class HTMLNestedLoader(HTMLBaseLoader):
    """``load(source)``: an HTML file, a web-document JSON file or HTML text to a tree of tag dicts, for
    ``HTMLNestedParser`` to turn into elements. Raises ValueError for a source that is no HTML,
    ``HtmlLoadException`` for a page past the nesting, table or attribute bounds."""

    def __init__(self) -> None:
        super().__init__(_load_from_html_string_to_nested)
