from __future__ import annotations

import hashlib
import json
import logging
from pathlib import Path
from typing import Any

import pymupdf
import pytest

from bounded import within
from crawl_settings import ZYTE_KEY
from kavo_ferrant.downloader.html import HTMLDownloader
from kavo_ferrant.downloader.html.scraper.scraper.spiders import (
    CrawlPDFSpider,
    CrawlSitemapSpider,
    PlaywrightScrapeSpider,
    ZyteScrapeSpider,
)
from kavo_ferrant.downloader.html.utils.web_utils import clean_url
from web_site_standin import add_html, add_sitemap, sitemap_xml

SCRIPTED = "<html><body><h1 id='t'>served</h1><script>document.getElementById('t').textContent='rendered'</script></body></html>"


def _sources(paths: list[str]) -> dict[str, str]:
    documents = [json.loads(Path(path).read_text(encoding="utf-8")) for path in paths]
    return {document["element_metadata"]["source"]: document["content"] for document in documents}


def _browser(chromium_options: dict[str, Any], **settings: Any) -> dict[str, Any]:
    """Debian's Chromium and short time-outs."""
    return {
        "PLAYWRIGHT_LAUNCH_OPTIONS": chromium_options,
        "PLAYWRIGHT_DEFAULT_NAVIGATION_TIMEOUT": 20000,
        "DOWNLOAD_TIMEOUT": 30,
        "AUTOTHROTTLE_ENABLED": False,
        **settings,
    }


def test_browser_spiders_report_the_rendered_pages(
    site: Any, output: Path, chromium_options: dict[str, Any]
) -> None:
    page = add_html(site, "/scripted", SCRIPTED)
    other = add_html(site, "/other", SCRIPTED.replace("served", "other"))
    pdf = site.add("/file", b"%PDF-1.4", headers={"Content-Type": "application/pdf"})
    sitemap = add_sitemap(site, "/sitemap.xml", sitemap_xml([page, other]))
    downloader = HTMLDownloader(custom_settings=_browser(chromium_options))

    paths = downloader.download_from_multiple_urls([page, pdf], str(output), spider_type=PlaywrightScrapeSpider)
    [content] = _sources(paths).values()
    assert "rendered" in content and ">served<" not in content

    paths = downloader.download_sitemap(sitemap, str(output / "sitemap"), spider_type=CrawlSitemapSpider)
    contents = _sources(paths)
    assert sorted(contents) == [other, page]
    assert all("rendered" in content for content in contents.values())


def test_crawl_reports_linked_pages_rendered_and_their_links_plainly(
    site: Any, output: Path, chromium_options: dict[str, Any]
) -> None:
    start = add_html(site, "/start", "<a href='/one'>1</a><a href='/two'>2</a>")
    one = add_html(site, "/one", SCRIPTED + "<a href='/three'>3</a>")
    two = add_html(site, "/two", "<p>two</p>")
    three = add_html(site, "/three", SCRIPTED)
    paths = HTMLDownloader(custom_settings=_browser(chromium_options)).download_crawl([start, start], str(output))
    contents = _sources(paths)
    assert sorted(contents) == sorted([one, two, three])
    assert "rendered" in contents[one]
    assert ">served<" in contents[three]
    assert len(site.requests_to("/start")) == 1


def test_pdf_crawl_prints_linked_pages_into_the_working_directory(
    site: Any, output: Path, in_tmp_cwd: Path, chromium_options: dict[str, Any]
) -> None:
    long_path = "/" + "bab-" * 20
    first = add_html(site, long_path + "satu", "<h1>Pasal 1</h1><p>Satu</p><a href='/deeper'>d</a>")
    second = add_html(site, long_path + "dua", "<h1>Pasal 2</h1><p>Dua</p>")
    add_html(site, "/deeper", "<p>not reached</p>")
    for name in ("data-1", "data-2"):
        site.add(f"/{name}", b'{"a": 1}', headers={"Content-Type": "application/json"})
    links = "".join(f"<a href='{href}'>x</a>" for href in (first, second, "/missing-1", "/missing-2", "/data-1", "/data-2"))
    starts = [add_html(site, "/start-1", links), add_html(site, "/start-2", links)]
    # Two browser pages at a time: two start pages, two failed or two non-HTML pages left open stall the crawl.
    settings = _browser(chromium_options, PLAYWRIGHT_MAX_PAGES_PER_CONTEXT=2)
    downloader = HTMLDownloader(spider_type=CrawlPDFSpider, custom_settings=settings)

    paths = within(120, lambda: downloader.download_crawl(starts, str(output)))
    assert sorted(_sources(paths)) == sorted([first, second])
    assert site.requests_to("/deeper") == []
    headings = {}
    for path in in_tmp_cwd.glob("*.pdf"):
        with pymupdf.open(path) as document:
            assert document.page_count == 1
            headings[path.name] = document[0].get_text()
    assert sorted(headings) in (_pdf_names(first, second), _pdf_names(second, first))
    assert sorted("Pasal 1" in text for text in headings.values()) == [False, True]
    assert list(output.parent.glob("*.pdf")) == []


def _pdf_names(earlier: str, later: str) -> list[str]:
    """The files of two URLs sharing their first 60 cleaned characters, in this order of printing."""
    stem = clean_url(earlier)[:60]
    return sorted([stem + ".pdf", f"{stem}_{hashlib.sha256(later.encode()).hexdigest()[:8]}.pdf"])


def test_zyte_spider_fetches_through_the_api_and_keeps_the_key_out_of_logs(
    site: Any, output: Path, zyte: Any, capfd: pytest.CaptureFixture, caplog: pytest.LogCaptureFixture
) -> None:
    page = add_html(site, "/page", "<p>through zyte</p>")
    data = site.add("/data", b"plain text", headers={"Content-Type": "text/plain"})
    settings = {"ZYTE_API_URL": zyte.api_url, "ZYTE_API_KEY": "wrong-key", "AUTOTHROTTLE_ENABLED": False}
    downloader = HTMLDownloader(spider_type=ZyteScrapeSpider, zyte_api_key=ZYTE_KEY, custom_settings=settings)

    # The key is logged at INFO, which the crawl shows only when this process's logging lets INFO through.
    with caplog.at_level(logging.INFO):
        paths = downloader.download_from_multiple_urls([page, data], str(output))
    assert sorted(_sources(paths).items()) == [(data, "plain text"), (page, "<p>through zyte</p>")]
    assert {query["user"] for query in zyte.queries} == {ZYTE_KEY}
    assert {query["url"] for query in zyte.queries} == {page, data}
    log = capfd.readouterr().err + caplog.text
    assert "Using a Zyte API key" in log
    assert ZYTE_KEY not in log and ZYTE_KEY[:7] not in log
