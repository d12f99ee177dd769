"""No page fetcher lets the user information of a source URL reach a file name, a stored record or a log."""

from __future__ import annotations

import json
import logging
import traceback
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest
from playwright.sync_api import Error as PlaywrightError

from crawl_settings import NO_BROWSER
from kavo_ferrant.downloader.html import (
    HTMLDownloader,
    HTMLFirecrawlDownloader,
    PlaywrightDownloader,
    RequestsDownloader,
)
from kavo_ferrant.downloader.html.scraper.web_scraper_executor import WebScraperExecutor
from web_site_standin import add_html

SECRET = "Sup3rSecret"


def _with_user(url: str) -> str:
    return url.replace("http://", f"http://alice:{SECRET}@", 1)


def _requests(page: str, output: Path, **_: Any) -> list[str]:
    return RequestsDownloader(max_retries=0).download(_with_user(page), str(output))


def _playwright(page: str, output: Path, chromium_path: str, **_: Any) -> list[str]:
    downloader = PlaywrightDownloader(executable_path=chromium_path, wait_until="load")
    return downloader.download(_with_user(page), str(output))


def _firecrawl(page: str, output: Path, firecrawl: Any, **_: Any) -> list[str]:
    return HTMLFirecrawlDownloader(firecrawl.api_key, firecrawl.url).download(_with_user(page), str(output))


FETCHERS: dict[str, Callable[..., list[str]]] = {
    "requests": _requests,
    "playwright": _playwright,
    "firecrawl": _firecrawl,
}


@pytest.fixture
def services(request: pytest.FixtureRequest) -> dict[str, Any]:
    """Only the outside services the fetcher of the case needs."""
    name = request.node.callspec.params["fetcher"]
    if name == "playwright":
        return {"chromium_path": request.getfixturevalue("chromium_path")}
    if name == "firecrawl":
        return {"firecrawl": request.getfixturevalue("firecrawl")}
    return {}


@pytest.mark.parametrize("fetcher", list(FETCHERS))
def test_user_information_stays_out_of_names_records_and_logs(
    fetcher: str, services: dict[str, Any], site: Any, output: Path,
    caplog: pytest.LogCaptureFixture, capfd: pytest.CaptureFixture,
) -> None:
    page = add_html(site, "/rahasia", "<p>isi</p>")
    # DEBUG lets every line through, the crawl's own lines in its process included.
    with caplog.at_level(logging.DEBUG):
        [path] = FETCHERS[fetcher](page, output, **services)
    written = Path(path)
    assert written.parent == output
    assert "alice" not in written.name and SECRET not in written.name
    text = written.read_text(encoding="utf-8")
    assert SECRET not in text and "alice" not in text
    assert json.loads(text)["element_metadata"]["source"] == page
    log = caplog.text + capfd.readouterr().err
    assert SECRET not in log


def test_the_crawl_hides_the_password_in_its_log_and_warnings(
    site: Any, output: Path, caplog: pytest.LogCaptureFixture, capfd: pytest.CaptureFixture
) -> None:
    # Scrapy refuses an address with user information, with a traceback that names the host part.
    page = _with_user(add_html(site, "/rahasia", "<p>isi</p>"))
    with caplog.at_level(logging.DEBUG):
        assert HTMLDownloader(custom_settings=NO_BROWSER).download_from_multiple_urls([page], str(output)) == []
    log = caplog.text + capfd.readouterr().err
    assert "invalid hostname: alice:***@127.0.0.1" in log
    assert SECRET not in log
    assert not output.exists()


def test_crawled_pages_reported_with_user_information_are_saved_without_it(site: Any, output: Path) -> None:
    from credential_spiders import UserInformationSpider

    page = add_html(site, "/rahasia", "<p>isi</p>")
    [path] = HTMLDownloader(spider_type=UserInformationSpider).download_from_multiple_urls([page], str(output))
    assert "alice" not in Path(path).name and SECRET not in Path(path).name
    text = Path(path).read_text(encoding="utf-8")
    assert SECRET not in text and "alice" not in text
    assert json.loads(text)["element_metadata"]["source"] == page


