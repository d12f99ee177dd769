"""The nested HTML loader: a page body as a tree of plain tag dicts, the first node carrying the head metadata."""

from __future__ import annotations

from typing import Any

from scrapy.http import HtmlResponse

from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.html_base_loader import HTMLBaseLoader
from kavo_ferrant.loader.html.nested.html_nested_base_handler import get_element_content
from kavo_ferrant.loader.html.utils.html_utils import extract_html_head
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.utils.html_constants import ContentDataKeys, MetaDataKeys


def _load_from_html_string_to_nested(
    url: str,
    html_content: str,
    removed_components: RemovedComponents | None = None,
    element_metadata: dict[str, Any] | None = None,
) -> list[dict[str, Any]]:
    try:
        response = HtmlResponse(url=url, body=html_content, encoding="utf-8")
        removed = removed_components or RemovedComponents()
        metadata = extract_html_head(response, element_metadata).model_dump()
        body = get_element_content(response.css("body"), removed)[0]
        nodes = body[ContentDataKeys.CONTENT]
        nodes[0][MetaDataKeys.METADATA] = metadata
        return nodes
    except Exception as error:
        raise HtmlLoadException(f"Failed to get info from response: {error}") from error


class HTMLNestedLoader(HTMLBaseLoader):
    def __init__(self) -> None:
        super().__init__(_load_from_html_string_to_nested)
