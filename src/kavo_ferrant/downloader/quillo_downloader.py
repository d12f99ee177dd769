"""Fetches one web page through the Quillo web service and stores its answer as a JSON file."""

from __future__ import annotations

import os
import uuid
from collections.abc import Mapping
from typing import Any

import httpx
from kavo_core.concurrency import syncify
from kavo_core.utils.retry import RetryConfig
from quillo_sdk.web.client import WebSearchClient
from quillo_sdk.web.models import GetWebPageRequest

from kavo_ferrant.downloader.exceptions import RequestFailedError
from kavo_ferrant.downloader.file_names import write_json_file
from kavo_ferrant.downloader.retryable_downloader import RetryableDownloader
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.url_credentials import redact_url, strip_credentials


class QuilloDownloader(RetryableDownloader):
    """One asynchronous exchange with Quillo per attempt: open, authenticate, fetch, close."""

    NETWORK_RETRY_EXCEPTIONS = (httpx.TimeoutException, httpx.ConnectError)

    def __init__(
        self, base_url: str, token: str, retry_config: RetryConfig | Mapping[str, Any] | None = None
    ) -> None:
        self.base_url = base_url
        self.token = token
        super().__init__(retry_config)

    @normalize_errors
    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        return_html = kwargs.get("return_html", False)
        schema = kwargs.get("schema")
        if isinstance(schema, list):
            schema = self._fields_to_json_schema(schema)
        request = GetWebPageRequest(source=source, return_html=return_html, json_schema=schema)

        self.logger.info("Fetching web page from Quillo: %s", redact_url(source))
        try:
            payload = self._retry_executor(self._fetch_data, request)
        except httpx.HTTPError as error:
            raise self._request_failed(error) from error
        self.logger.info("Successfully fetched web page: %s", redact_url(source))
        payload = strip_credentials(payload, source)

        os.makedirs(output, exist_ok=True)
        path = os.path.join(output, f"quillo_{uuid.uuid4()}.json")
        write_json_file(path, payload, self._cleanup_file_on_error)
        self.logger.info("Successfully downloaded data to %s", path)
        return [path]

    @staticmethod
    def _fields_to_json_schema(fields: list[str]) -> dict[str, Any]:
        return {
            "type": "object",
            "properties": {name: {"type": "string"} for name in fields},
            "required": list(fields),
        }

    def _fetch_data(self, request: GetWebPageRequest) -> Any:
        return syncify(self._fetch_data_async)(request)

    async def _fetch_data_async(self, request: GetWebPageRequest) -> Any:
        async with WebSearchClient(base_url=self.base_url) as client:
            await client.authenticate(token=self.token)
            payload = await client.fetch_web_page(request, timeout=self.retry_config.timeout)
        return payload

    def _should_retry(self, exc: BaseException) -> bool:
        if isinstance(exc, httpx.HTTPStatusError) and exc.response is not None:
            return exc.response.status_code in self.RETRYABLE_HTTP_STATUS_CODES
        return isinstance(exc, self.NETWORK_RETRY_EXCEPTIONS)

    def _request_failed(self, error: httpx.HTTPError) -> RequestFailedError:
        if isinstance(error, httpx.HTTPStatusError):
            reason = f"HTTP {error.response.status_code}"
        else:
            reason = type(error).__name__
        return RequestFailedError(
            f"The request to Quillo failed ({reason}). Please try again, or contact support if it keeps failing.",
            component=type(self).__name__,
            error=error,
        )
