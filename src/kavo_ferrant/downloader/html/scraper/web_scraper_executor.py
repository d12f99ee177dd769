"""Runs one spider class over a list of URLs in a fresh child interpreter and hands back what it reported.

Twisted's reactor cannot start twice in one process, so every run starts a new interpreter that
installs the spider's reactor itself; this process never imports or runs one. The child does not
import the caller's main module (a script without a main guard would run again there): the spider
class and the keyword arguments travel by value, so classes defined in a script, ``python -c``, a
REPL or a notebook reach it too.
"""

from __future__ import annotations

import ctypes
import logging
import os
import pickle
import signal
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
from kavo_ferrant.utils.helper_interpreter import helper_command
from kavo_ferrant.utils.url_credentials import hide_in_error, hide_secrets, redact_url, url_secrets
from kavo_ferrant.utils.watchdog import Watchdog, check_deadline_seconds

# A widely available public site; any answer from it means the machine is online.
CONNECTIVITY_PROBE_URL = "https://www.wikipedia.org/"
PROBE_TIMEOUT_SECONDS = 5
# The keyword argument that bounds a whole crawl in seconds, and its default.
CRAWL_DEADLINE_SETTING = "crawl_deadline"
DEFAULT_CRAWL_DEADLINE_SECONDS = 3600.0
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
_PR_SET_PDEATHSIG = 1

_logger = LoggerManager().get_logger(__name__)


class CrawlDeadlineExceededError(TimeoutError):
    """The crawl ran past its overall deadline and its process was ended; no pages are returned."""


class CrawlSkippedError(ConnectionError):
    """The connectivity probe got no answer, so no crawl was run and nothing was fetched."""


class WebScraperExecutor:
    """One executor per download operation; each ``get_url_content_pairs`` call runs one crawl.

    The keyword argument ``crawl_deadline`` bounds a crawl in seconds (``DEFAULT_CRAWL_DEADLINE_SECONDS``
    when absent): past it the crawl process is killed and ``CrawlDeadlineExceededError`` raised. The
    crawl process also ends when the process that runs the executor ends.
    """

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
        deadline = check_deadline_seconds(
            CRAWL_DEADLINE_SETTING, self.kwargs.get(CRAWL_DEADLINE_SETTING, DEFAULT_CRAWL_DEADLINE_SECONDS)
        )
        payload = _crawl_payload(self.spider, self.kwargs)
        if not self._is_connected_to_internet():
            raise CrawlSkippedError(
                f"Nothing was fetched: the connectivity probe to {CONNECTIVITY_PROBE_URL} got no answer, so the "
                "machine counts as offline and the crawl was skipped. Check the network or proxy settings."
            )
        self.items = {}
        message = _run_child(payload, deadline)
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
        failures: list[Any] = []
        try:
            process = CrawlerProcess(CRAWL_SETTINGS)
            process.crawl(spider, **kwargs).addErrback(failures.append)
            # Without Scrapy's handlers a terminate signal ends the crawl at once, as it ends any program.
            process.start(stop_after_crawl=True, install_signal_handlers=False)
            if failures:  # the spider could not be built or started, so nothing was crawled
                return _transferable(failures[0].value)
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
    secrets = [secret for url in urls if isinstance(url, str) for secret in url_secrets(url)]
    level = logging.getLogger(CRAWL_LOGGER).getEffectiveLevel()
    crawl = cloudpickle.dumps((spider, kwargs, level, secrets))
    return pickle.dumps((list(sys.path), crawl))


def _run_child(payload: bytes, deadline: float) -> Any:
    """Start the child interpreter, hand it the payload and answer its message; past ``deadline`` seconds
    the child is killed."""
    command = helper_command("the crawl's process", "-c", _CHILD_PROGRAM, str(os.getpid()))
    child = subprocess.Popen(command, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    watchdog = Watchdog(deadline, child.kill)
    try:
        with watchdog:
            try:
                child.stdin.write(payload)
                child.stdin.close()
            except BrokenPipeError:
                pass
            # The child closes its channel once the message is written; the crawl may take a while to end after it.
            data = child.stdout.read()
        if not watchdog.expired:
            try:
                child.wait(_EXIT_WAIT_SECONDS)
            except subprocess.TimeoutExpired:
                pass
    finally:
        _stop(child)
    if watchdog.expired:
        raise CrawlDeadlineExceededError(
            f"The crawl took longer than its deadline of {deadline:g} seconds ({CRAWL_DEADLINE_SETTING}) and was "
            "stopped, so no pages are returned; allow more time if the sites are large or slow."
        )
    try:
        return pickle.loads(data)
    except Exception:
        raise RuntimeError(
            f"The crawl process ended with exit code {child.returncode} without sending its results; "
            "see its log output above for the cause."
        ) from None


def _child_main() -> None:
    """Entry of the child interpreter: read the payload from stdin, write the message to stdout."""
    _end_with(int(sys.argv[1]))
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
        message = _without_secrets(executor._create_crawl_process(spider, kwargs), secrets)
    with channel:
        pickle.dump(message, channel)


def _end_with(parent: int) -> None:
    """Have the kernel kill this process when the process that started it ends, however it ends.

    An interrupt from the terminal is left to the caller, which then ends this process itself.
    """
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    if sys.platform.startswith("linux"):
        ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    if os.getppid() != parent:  # it ended before the request was made
        os._exit(1)


def _without_secrets(message: Any, secrets: list[str]) -> Any:
    """The message with the secrets of the crawled URLs hidden in the errors it carries (an error group whose
    message held one is carried as the new group made in its place)."""

    def hidden(value: Any) -> Any:
        if isinstance(value, BaseException):
            return hide_in_error(value, lambda text: hide_secrets(text, secrets))
        return value

    if isinstance(message, dict):
        return {url: hidden(item) for url, item in message.items()}
    return hidden(message)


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
