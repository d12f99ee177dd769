"""Fetches one page through the Firecrawl scraping service into a web-document JSON file."""

from __future__ import annotations

import json
from collections.abc import Mapping
from typing import Any

from firecrawl import Firecrawl

from kavo_ferrant.downloader.base_downloader import BaseDownloader
from kavo_ferrant.downloader.html.utils.web_utils import generate_filename_from_url
from kavo_ferrant.downloader.html.web_document import element_metadata
from kavo_ferrant.utils.file_utils import save_to_json
from kavo_ferrant.utils.url_credentials import secrets_hidden_in_errors, strip_credentials

DEFAULT_FORMATS = ["html"]
# The result record names the raw HTML "raw_html"; the service's own name for it is "rawHtml".
_RAW_HTML_KEYS = ("rawHtml", "raw_html")


class HTMLFirecrawlDownloader(BaseDownloader):
    """Every keyword of ``download`` is a scrape option; the formats the service answers are kept beside "content"."""

    def __init__(self, api_key: str, api_url: str | None = None) -> None:
        options = {"api_key": api_key}
        if api_url:
            options["api_url"] = api_url
        self.firecrawl_instance = Firecrawl(**options)

    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        if kwargs.get("formats") is None:
            kwargs["formats"] = list(DEFAULT_FORMATS)
        with secrets_hidden_in_errors(source):
            response = self.firecrawl_instance.scrape(source, **kwargs)
        result = strip_credentials(self._clean_firecrawl_response(response), source)
        result["element_metadata"] = element_metadata(source)
        document = self._set_content_from_formats(result, kwargs["formats"])
        return [save_to_json(document, output, generate_filename_from_url(source))]

    def _clean_firecrawl_response(self, response: Any) -> dict[str, Any]:
        """The result's entries that JSON can hold, each kept or dropped whole."""
        cleaned: dict[str, Any] = {}
        for key, value in response.model_dump(exclude_none=True).items():
            try:
                json.dumps(value)
            except (TypeError, ValueError):
                continue
            cleaned[key] = value
        return cleaned

    def _set_content_from_formats(self, result: Mapping[str, Any], formats: list[Any]) -> dict[str, Any]:
        """A copy with the asked HTML moved under "content": "html" first, else the raw HTML."""
        document = dict(result)
        if "html" in formats and "html" in document:
            document["content"] = document.pop("html")
        elif "rawHtml" in formats:
            key = next((key for key in _RAW_HTML_KEYS if key in document), None)
            if key is not None:
                document["content"] = document.pop(key)
        return document
