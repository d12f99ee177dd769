from __future__ import annotations

import json
import logging
from pathlib import Path
from typing import Any

import pytest
from playwright.sync_api import Browser, BrowserType, Page, sync_playwright
from playwright.sync_api import TimeoutError as PlaywrightTimeoutError

from kavo_ferrant.downloader.html import playwright_downloader
from kavo_ferrant.downloader.html.playwright_downloader import PlaywrightDownloader, PlaywrightError

HTML = {"Content-Type": "text/html; charset=utf-8"}
LOGGER = "kavo_ferrant.downloader.html.playwright_downloader"


@pytest.fixture
def browser_downloader(chromium_path: str) -> Any:
    def make(**settings: Any) -> PlaywrightDownloader:
        return PlaywrightDownloader(executable_path=chromium_path, **settings)

    return make


@pytest.fixture
def log(caplog: pytest.LogCaptureFixture) -> pytest.LogCaptureFixture:
    caplog.set_level(logging.DEBUG, logger=LOGGER)
    return caplog


def _lines(caplog: pytest.LogCaptureFixture, level: int) -> list[str]:
    return [record.getMessage() for record in caplog.records if record.name == LOGGER and record.levelno == level]


@pytest.fixture
def launched(monkeypatch: pytest.MonkeyPatch) -> dict[str, Any]:
    """The real driver and browser of the call, kept so the test can see they were released."""
    seen: dict[str, Any] = {"stopped": False}
    launch = BrowserType.launch

    def keep_browser(self: BrowserType, **options: Any) -> Browser:
        seen["browser"] = launch(self, **options)
        return seen["browser"]

    def noting_sync_playwright() -> Any:
        manager = sync_playwright()
        start = manager.start

        def started() -> Any:
            driver = start()
            stop = driver.stop

            def noted_stop() -> None:
                stop()
                seen["stopped"] = True

            driver.stop = noted_stop
            return driver

        manager.start = started
        return manager

    monkeypatch.setattr(BrowserType, "launch", keep_browser)
    monkeypatch.setattr(playwright_downloader, "sync_playwright", noting_sync_playwright)
    return seen


def test_script_written_text_is_saved(web_site: Any, browser_downloader: Any, tmp_path: Path) -> None:
    page = "<html><body><p>Pasal 1</p><script>document.body.insertAdjacentHTML('beforeend', '<p id=\"js\">ditulis skrip ä</p>')</script></body></html>"
    url = web_site.add("/script", page.encode(), headers=HTML)
    output = tmp_path / "new" / "folder"
    result = browser_downloader().download(url, str(output))
    assert len(result) == 1 and result[0].endswith(".json") and Path(result[0]).parent == output
    document = json.loads(Path(result[0]).read_text(encoding="utf-8"))
    assert list(document) == ["element_metadata", "content"]
    assert document["element_metadata"]["source"] == url
    assert document["element_metadata"]["source_type"] == "html"
    assert '<p id="js">ditulis skrip ä</p>' in document["content"]


def test_waits_for_the_selector_and_sends_the_user_agent(web_site: Any, browser_downloader: Any, output: Path) -> None:
    page = b"<body><script>setTimeout(() => document.body.innerHTML = '<div id=late>late text</div>', 400)</script></body>"
    url = web_site.add("/late", page, headers=HTML)
    downloader = browser_downloader(wait_until="domcontentloaded", user_agent="KavoTestAgent/1.0")
    [path] = downloader.download(url, str(output), wait_for_selector="#late", wait_timeout=5000)
    assert "late text" in json.loads(Path(path).read_text())["content"]
    [request] = web_site.requests_to("/late")
    assert request.headers["User-Agent"] == "KavoTestAgent/1.0"


@pytest.mark.parametrize(
    ("max_retries", "retry_lines"),
    [
        (2, ["Retrying navigation to {url} (attempt 2/3) after 0.01 seconds",
             "Retrying navigation to {url} (attempt 3/3) after 0.02 seconds"]),
        (0, []),
    ],
)
def test_a_page_that_times_out_is_retried_with_backoff(
    web_site: Any, browser_downloader: Any, output: Path, log: pytest.LogCaptureFixture,
    max_retries: int, retry_lines: list[str],
) -> None:
    url = web_site.add("/slow", b"<p>slow</p>", headers=HTML, delay=1.5)
    downloader = browser_downloader(timeout=300, wait_until="load", backoff_factor=0.01, max_retries=max_retries)
    with pytest.raises(PlaywrightTimeoutError):
        downloader.download(url, str(output))
    attempts = max_retries + 1
    navigating = f"Navigating to URL: {url}"
    retries = [line.format(url=url) for line in retry_lines]
    assert _lines(log, logging.INFO) == [
        f"Downloading HTML content from: {url}",
        navigating,
        *[line for retry in retries for line in (retry, navigating)],
    ]
    warnings = _lines(log, logging.WARNING)
    assert [line.split(f" failed for {url}: ")[0] for line in warnings] == [
        f"Navigation attempt {n}/{attempts}" for n in range(1, attempts + 1)
    ]
    assert all("Timeout 300ms exceeded" in line for line in warnings)
    assert _lines(log, logging.ERROR) == [f"Failed to navigate to {url} after {attempts} attempts"]
    assert len(web_site.requests_to("/slow")) == attempts
    assert not output.exists()


