"""Tells what kind of source a caller holds, so it can pick the step that fetches it."""

from __future__ import annotations

import os
import re
from typing import Any

import requests
from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.model.downloader_type import DOWNLOADER_TYPE_KEY, DownloaderType
from kavo_ferrant.xrn_router._paths import is_regular_file
from kavo_ferrant.xrn_router._patterns import YOUTUBE_PATTERN
from kavo_ferrant.xrn_router.base_xrn_router import BaseXRNRouter

_INPUT_TYPE_BYPASS = {
    "wayline": DownloaderType.WAYLINE,
    "youtube_url": DownloaderType.YOUTUBE_URL,
    "direct_file_url": DownloaderType.DIRECT_FILE_URL,
}

_YOUTUBE_PATTERN = YOUTUBE_PATTERN

_FILE_ID = r"[A-Za-z0-9_-]+"
_GOOGLE_DRIVE_PATTERNS = [
    re.compile(r"https?://drive\.google\.com/file/d/" + _FILE_ID, re.IGNORECASE),
    re.compile(r"https?://drive\.google\.com/open\?id=" + _FILE_ID, re.IGNORECASE),
    re.compile(r"https?://drive\.google\.com/uc\?id=" + _FILE_ID, re.IGNORECASE),
    re.compile(r"https?://docs\.google\.com/(?:document|spreadsheets|presentation|drawings)/d/" + _FILE_ID, re.IGNORECASE),
]

_HEAD_REQUEST_TIMEOUT = 5

_CONTENT_DISPOSITION_FILENAME_PATTERN = re.compile(
    r"filename\*?=(?:UTF-8'')?(?:\"[^\"]*\"|'[^']*'|[^;,\s]+)", re.IGNORECASE
)

_URL_SCHEMES = ("http://", "https://")


class DownloaderRouter(BaseXRNRouter):
    """Answers a local file, a video-site link, a file-storage link, a served file, a web page or a crawl domain."""

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def route(self, source: str | os.PathLike[str], *args: Any, **kwargs: Any) -> dict[str, Any]:
        """A path, URL or domain to ``{"downloader_type": DownloaderType}`` (a local file, a served file, a web
        page, a crawl...); ``input_type`` may name it. Raises nothing; an unknown source is ``UNCATEGORIZED``."""
        self.logger.debug("Routing source: " + str(source))
        downloader_type = self._classify(source, kwargs.get("input_type"), kwargs.get("ca_certs_path"))
        self.logger.debug(
            "Successfully routed source: " + str(source) + " to downloader type: " + downloader_type.value
        )
        return {DOWNLOADER_TYPE_KEY: downloader_type}

    def _classify(self, source: Any, input_type: Any, ca_certs_path: str | None) -> DownloaderType:
        if isinstance(input_type, str) and input_type in _INPUT_TYPE_BYPASS:
            return _INPUT_TYPE_BYPASS[input_type]
        if not isinstance(source, str):
            return DownloaderType.UNCATEGORIZED
        if is_regular_file(source):
            return DownloaderType.LOCAL_FILE
        if not source.startswith(_URL_SCHEMES):
            return DownloaderType.UNCATEGORIZED
        if self._is_youtube_url(source):
            return DownloaderType.YOUTUBE_URL
        if self._is_google_drive_url(source):
            return DownloaderType.GOOGLE_DRIVE_URL
        if self._is_direct_file_url(source, ca_certs_path):
            return DownloaderType.DIRECT_FILE_URL
        return DownloaderType.WEB_PAGE_URL

    def _is_youtube_url(self, source: str) -> bool:
        return _YOUTUBE_PATTERN.match(source) is not None

    def _is_google_drive_url(self, source: str) -> bool:
        return any(pattern.match(source) for pattern in _GOOGLE_DRIVE_PATTERNS)

    def _is_direct_file_url(self, source: str, ca_certs_path: str | None = None) -> bool:
        """Whether a HEAD request shows a served file rather than a web page; never raises."""
        try:
            options: dict[str, Any] = {"allow_redirects": True, "timeout": _HEAD_REQUEST_TIMEOUT}
            if ca_certs_path:
                self.logger.info("Using CA certificates file: %s", ca_certs_path)
                options["verify"] = ca_certs_path
            try:
                response = requests.head(source, **options)
            except requests.exceptions.SSLError:
                self.logger.warning(
                    "SSL verification failed for %s; retrying HEAD without custom CA bundle (default trust store)",
                    source,
                )
                options.pop("verify", None)
                response = requests.head(source, **options)
            return _serves_file(response.headers)
        except Exception as error:
            self.logger.warning("Failed to inspect URL %s: %s", source, error)
            return False


def _serves_file(headers: Any) -> bool:
    disposition = headers.get("Content-Disposition", "") or ""
    content_type = (headers.get("Content-Type", "") or "").strip().lower()
    if "attachment" in disposition.lower() and _CONTENT_DISPOSITION_FILENAME_PATTERN.search(disposition):
        return True
    return bool(content_type) and not content_type.startswith("text/html")
