"""Renders one page in headless Chromium through Playwright and writes it as a web-document JSON file."""

from __future__ import annotations

import os
import time
from typing import Any
from urllib.parse import urlsplit

from kavo_core.logging import LoggerManager
from playwright.sync_api import Error as PlaywrightError
from playwright.sync_api import Page, Request, sync_playwright

from kavo_ferrant.downloader.base_downloader import BaseDownloader
from kavo_ferrant.downloader.html.utils.web_utils import generate_filename_from_url
from kavo_ferrant.downloader.html.web_document import build_web_document
from kavo_ferrant.utils.file_utils import save_to_json
from kavo_ferrant.utils.url_credentials import hide_password, redact_url, secrets_hidden_in_errors

DEFAULT_TIMEOUT = 5000
DEFAULT_WAIT_UNTIL = "networkidle"
DEFAULT_MAX_RETRIES = 2
DEFAULT_BACKOFF_FACTOR = 1

NON_RETRYABLE_ERROR_PATTERNS = [
    "net::ERR_NAME_NOT_RESOLVED",
    "net::ERR_CONNECTION_REFUSED",
    "net::ERR_BLOCKED_BY_CLIENT",
    "net::ERR_CERT_",
    "net::ERR_SSL_",
    "net::ERR_ABORTED",
    "net::ERR_INVALID_URL",
    "net::ERR_UNSAFE_PORT",
    "net::ERR_UNSAFE_REDIRECT",
]

# Chromium reads other schemes too (file: copies a local file into the output); only these are fetched.
WEB_SCHEMES = ("http", "https")
# Chromium's code for a redirect to a scheme it will not follow (file:, data:, chrome:).
_UNSAFE_REDIRECT = "net::ERR_UNSAFE_REDIRECT"

_RELEASE_ORDER = (("page", "close"), ("context", "close"), ("browser", "close"), ("playwright", "stop"))

__all__ = [
    "DEFAULT_BACKOFF_FACTOR",
    "DEFAULT_MAX_RETRIES",
    "DEFAULT_TIMEOUT",
    "DEFAULT_WAIT_UNTIL",
    "NON_RETRYABLE_ERROR_PATTERNS",
    "PlaywrightDownloader",
    "PlaywrightError",
]


