"""Runs one spider class over a list of URLs in a fresh child interpreter and hands back what it reported.

Twisted's reactor cannot start twice in one process, so every run starts a new interpreter that
installs the spider's reactor itself; this process never imports or runs one. The child does not
import the caller's main module (a script without a main guard would run again there): the spider
class and the keyword arguments travel by value, so classes defined in a script, ``python -c``, a
REPL or a notebook reach it too.
"""

from __future__ import annotations

import logging
import os
import pickle
import subprocess
import sys
from typing import Any

import cloudpickle
import requests
from kavo_core.logging import LoggerManager
from scrapy.settings.default_settings import DOWNLOAD_HANDLERS_BASE
from scrapy.spiders import SitemapSpider

from kavo_ferrant.downloader.html.exception.zyte_api_key_not_provided_exception import (
    ZyteApiKeyNotProvidedException,
)
from kavo_ferrant.downloader.html.scraper.scraper.spiders import ScrapeSpider, ZyteScrapeSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import hide_in_logs
from kavo_ferrant.downloader.html.utils.web_utils import WEB_SCHEMES, is_web_url
from kavo_ferrant.utils.url_credentials import redact_url, url_password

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
# The logger whose effective level in the caller's process decides what the crawl shows.
CRAWL_LOGGER = "scrapy"
_EXIT_WAIT_SECONDS = 60.0
_STOP_WAIT_SECONDS = 5.0
_CHILD_PROGRAM = "from kavo_ferrant.downloader.html.scraper.web_scraper_executor import _child_main; _child_main()"

_logger = LoggerManager().get_logger(__name__)


class WebScraperExecutor:
    """One executor per download operation; each ``get_url_content_pairs`` call runs one crawl."""

    def __init__(self, urls: list[str] | str, **kwargs: Any) -> None:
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
        self.kwargs.pop("callback", None)
        payload = _crawl_payload(self.spider, self.kwargs)
        if not self._is_connected_to_internet():
            return []
        self.items = {}
        message = _run_child(payload)
        if isinstance(message, BaseException):
            raise message
        return list(message.items())

    def _crawler_results(self, url: str, item: bytes | BaseException) -> None:
        if item:
            self.items[url] = item

    def _create_crawl_process(self, spider: type, kwargs: dict[str, Any]) -> Any:
        """The body of the child: run the crawl and answer its one message, the pages or the error."""
        from scrapy.crawler import CrawlerProcess

        kwargs["callback"] = self._crawler_results
        try:
            process = CrawlerProcess(CRAWL_SETTINGS)
            process.crawl(spider, **kwargs)
            process.start(stop_after_crawl=True)
            return {url: _transferable(item) for url, item in self.items.items()}
        except Exception as error:
            return _transferable(error)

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


def check_transferable(kwargs: dict[str, Any]) -> None:
    """Refuse, by name, a keyword argument that cannot be sent to the crawl process."""
    for name, value in kwargs.items():
        try:
            cloudpickle.dumps(value)
        except Exception as error:
            raise TypeError(
                f"The argument {name!r} ({type(value).__name__}) cannot be sent to the crawl process: {error}. "
                "Pass values that can be pickled (no open files, locks, sockets or generators)."
            ) from error


def _crawl_payload(spider: type, kwargs: dict[str, Any]) -> bytes:
    """What the child needs, serialised; an argument that cannot be sent is refused by name."""
    check_transferable(kwargs)
    urls = [*kwargs.get("start_urls", []), *kwargs.get("sitemap_urls", [])]
    secrets = [url_password(url) for url in urls if isinstance(url, str)]
    level = logging.getLogger(CRAWL_LOGGER).getEffectiveLevel()
    crawl = cloudpickle.dumps((spider, kwargs, level, [secret for secret in secrets if secret]))
    return pickle.dumps((list(sys.path), crawl))


def _run_child(payload: bytes) -> Any:
    """Start the child interpreter, hand it the payload and answer its message."""
    child = subprocess.Popen([sys.executable, "-c", _CHILD_PROGRAM], stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        try:
            child.stdin.write(payload)
            child.stdin.close()
        except BrokenPipeError:
            pass
        # The child closes its channel once the message is written; the crawl may take a while to end after it.
        data = child.stdout.read()
        try:
            child.wait(_EXIT_WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            pass
    finally:
        _stop(child)
    try:
        return pickle.loads(data)
    except Exception:
        raise RuntimeError(
            f"The crawl process ended with exit code {child.returncode} without sending its results; "
            "see its log output above for the cause."
        ) from None


def _child_main() -> None:
    """Entry of the child interpreter: read the payload from stdin, write the message to stdout."""
    channel = os.fdopen(os.dup(sys.stdout.fileno()), "wb")
    # Whatever the crawl itself prints goes to stderr, so stdout carries the message alone.
    os.dup2(sys.stderr.fileno(), sys.stdout.fileno())
    path, crawl = pickle.load(sys.stdin.buffer)
    sys.path[:] = path
    try:
        spider, kwargs, level, secrets = pickle.loads(crawl)
    except Exception as error:  # a class the caller named by a module this interpreter cannot import
        message = _transferable(RuntimeError(f"The crawl process could not rebuild its arguments: {error!r}"))
    else:
        # Records below the caller's level never show; the crawl's LOG_LEVEL narrows it further.
        logging.disable(level - 1 if level > logging.NOTSET else logging.NOTSET)
        hide_in_logs(*secrets)
        executor = object.__new__(WebScraperExecutor)
        executor.items = {}
        message = executor._create_crawl_process(spider, kwargs)
    with channel:
        pickle.dump(message, channel)


def _stop(child: subprocess.Popen[bytes]) -> None:
    """End the child; a crawl asked to stop first finishes its open requests, which may never end."""
    if child.poll() is None:
        child.terminate()
        try:
            child.wait(_STOP_WAIT_SECONDS)
        except subprocess.TimeoutExpired:
            child.kill()
    child.wait()
    child.stdout.close()


def _web_urls(urls: list[str]) -> list[str]:
    """The http and https URLs; any other is dropped with a warning."""
    kept = []
    for url in urls:
        if is_web_url(url):
            kept.append(url)
        else:
            _logger.warning("Skipping %r: only http and https URLs are fetched.", redact_url(url))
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
