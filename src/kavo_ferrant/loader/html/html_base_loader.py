"""Source resolution and the load-function frame of the HTML loaders."""

from __future__ import annotations

import os
from collections.abc import Callable
from pathlib import Path
from typing import Any

from parsel import Selector

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.utils.html_encoding import decode_html
from kavo_ferrant.loader.html.utils.html_utils import (
    BLANK_DOCUMENT_URL,
    PageSource,
    document_url,
    is_html_content,
    page_body,
    read_html_json,
)
from kavo_ferrant.loader.html.utils.markup_bounds import check_markup_bounds
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.loader.html.utils.svg_failures import svg_failures_of_page
from kavo_ferrant.loader.loader_sources import is_regular_file, opened_file
from kavo_ferrant.utils.html_constants import MetaDataKeys

DEFAULT_SOURCE_URL = "result"
JSON_EXTENSION = ".json"
# Files that are pages by name: their markup may leave out the html element, as HTML allows.
# Compared in lower case; the loader router sends these files to the HTML loaders.
PAGE_EXTENSIONS = (".html", ".htm", ".xhtml", ".xht", ".shtml")
_GIVEN_TEXT = "given as text"

LoadFunction = Callable[[str, str, RemovedComponents | None, dict[str, Any] | None], Any]


class HTMLBaseLoader(BaseLoader):
    """Resolves an HTML file, web-document JSON or HTML text and hands it to the injected load function."""

    URL_INDEX = 0
    CONTENT_INDEX = 1
    file_error = HtmlLoadException
    text_or_path_extensions = (*PAGE_EXTENSIONS, JSON_EXTENSION)

    def __init__(self, load_from_html_string: LoadFunction) -> None:
        super().__init__()
        self._load_from_html_string = load_from_html_string

    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        html_content, url, source_metadata = self._read_source(source)
        is_file = is_regular_file(source)
        page_name = source if is_file else _GIVEN_TEXT
        if is_html_content(html_content):
            _check_bounds(html_content, page_name)
        elif is_file and (source_metadata is not None or source.lower().endswith(PAGE_EXTENSIONS)):
            _check_bounds(html_content, page_name)
            if not _has_body_content(html_content):
                raise ValueError("The provided source does not appear to be HTML.")
        else:
            raise ValueError("The provided source does not appear to be HTML.")
        removed_components = kwargs.get("removed_components")
        element_metadata = kwargs.get("element_metadata") or source_metadata
        with svg_failures_of_page(repr(source) if is_file else "the page " + _GIVEN_TEXT):
            return self._load_from_html_string(url, html_content, removed_components, element_metadata)

    @staticmethod
    def _read_source(source: str) -> tuple[str, str, dict[str, Any] | None]:
        """The page's text, its source as the metadata records it (carrying the page's absolute
        URL: a web document's own source when absolute, else a `file:` URL of the file), and the
        web document's metadata."""
        if not is_regular_file(source):
            return source, PageSource(DEFAULT_SOURCE_URL, BLANK_DOCUMENT_URL), None
        file_url = Path(source).resolve().as_uri()
        if source.lower().endswith(JSON_EXTENSION):
            document = read_html_json(source)
            if document is not None:
                content, element_metadata = document
                recorded = element_metadata.get(MetaDataKeys.SOURCE, DEFAULT_SOURCE_URL)
                if not isinstance(recorded, str):
                    return content, recorded, element_metadata
                own_url = document_url(recorded)
                return content, PageSource(recorded, file_url if own_url == BLANK_DOCUMENT_URL else own_url), element_metadata
        with opened_file(source) as file:
            text = decode_html(file.read())
        return text.replace("\r\n", "\n").replace("\r", "\n"), PageSource(os.path.basename(source), file_url), None


def _check_bounds(html_content: str, page_name: str) -> None:
    try:
        markup = html_content.encode("utf-8")
    except UnicodeEncodeError as error:
        raise HtmlLoadException(
            f"The page {page_name} holds the character {error.object[error.start]!r} at position {error.start},"
            " a lone surrogate that no page can encode; replace it before loading the page."
        ) from error
    check_markup_bounds(markup, page_name)


def _has_body_content(html_content: str) -> bool:
    body = page_body(Selector(text=html_content))
    return bool(body.xpath("*") or body.xpath("text()[normalize-space()]"))
