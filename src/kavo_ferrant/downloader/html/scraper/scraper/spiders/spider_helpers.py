"""What the spiders share: reading the content type, browser request marks and per-crawl settings."""

from __future__ import annotations

import logging
from collections.abc import Mapping
from typing import Any

from scrapy import Spider
from scrapy.http import Response
from scrapy_playwright.page import PageMethod

from kavo_ferrant.utils.url_credentials import hide_secrets

HTML_CONTENT_TYPE = "text/html"
# Every browser-rendered page waits this long after navigation before its content is taken.
PAGE_WAIT_MS = 5000
PLAYWRIGHT_HANDLER = "scrapy_playwright.handler.ScrapyPlaywrightDownloadHandler"
ASYNCIO_REACTOR = "twisted.internet.asyncioreactor.AsyncioSelectorReactor"
DOWNLOADER_AWARE_QUEUE = "scrapy.pqueues.DownloaderAwarePriorityQueue"


def get_content_type(response: Response) -> str:
    """The last Content-Type value, decoded strictly as UTF-8; empty when absent."""
    return (response.headers.get("Content-Type") or b"").decode("utf-8")


class PageBody(bytes):
    """A page body that keeps the Content-Type its response declared, whose charset decodes it."""

    content_type: str

    def __new__(cls, body: bytes, content_type: str) -> PageBody:
        page = super().__new__(cls, body)
        page.content_type = content_type
        return page

    def __reduce__(self) -> tuple[type, tuple[bytes, str]]:
        return type(self), (bytes(self), self.content_type)


def html_body(response: Response) -> bytes:
    """The body of an HTML response with its Content-Type, empty bytes for any other content type."""
    content_type = get_content_type(response)
    return PageBody(response.body, content_type) if HTML_CONTENT_TYPE in content_type else b""


def browser_meta() -> dict[str, Any]:
    """Request meta that renders the page in the browser and waits on it."""
    return {"playwright": True, "playwright_page_methods": [PageMethod("wait_for_timeout", PAGE_WAIT_MS)]}


def apply_custom_settings(spider: Spider, kwargs: Mapping[str, Any]) -> None:
    """Set a ``custom_settings`` keyword's entries on the crawler at spider priority, in order."""
    for name, value in kwargs.get("custom_settings", {}).items():
        spider.settings.set(name, value, priority="spider")


def hide_in_logs(*secrets: str) -> None:
    """Make every log record of this process, its traceback included, show each of ``secrets``, and the
    password and credential query values of any URL it writes, as ``***``.

    Records are rewritten as they are made, whichever logger or handler takes them.
    """
    hidden = [secret for secret in secrets if secret]
    make_record = logging.getLogRecordFactory()

    def redacting_factory(*args: Any, **kwargs: Any) -> logging.LogRecord:
        record = make_record(*args, **kwargs)
        try:
            message = record.getMessage()
        except Exception:  # a malformed record is left for the handler to report
            return record
        record.msg, record.args = hide_secrets(message, hidden), None
        if record.exc_info and not record.exc_text:
            record.exc_text = hide_secrets(_TRACEBACKS.formatException(record.exc_info), hidden)
        return record

    logging.setLogRecordFactory(redacting_factory)


_TRACEBACKS = logging.Formatter()