class PlaywrightDownloader(BaseDownloader):
    """Each call starts its own driver, browser, context and page, and releases them all before it returns.

    ``executable_path`` names the Chromium to launch (for example Debian's); none keeps Playwright's own.
    """

    def __init__(
        self,
        headless: bool = True,
        timeout: int = DEFAULT_TIMEOUT,
        wait_until: str = DEFAULT_WAIT_UNTIL,
        user_agent: str | None = None,
        max_retries: int = DEFAULT_MAX_RETRIES,
        backoff_factor: float = DEFAULT_BACKOFF_FACTOR,
        executable_path: str | None = None,
    ) -> None:
        _check_max_retries(max_retries)
        self.headless = headless
        self.timeout = timeout
        self.wait_until = wait_until
        self.user_agent = user_agent
        self.max_retries = max_retries
        self.backoff_factor = backoff_factor
        self.executable_path = executable_path
        self.logger = LoggerManager().get_logger(__name__)

    def download(self, source: str, output: str, **kwargs: Any) -> list[str]:
        self._validate_source_url(source)
        resources: dict[str, Any] | None = None
        saved_path: str | None = None
        shown = redact_url(source)
        try:
            self.logger.info("Downloading HTML content from: %s", shown)
            resources = self._setup_playwright()
            with secrets_hidden_in_errors(source):
                html_content = self._navigate_and_get_content_with_retry(
                    source,
                    resources,
                    self.max_retries,
                    wait_for_selector=kwargs.get("wait_for_selector"),
                    wait_timeout=kwargs.get("wait_timeout"),
                )
            saved_path = self._save_content_to_json(source, html_content, output)
            self.logger.info("Successfully downloaded HTML content from: %s", shown)
            return [saved_path]
        except Exception:
            self._cleanup_file_on_error(saved_path)
            raise
        finally:
            if resources:
                self._cleanup_playwright_resources(resources)

    def _validate_source_url(self, source: str) -> None:
        if not source or not source.strip():
            raise ValueError("Source URL cannot be empty")
        parts = urlsplit(source.strip())
        shown = redact_url(source)
        if not parts.scheme:
            raise ValueError(f"Source URL must have a scheme (e.g., http:// or https://): {shown}")
        if not parts.netloc:
            raise ValueError(f"Source URL must have a valid domain: {shown}")
        if parts.scheme not in WEB_SCHEMES:
            raise ValueError(f"Source URL must use http:// or https://: {shown}")

    def _setup_playwright(self) -> dict[str, Any]:
        """The four resources of one call; a set-up that fails part-way releases what it started."""
        resources: dict[str, Any] = {}
        try:
            resources["playwright"] = sync_playwright().start()
            launch_options: dict[str, Any] = {"headless": self.headless}
            if self.executable_path:
                launch_options["executable_path"] = self.executable_path
            resources["browser"] = resources["playwright"].chromium.launch(**launch_options)
            context_options = {"user_agent": self.user_agent} if self.user_agent else {}
            resources["context"] = resources["browser"].new_context(**context_options)
            resources["page"] = resources["context"].new_page()
        except Exception:
            self._cleanup_playwright_resources(resources)
            raise
        return resources

    def _navigate_and_get_content_with_retry(
        self,
        source: str,
        resources: dict[str, Any],
        max_retries: int,
        wait_for_selector: str | None = None,
        wait_timeout: int | None = None,
    ) -> str:
        _check_max_retries(max_retries)
        shown = redact_url(source)
        attempts = max_retries + 1
        last_error: Exception | None = None
        for attempt in range(attempts):
            try:
                if attempt > 0:
                    backoff = self.backoff_factor * 2 ** (attempt - 1)
                    self.logger.info(
                        "Retrying navigation to %s (attempt %d/%d) after %.2f seconds",
                        shown, attempt + 1, attempts, backoff,
                    )
                    time.sleep(backoff)
                    self._abandon_previous_navigation(resources)
                return self._navigate_and_get_content(source, resources, wait_for_selector, wait_timeout)
            except (RuntimeError, ValueError):
                raise
            except PlaywrightError as error:
                if self._is_non_retryable_playwright_error(error):
                    self.logger.error(
                        "Non-retryable Playwright error occurred for %s: %s. Skipping retries.",
                        shown, hide_password(str(error), source),
                    )
                    raise
                last_error = error
            except Exception as error:
                last_error = error
            self.logger.warning(
                "Navigation attempt %d/%d failed for %s: %s",
                attempt + 1, attempts, shown, hide_password(str(last_error), source),
            )
            if attempt >= max_retries:
                self.logger.error("Failed to navigate to %s after %d attempts", shown, attempts)
        assert last_error is not None
        raise last_error

    def _abandon_previous_navigation(self, resources: dict[str, Any]) -> None:
        """Leave the page that a failed attempt left loading.

        A navigation that timed out is still pending in Chromium; navigating the same page again
        aborts it, and Playwright reports that abort (net::ERR_ABORTED, never retried) as the new
        attempt's failure.
        """
        page = resources.get("page")
        if page:
            page.goto("about:blank")

    def _is_non_retryable_playwright_error(self, error: BaseException) -> bool:
        text = str(error).upper()
        return any(pattern.upper() in text for pattern in NON_RETRYABLE_ERROR_PATTERNS)

    def _navigate_and_get_content(
        self,
        source: str,
        resources: dict[str, Any],
        wait_for_selector: str | None = None,
        wait_timeout: int | None = None,
    ) -> str:
        page: Page | None = resources.get("page")
        if not page:
            raise RuntimeError("Page object not found in resources")
        self.logger.info("Navigating to URL: %s", redact_url(source))
        self._goto_web_address(page, source)
        if wait_for_selector:
            limit = wait_timeout if wait_timeout is not None else self.timeout
            self.logger.debug("Waiting for selector: %s", wait_for_selector)
            page.wait_for_selector(wait_for_selector, timeout=limit)
        return page.content()

    def _goto_web_address(self, page: Page, source: str) -> None:
        """Navigate, refusing with ``ValueError`` a redirect or final address outside the web schemes."""
        left_the_web: list[str] = []

        def watch(request: Request) -> None:
            if request.is_navigation_request() and request.frame == page.main_frame and not _is_web_url(request.url):
                left_the_web.append(request.url)

        page.on("request", watch)
        try:
            page.goto(source, wait_until=self.wait_until, timeout=self.timeout)
        except PlaywrightError as error:
            if left_the_web or _UNSAFE_REDIRECT in str(error):
                raise _left_the_web(source) from error
            raise
        finally:
            page.remove_listener("request", watch)
        if left_the_web or not _is_web_url(page.url):
            raise _left_the_web(source)

    def _save_content_to_json(self, source: str, html_content: str, output: str) -> str:
        document = self._convert_to_dict(source, html_content)
        return save_to_json(document, output, generate_filename_from_url(source))

    def _convert_to_dict(self, url: str, html_content: str) -> dict[str, Any]:
        return build_web_document(url, html_content)

    def _cleanup_file_on_error(self, saved_path: str | None) -> None:
        try:
            if saved_path is None or not os.path.exists(saved_path):
                return
            os.remove(saved_path)
            self.logger.debug("Cleaned up file on error: %s", saved_path)
        except Exception as error:
            self.logger.warning("Failed to clean up file %s: %s", saved_path, error)

    def _cleanup_playwright_resources(self, resources: dict[str, Any]) -> None:
        for name, operation in _RELEASE_ORDER:
            resource = resources.get(name)
            if not resource:
                continue
            try:
                getattr(resource, operation)()
            except Exception as error:
                self.logger.warning("Failed to %s %s: %s", operation, name, error)


def _check_max_retries(max_retries: int) -> None:
    if max_retries < 0:
        raise ValueError(f"max_retries must be 0 or more, got {max_retries}")


def _is_web_url(url: str) -> bool:
    return urlsplit(url).scheme in WEB_SCHEMES


def _left_the_web(source: str) -> ValueError:
    return ValueError(f"Source URL led the browser to an address that is not http:// or https://: {redact_url(source)}")
