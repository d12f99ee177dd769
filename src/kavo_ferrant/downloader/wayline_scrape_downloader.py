"""Asks the Wayline crawl service to scrape one page and writes its answer with element metadata."""

from __future__ import annotations

import os
import uuid
from collections.abc import Mapping
from typing import Any

import requests
from kavo_core.utils.retry import RetryConfig

from kavo_ferrant.downloader.exceptions import InvalidInputError
from kavo_ferrant.downloader.file_names import write_json_file
from kavo_ferrant.downloader.retryable_downloader import RetryableDownloader
from kavo_ferrant.downloader.wayline_downloader import (
    WAYLINE_NETWORK_ERRORS,
    wayline_headers,
    wayline_request_failed,
    wayline_should_retry,
)
from kavo_ferrant.loader.loader_utils import create_base_element_metadata
from kavo_ferrant.model.element_metadata import HTML
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.url_credentials import hide_password, redact_url, strip_credentials, without_userinfo

WAYLINE_SCRAPE_RESULT_KEY = "wayline_scrape_result"


class WaylineScrapeDownloader(RetryableDownloader):
    """Scrapes a page through the domain-specific or the general Wayline scrape endpoint."""

    NETWORK_RETRY_EXCEPTIONS = WAYLINE_NETWORK_ERRORS
    GENERAL_SCRAPE_BODY_PARAMS = ("response_type", "schema", "prompt", "cache")

    @normalize_errors
    def __init__(
        self,
        scrape_endpoint_url: str,
        general_scrape_endpoint_url: str,
        retry_config: RetryConfig | Mapping[str, Any] | None = None,
        api_key: str | None = None,
    ) -> None:
        self.scrape_endpoint_url = scrape_endpoint_url
        self.general_scrape_endpoint_url = general_scrape_endpoint_url
        self.api_key = api_key
        self.session = requests.Session()
        super().__init__(retry_config)

    @normalize_errors
    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        use_general_scraper = kwargs.get("use_general_scraper")
        if not isinstance(use_general_scraper, bool):
            raise InvalidInputError(
                f"use_general_scraper must be True or False, got {use_general_scraper!r}. Please set it to True "
                "to use the general scraper (supports response_type, schema, prompt, cache) or False for the "
                "standard scraper, and try again.",
                component=type(self).__name__,
            )
        general_params = self._collect_general_scrape_params(kwargs)
        if not use_general_scraper and general_params:
            raise InvalidInputError(
                ", ".join(general_params) + " can only be used with the general scraper. Please set "
                "use_general_scraper to True, or remove them, and try again.",
                component=type(self).__name__,
            )
        endpoint = self.general_scrape_endpoint_url if use_general_scraper else self.scrape_endpoint_url
        body = {"url": source, **general_params}

        self.logger.info(
            "Scraping URL from Wayline API " + endpoint + " with request body: " + hide_password(str(body), source)
        )
        try:
            payload = self._retry_executor(self._fetch_data, endpoint, body)
        except requests.RequestException as error:
            raise wayline_request_failed(type(self).__name__, error) from error
        self.logger.info("Successfully scraped URL from Wayline API: " + redact_url(source))

        content = {
            "element_metadata": create_base_element_metadata(without_userinfo(source), HTML).model_dump(),
            WAYLINE_SCRAPE_RESULT_KEY: strip_credentials(payload, source),
        }
        os.makedirs(output, exist_ok=True)
        path = os.path.join(output, f"wayline_scrape_{uuid.uuid4()}.json")
        write_json_file(path, content, self._cleanup_file_on_error)
        self.logger.info("Successfully downloaded data to " + path)
        return [path]

    @staticmethod
    def _fields_to_schema(fields: list[str]) -> dict[str, str]:
        return dict.fromkeys(fields, "string")

    def _collect_general_scrape_params(self, kwargs: Mapping[str, Any]) -> dict[str, Any]:
        params: dict[str, Any] = {}
        for name in self.GENERAL_SCRAPE_BODY_PARAMS:
            value = kwargs.get(name)
            if value is None:
                continue
            if name == "schema" and isinstance(value, list):
                value = self._fields_to_schema(value)
            params[name] = value
        return params

    def _build_request_headers(self) -> dict[str, str]:
        return wayline_headers(self.api_key)

    def _fetch_data(self, endpoint_url: str, request_body: dict[str, Any]) -> Any:
        response = self.session.post(
            endpoint_url,
            json=request_body,
            headers=self._build_request_headers(),
            timeout=self.retry_config.timeout,
        )
        response.raise_for_status()
        return response.json()

    def _should_retry(self, exc: BaseException) -> bool:
        return wayline_should_retry(self, exc)