@pytest.mark.parametrize("where", ["closed port", "unresolvable host"])
def test_unreachable_pages_are_tried_once(
    free_port_url: str, browser_downloader: Any, output: Path, log: pytest.LogCaptureFixture, where: str
) -> None:
    url = free_port_url if where == "closed port" else "http://kavo-test-page.invalid/page"
    code = "net::ERR_CONNECTION_REFUSED" if where == "closed port" else "net::ERR_NAME_NOT_RESOLVED"
    with pytest.raises(PlaywrightError, match=code):
        browser_downloader(backoff_factor=30).download(url, str(output))
    [error] = _lines(log, logging.ERROR)
    assert error.startswith(f"Non-retryable Playwright error occurred for {url}: ") and code in error
    assert error.endswith(". Skipping retries.")
    assert _lines(log, logging.WARNING) == []
    assert not any(line.startswith("Retrying") for line in _lines(log, logging.INFO))
    assert not output.exists()


def test_a_failing_page_close_still_releases_the_rest(
    web_site: Any, browser_downloader: Any, output: Path, log: pytest.LogCaptureFixture,
    launched: dict[str, Any], monkeypatch: pytest.MonkeyPatch,
) -> None:
    def broken_close(self: Page, **options: Any) -> None:
        raise RuntimeError("page close broke")

    monkeypatch.setattr(Page, "close", broken_close)
    url = web_site.add("/page", b"<p>Pasal 2</p>", headers=HTML)
    [path] = browser_downloader(wait_until="load").download(url, str(output))
    assert Path(path).is_file()
    assert _lines(log, logging.WARNING) == ["Failed to close page: page close broke"]
    assert not launched["browser"].is_connected()
    assert launched["stopped"]


def test_a_set_up_that_fails_part_way_releases_what_it_started(
    web_site: Any, browser_downloader: Any, output: Path, launched: dict[str, Any], monkeypatch: pytest.MonkeyPatch
) -> None:
    def no_context(self: Browser, **options: Any) -> None:
        raise PlaywrightError("no context today")

    monkeypatch.setattr(Browser, "new_context", no_context)
    with pytest.raises(PlaywrightError, match="no context today"):
        browser_downloader().download(web_site.add("/page", b"<p>x</p>", headers=HTML), str(output))
    assert not launched["browser"].is_connected()
    assert launched["stopped"]
    assert not output.exists()


@pytest.mark.parametrize(
    ("source", "message"),
    [
        ("", "Source URL cannot be empty"),
        ("   ", "Source URL cannot be empty"),
        ("example.com/berita", "Source URL must have a scheme (e.g., http:// or https://): example.com/berita"),
        ("https://", "Source URL must have a valid domain: https://"),
        ("file:///etc/passwd", "Source URL must have a valid domain: file:///etc/passwd"),
        ("data:text/html,<p>x</p>", "Source URL must have a valid domain: data:text/html,<p>x</p>"),
        ("javascript:alert(1)", "Source URL must have a valid domain: javascript:alert(1)"),
        ("file://localhost/etc/passwd", "Source URL must use http:// or https://: file://localhost/etc/passwd"),
        ("ftp://127.0.0.1/a", "Source URL must use http:// or https://: ftp://127.0.0.1/a"),
        ("ftp://reader:s3cret@127.0.0.1/a", "Source URL must use http:// or https://: ftp://reader:***@127.0.0.1/a"),
    ],
)
def test_sources_outside_the_web_are_refused_before_any_browser(
    output: Path, monkeypatch: pytest.MonkeyPatch, source: str, message: str
) -> None:
    monkeypatch.setattr(PlaywrightDownloader, "_setup_playwright", lambda self: pytest.fail("a browser was started"))
    with pytest.raises(ValueError) as raised:
        PlaywrightDownloader().download(source, str(output))
    assert str(raised.value) == message
    assert not output.exists()


@pytest.mark.parametrize(
    "target", ["file:///etc/passwd", "data:text/html,<p>x</p>", "ftp://127.0.0.1/a", "chrome://version"]
)
def test_redirects_out_of_the_web_are_refused(
    web_site: Any, browser_downloader: Any, output: Path, target: str
) -> None:
    url = web_site.add("/jump", redirect=target)
    with pytest.raises(ValueError, match="led the browser to an address that is not http:// or https://"):
        browser_downloader(wait_until="load").download(url, str(output))
    assert not output.exists()


def test_passwords_are_hidden_in_log_lines(
    free_port_url: str, browser_downloader: Any, output: Path, log: pytest.LogCaptureFixture
) -> None:
    url = free_port_url.replace("http://", "http://reader:s3cret-pw@")
    with pytest.raises(PlaywrightError):
        browser_downloader().download(url, str(output))
    assert "reader:***@" in log.text and "s3cret-pw" not in log.text


def test_negative_max_retries_is_refused() -> None:
    with pytest.raises(ValueError, match="max_retries must be 0 or more, got -1"):
        PlaywrightDownloader(max_retries=-1)


@pytest.mark.parametrize(
    ("text", "non_retryable"),
    [
        ("Page.goto: net::ERR_NAME_NOT_RESOLVED at http://x.invalid/", True),
        ("page.goto: net::err_cert_authority_invalid at https://127.0.0.1/", True),
        ("net::ERR_SSL_PROTOCOL_ERROR", True),
        ("Timeout 300ms exceeded.", False),
        ("net::ERR_CONNECTION_RESET", False),
    ],
)
def test_which_browser_errors_are_not_retried(text: str, non_retryable: bool) -> None:
    assert PlaywrightDownloader()._is_non_retryable_playwright_error(PlaywrightError(text)) is non_retryable
