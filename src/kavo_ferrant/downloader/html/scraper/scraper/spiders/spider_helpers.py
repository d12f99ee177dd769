"""What the spiders share: reading the content type, browser request marks and per-crawl settings."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

from scrapy import Spider
from scrapy.http import Response
from scrapy_playwright.page import PageMethod

HTML_CONTENT_TYPE = "text/html"
# Every browser-rendered page waits this long after navigation before its content is taken.
PAGE_WAIT_MS = 5000
PLAYWRIGHT_HANDLER = "scrapy_playwright.handler.ScrapyPlaywrightDownloadHandler"
ASYNCIO_REACTOR = "twisted.internet.asyncioreactor.AsyncioSelectorReactor"
DOWNLOADER_AWARE_QUEUE = "scrapy.pqueues.DownloaderAwarePriorityQueue"


def get_content_type(response: Response) -> str:
    """The last Content-Type value, decoded strictly as UTF-8; empty when absent."""
    return (response.headers.get("Content-Type") or b"").decode("utf-8")


def html_body(response: Response) -> bytes:
    """The body of an HTML response, empty bytes for any other content type."""
    return response.body if HTML_CONTENT_TYPE in get_content_type(response) else b""


def browser_meta() -> dict[str, Any]:
    """Request meta that renders the page in the browser and waits on it."""
    return {"playwright": True, "playwright_page_methods": [PageMethod("wait_for_timeout", PAGE_WAIT_MS)]}


def apply_custom_settings(spider: Spider, kwargs: Mapping[str, Any]) -> None:
    """Set a ``custom_settings`` keyword's entries on the crawler at spider priority, in order."""
    for name, value in kwargs.get("custom_settings", {}).items():
        spider.settings.set(name, value, priority="spider")
