"""Source resolution and the load-function frame of the HTML loaders."""

from __future__ import annotations

import os
from collections.abc import Callable
from typing import Any

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.html.utils.html_utils import is_html_content, read_html_json
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.utils.html_constants import MetaDataKeys

DEFAULT_SOURCE_URL = "result"
JSON_EXTENSION = ".json"

LoadFunction = Callable[[str, str, RemovedComponents | None, dict[str, Any] | None], Any]


class HTMLBaseLoader(BaseLoader):
    """Resolves an HTML file, web-document JSON or HTML text and hands it to the injected load function."""

    URL_INDEX = 0
    CONTENT_INDEX = 1

    def __init__(self, load_from_html_string: LoadFunction) -> None:
        super().__init__()
        self._load_from_html_string = load_from_html_string

    def load(
        self, source: str, loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        html_content, url, source_metadata = self._read_source(source)
        if not is_html_content(html_content):
            raise ValueError("The provided source does not appear to be HTML.")
        removed_components = kwargs.get("removed_components")
        element_metadata = kwargs.get("element_metadata") or source_metadata
        return self._load_from_html_string(url, html_content, removed_components, element_metadata)

    @staticmethod
    def _read_source(source: str) -> tuple[str, str, dict[str, Any] | None]:
        if not os.path.isfile(source):
            return source, DEFAULT_SOURCE_URL, None
        if source.lower().endswith(JSON_EXTENSION):
            document = read_html_json(source)
            if document is not None:
                content, element_metadata = document
                return content, element_metadata.get(MetaDataKeys.SOURCE, DEFAULT_SOURCE_URL), element_metadata
        with open(source, encoding="utf-8") as file:
            return file.read(), os.path.basename(source), None
