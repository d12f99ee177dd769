"""Runs one spider class over a list of URLs in a fresh child process and hands back what it reported.

Twisted's reactor cannot start twice in one process, so every run spawns a new interpreter that
installs the spider's reactor itself; this process never imports or runs one.
"""

from __future__ import annotations

import os
import pickle
import queue
import signal
from typing import Any

import requests
from billiard import get_context
from kavo_core.logging import LoggerManager
from scrapy.crawler import CrawlerProcess
from scrapy.settings.default_settings import DOWNLOAD_HANDLERS_BASE
from scrapy.spiders import SitemapSpider

from kavo_ferrant.downloader.html.exception.zyte_api_key_not_provided_exception import (
    ZyteApiKeyNotProvidedException,
)
from kavo_ferrant.downloader.html.scraper.scraper.spiders import ScrapeSpider, ZyteScrapeSpider
from kavo_ferrant.downloader.html.utils.web_utils import WEB_SCHEMES, is_web_url

# A widely available public site; any answer from it means the machine is online.
CONNECTIVITY_PROBE_URL = "https://www.wikipedia.org/"
PROBE_TIMEOUT_SECONDS = 5
CRAWL_SETTINGS: dict[str, Any] = {
    # Scrapy also reads file:, data:, s3: and ftp: URLs; a crawl fetches web pages only.
    "DOWNLOAD_HANDLERS_BASE": {
        scheme: (handler if scheme in WEB_SCHEMES else None) for scheme, handler in DOWNLOAD_HANDLERS_BASE.items()
    },
    # Scrapy's code-running console and remote-control server (which also writes a job file into
    # the user's profile) have no use in a crawl that a library runs.
    "TELNETCONSOLE_ENABLED": False,
    "REMOTE_CONTROL_ENABLED": False,
}
# How often the parent checks that the child still lives while it waits for the message.
_WAIT_SLICE_SECONDS = 0.5
_LAST_MESSAGE_WAIT_SECONDS = 2.0
_EXIT_WAIT_SECONDS = 60.0
_STOP_WAIT_SECONDS = 5.0

_context = get_context("spawn")
_logger = LoggerManager().get_logger(__name__)


class WebScraperExecutor:
    """One executor per download operation; each ``get_url_content_pairs`` call runs one crawl."""

    def __init__(self, urls: list[str] | str, **kwargs: Any) -> None:
        self.results = _context.Queue()
        self.items: dict[str, bytes | BaseException] = {}
        self.kwargs: dict[str, Any] = kwargs
        self.spider = kwargs.get("spider_type", ScrapeSpider)
        url_list = _web_urls([urls] if isinstance(urls, str) else urls)
        if issubclass(self.spider, SitemapSpider):
            self.kwargs["sitemap_urls"] = url_list
        else:
            self.kwargs["start_urls"] = url_list

    def get_url_content_pairs(self) -> list[tuple[str, bytes | BaseException]]:
        if self.spider is ZyteScrapeSpider and self.kwargs.get("zyte_api_key") is None:
            raise ZyteApiKeyNotProvidedException()
        if not self._is_connected_to_internet():
            return []
        self.items = {}
        self.kwargs["callback"] = self._crawler_results
        child = _context.Process(target=self._create_crawl_process, args=(self.spider, self.kwargs))
        child.start()
        try:
            message = self._receive(child)
            child.join(_EXIT_WAIT_SECONDS)
        finally:
            _stop(child)
        if isinstance(message, BaseException):
            raise message
        return list(message.items())

    def _receive(self, child: Any) -> Any:
        """The run's one message; a child that ended without sending it is reported."""
        while child.is_alive():
            try:
                return self.results.get(timeout=_WAIT_SLICE_SECONDS)
            except queue.Empty:
                continue
        try:
            return self.results.get(timeout=_LAST_MESSAGE_WAIT_SECONDS)
        except queue.Empty:
            raise RuntimeError(
                f"The crawl process ended with exit code {child.exitcode} without sending its results; "
                "see its log output above for the cause."
            ) from None

    def _crawler_results(self, url: str, item: bytes | BaseException) -> None:
        if item:
            self.items[url] = item

    def _create_crawl_process(self, spider: type, kwargs: dict[str, Any]) -> None:
        message: Any
        try:
            process = CrawlerProcess(CRAWL_SETTINGS)
            process.crawl(spider, **kwargs)
            process.start(stop_after_crawl=True)
            message = {url: _transferable(item) for url, item in self.items.items()}
        except Exception as error:
            message = _transferable(error)
        self.results.put(message)

    def _is_connected_to_internet(self) -> bool:
        try:
            requests.get(CONNECTIVITY_PROBE_URL, timeout=PROBE_TIMEOUT_SECONDS, stream=True).close()
        except Exception as error:
            _logger.warning(
                "No answer from %s (%s): the machine counts as offline and the crawl is skipped, "
                "so no pages are returned. Check the network or proxy settings.",
                CONNECTIVITY_PROBE_URL,
                error,
            )
            return False
        return True


def _stop(child: Any) -> None:
    """End the child; a crawl asked to stop first finishes its open requests, which may never end."""
    if child.is_alive():
        child.terminate()
        child.join(_STOP_WAIT_SECONDS)
    if child.is_alive():
        os.kill(child.pid, signal.SIGKILL)
    child.join()


def _web_urls(urls: list[str]) -> list[str]:
    """The http and https URLs; any other is dropped with a warning."""
    kept = []
    for url in urls:
        if is_web_url(url):
            kept.append(url)
        else:
            _logger.warning("Skipping %r: only http and https URLs are fetched.", url)
    return kept


def _transferable(value: Any) -> Any:
    """``value`` when it survives the trip to the parent, else a ``RuntimeError`` naming it."""
    if isinstance(value, bytes):
        return value
    try:
        pickle.loads(pickle.dumps(value))
    except Exception:
        return RuntimeError(f"{type(value).__name__}: {value}")
    return value
