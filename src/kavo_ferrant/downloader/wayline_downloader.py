"""Downloads records that the Wayline crawl service has stored, as one JSON file."""

from __future__ import annotations

import os
import re
import uuid
from collections.abc import Mapping
from typing import Any

import requests
import urllib3
from kavo_core.utils.retry import RetryConfig

from kavo_ferrant.downloader.exceptions import InvalidInputError, RequestFailedError
from kavo_ferrant.downloader.file_names import fit_name, write_json_file
from kavo_ferrant.downloader.retryable_downloader import RetryableDownloader
from kavo_ferrant.utils.exception_utils import normalize_errors

_SANITIZE_PATTERN = re.compile("[^a-z0-9]+")

WAYLINE_NETWORK_ERRORS = (
    requests.exceptions.ChunkedEncodingError,
    requests.exceptions.ConnectionError,
    urllib3.exceptions.ProtocolError,
)


def wayline_headers(api_key: str | None) -> dict[str, str]:
    """The one header Wayline needs: its API key, when there is one."""
    return {"x-api-key": api_key} if api_key else {}


def wayline_should_retry(downloader: RetryableDownloader, exc: BaseException) -> bool:
    """Retry the retryable HTTP statuses and the network errors of the requests library."""
    if isinstance(exc, requests.HTTPError) and exc.response is not None:
        return exc.response.status_code in downloader.RETRYABLE_HTTP_STATUS_CODES
    return isinstance(exc, downloader.NETWORK_RETRY_EXCEPTIONS)


def wayline_request_failed(component: str, error: requests.RequestException) -> RequestFailedError:
    if isinstance(error, requests.HTTPError) and error.response is not None:
        reason = f"HTTP {error.response.status_code}"
    else:
        reason = type(error).__name__
    return RequestFailedError(
        f"The request to Wayline failed ({reason}). Please try again, or contact support if it keeps failing.",
        component=component,
        error=error,
    )


class WaylineDownloader(RetryableDownloader):
    """Fetches stored Wayline records for comma-separated domains and a date window."""

    NETWORK_RETRY_EXCEPTIONS = WAYLINE_NETWORK_ERRORS
    OPTIONAL_QUERY_PARAMS = ["queries", "schema", "page", "page_size", "after_timestamp"]

    @normalize_errors
    def __init__(
        self,
        endpoint_url: str,
        retry_config: RetryConfig | Mapping[str, Any] | None = None,
        api_key: str | None = None,
    ) -> None:
        self.endpoint_url = endpoint_url
        self.api_key = api_key
        self.session = requests.Session()
        super().__init__(retry_config)

    @normalize_errors
    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        missing = [name for name in ("start_date", "end_date") if not kwargs.get(name)]
        if missing:
            raise InvalidInputError(
                "Wayline download is missing " + " and ".join(missing) + ". Please provide both as ISO 8601 "
                "datetimes with a timezone (e.g. 2024-01-01T00:00:00Z) and try again.",
                component=type(self).__name__,
            )
        query_params: dict[str, Any] = {
            "start_date": kwargs["start_date"],
            "end_date": kwargs["end_date"],
            "domains": source,
        }
        for name in self.OPTIONAL_QUERY_PARAMS:
            if kwargs.get(name) is not None:
                query_params[name] = kwargs[name]

        self.logger.info("Fetching data from Wayline API with query params: " + str(query_params))
        try:
            payload = self._retry_executor(self._fetch_data, query_params)
        except requests.RequestException as error:
            raise wayline_request_failed(type(self).__name__, error) from error
        self.logger.info("Successfully fetched data from Wayline API with query params: " + str(query_params))

        os.makedirs(output, exist_ok=True)
        sanitized = _SANITIZE_PATTERN.sub("_", source.lower())
        path = os.path.join(output, fit_name("wayline_", sanitized, f"_{uuid.uuid4()}.json"))
        write_json_file(path, payload, self._cleanup_file_on_error)
        self.logger.info("Successfully downloaded data to " + path)
        return [path]

    def _build_request_headers(self) -> dict[str, str]:
        return wayline_headers(self.api_key)

    def _fetch_data(self, query_params: dict[str, Any]) -> Any:
        response = self.session.get(
            self.endpoint_url,
            params=query_params,
            headers=self._build_request_headers(),
            timeout=self.retry_config.timeout,
        )
        response.raise_for_status()
        return response.json()

    def _should_retry(self, exc: BaseException) -> bool:
        return wayline_should_retry(self, exc)
