"""Fetches one page over plain HTTP, with the session's retries, into a web-document JSON file."""

from __future__ import annotations

from typing import Any

import requests
from kavo_core.logging import LoggerManager

from kavo_ferrant.downloader.base_downloader import BaseDownloader
from kavo_ferrant.downloader.direct_file_url_downloader import (
    DownloadTooLargeError,
    checked_deadline,
    request_failed,
)
from kavo_ferrant.downloader.html.utils.web_utils import generate_filename_from_url
from kavo_ferrant.downloader.html.web_document import build_web_document
from kavo_ferrant.utils.exception_utils import normalize_errors
from kavo_ferrant.utils.file_utils import save_to_json
from kavo_ferrant.utils.http_deadline import DeadlineRetry, FetchDeadline, session_with_deadlines
from kavo_ferrant.utils.url_credentials import redact_url

RETRY_STATUS_CODES = [429, 500, 502, 503, 504]
# A page body larger than this is refused: it would be held whole in memory.
DEFAULT_MAX_CONTENT_BYTES = 50 * 1024**2
DEFAULT_READ_TIMEOUT_SECONDS = 30.0
DEFAULT_DEADLINE_SECONDS = 300.0
_CHUNK_SIZE = 65536
_UNSET: Any = object()


class RequestsDownloader(BaseDownloader):
    """One GET per page; the body, within ``max_content_bytes``, becomes the file's "content".

    ``timeout`` bounds each connect and read (none: no bound), ``deadline`` the whole exchange,
    retries included; both in seconds.
    """

    @normalize_errors
    def __init__(
        self,
        max_retries: int = 3,
        timeout: float | None = DEFAULT_READ_TIMEOUT_SECONDS,
        proxies: dict[str, str] | None = None,
        max_content_bytes: int = DEFAULT_MAX_CONTENT_BYTES,
        deadline: float = DEFAULT_DEADLINE_SECONDS,
    ) -> None:
        self.max_retries = max_retries
        self.timeout = timeout
        self.deadline = self._checked_deadline(deadline)
        self.proxies = proxies
        self.max_content_bytes = max_content_bytes
        self.logger = LoggerManager().get_logger(__name__)
        self.session = self._create_session_with_retry()

    def _create_session_with_retry(self) -> requests.Session:
        retry = DeadlineRetry(
            total=self.max_retries,
            status_forcelist=RETRY_STATUS_CODES,
            allowed_methods=["GET", "HEAD"],
            backoff_factor=1,
        )
        return session_with_deadlines(max_retries=retry)

    @normalize_errors
    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        timeout = kwargs.get("timeout", self.timeout)
        deadline = FetchDeadline(self._checked_deadline(kwargs.get("deadline", self.deadline)), "deadline")
        proxies = kwargs.get("proxies", self.proxies)
        max_retries = kwargs.get("max_retries", self.max_retries)
        if max_retries != self.max_retries:
            self.max_retries = max_retries
            self.session = self._create_session_with_retry()

        shown = redact_url(source)
        self.logger.info("Downloading HTML content from: %s", shown)
        try:
            with deadline.cutting():
                body, content_type = self._fetch(source, timeout, proxies)
        except requests.RequestException as error:
            raise request_failed(type(self).__name__, source, error)
        document = self._convert_to_json(source, body, content_type)
        path = save_to_json(document, output, generate_filename_from_url(source))
        self.logger.info("Successfully downloaded HTML content from: %s", shown)
        return [path]

    def _fetch(self, source: str, timeout: float | None, proxies: dict[str, str] | None) -> tuple[bytes, str]:
        with self.session.get(source, timeout=timeout, proxies=proxies, stream=True) as response:
            response.raise_for_status()
            limit = self.max_content_bytes
            declared = response.headers.get("Content-Length", "")
            if declared.isdigit() and int(declared) > limit:
                raise self._too_large(response)
            chunks: list[bytes] = []
            size = 0
            for chunk in response.iter_content(chunk_size=_CHUNK_SIZE):
                size += len(chunk)
                if size > limit:
                    raise self._too_large(response)
                chunks.append(chunk)
            return b"".join(chunks), response.headers.get("Content-Type", "")

    def _checked_deadline(self, seconds: Any) -> float:
        return checked_deadline("deadline", seconds, type(self).__name__)

    def _too_large(self, response: requests.Response) -> DownloadTooLargeError:
        return DownloadTooLargeError(
            f"the page is larger than the size limit of {self.max_content_bytes} bytes", response=response
        )

    def _convert_to_json(self, url: str, html_content: bytes, content_type: str | None = None) -> dict[str, Any]:
        return build_web_document(url, html_content, content_type)