def test_the_crawl_hides_redirect_targets_passwords_and_url_tokens_in_its_log(
    site: Any, output: Path, caplog: pytest.LogCaptureFixture, capfd: pytest.CaptureFixture
) -> None:
    target = site.url.replace("http://", "http://bob:R3direct-pw@") + "/rahasia?access_token=t0ken-value-1"
    source = site.add("/pindah", redirect=target) + "?X-Amz-Signature=5ig-value-2"
    with caplog.at_level(logging.DEBUG):
        assert HTMLDownloader(custom_settings=NO_BROWSER).download_from_multiple_urls([source], str(output)) == []
    log = caplog.text + capfd.readouterr().err
    assert "Error downloading <GET http://bob:***@127.0.0.1" in log and "invalid hostname: bob:***@127.0.0.1" in log
    assert "/rahasia?access_token=***>" in log
    assert not any(secret in log for secret in ("R3direct-pw", "t0ken-value-1", "5ig-value-2"))


def test_a_failed_browser_fetch_raises_its_error_with_the_url_secrets_hidden(
    free_port_url: str, chromium_path: str, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    url = _with_user(free_port_url) + "?token=t0ken-value-1"
    downloader = PlaywrightDownloader(executable_path=chromium_path, max_retries=0)
    with caplog.at_level(logging.DEBUG), pytest.raises(PlaywrightError) as raised:
        downloader.download(url, str(output))
    shown = "".join(traceback.format_exception(raised.value)) + repr(vars(raised.value)) + caplog.text
    assert "ERR_CONNECTION_REFUSED at http://alice:***@127.0.0.1" in shown and "?token=***" in shown
    assert SECRET not in shown and "t0ken-value-1" not in shown


@pytest.mark.parametrize(
    ("spider", "message"),
    [("GroupStartSpider", "cannot start on {page}"), ("GroupItemSpider", "parsing {page} failed")],
    ids=["raised", "reported"],
)
def test_an_error_group_of_the_crawl_naming_the_address_comes_back_without_its_secrets(
    spider: str, message: str, site: Any
) -> None:
    import credential_spiders

    page = add_html(site, "/rahasia", "<p>isi</p>")
    executor = WebScraperExecutor(page + "?access_token=t0ken-value-1", spider_type=getattr(credential_spiders, spider))
    if spider == "GroupStartSpider":
        with pytest.raises(ExceptionGroup) as raised:
            executor.get_url_content_pairs()
        error = raised.value
    else:
        [(_, error)] = executor.get_url_content_pairs()
    assert isinstance(error, ExceptionGroup)
    assert error.message == message.format(page=page + "?access_token=***")
    assert "t0ken-value-1" not in "".join(traceback.format_exception(error))


def test_an_error_group_the_firecrawl_client_raises_is_raised_anew_without_the_secrets(
    output: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    source = _with_user("http://berita.example.id/peraturan") + "?token=t0ken-value-1"
    downloader = HTMLFirecrawlDownloader("fc-key-made-up-31a7", "http://127.0.0.1:9")

    def scrape(url: str, **_: Any) -> Any:
        try:
            raise ConnectionError(f"no answer for {url}")
        except ConnectionError as refused:
            raise ExceptionGroup(f"scraping {url} failed", [TimeoutError(f"timed out on {url}")]) from refused

    monkeypatch.setattr(downloader.firecrawl_instance, "scrape", scrape)
    with pytest.raises(ExceptionGroup) as raised:
        downloader.download(source, str(output))
    shown = "".join(traceback.format_exception(raised.value))
    assert SECRET not in shown and "t0ken-value-1" not in shown and "During handling" not in shown
    hidden = "http://alice:***@berita.example.id/peraturan?token=***"
    texts = [f"scraping {hidden} failed", f"timed out on {hidden}", f"no answer for {hidden}"]
    assert [text for text in texts if text not in shown] == []
