from __future__ import annotations

import asyncio
import sys
import logging
from typing import Any

import pytest
from scrapy import Request
from scrapy.http import HtmlResponse, Response, TextResponse, XmlResponse

from kavo_ferrant.downloader.html import scraper
from kavo_ferrant.downloader.html.scraper.scraper import spiders
from kavo_ferrant.downloader.html.scraper.scraper.spiders import (
    CrawlBaseSpider,
    CrawlPDFSpider,
    CrawlSitemapLinkSpider,
    CrawlSitemapSpider,
    PlaywrightScrapeSpider,
    ScrapeSpider,
    ZyteScrapeSpider,
)
from web_site_standin import sitemap_index_xml, sitemap_xml

PAGE = "https://site.example/page"
BODY = b"<html><body><a href='https://site.example/abs'>a</a><a href='/rel'>r</a><a href='mailto:x@y.z'>m</a></body></html>"


class Reports(list):
    def __call__(self, url: str, content: Any) -> None:
        self.append((url, content))


def _response(content_type: str | None, body: bytes = BODY, cls: type = HtmlResponse) -> Response:
    headers = {} if content_type is None else {"Content-Type": content_type.encode("latin-1")}
    return cls(PAGE, body=body, headers=headers)


CONTENT_TYPES = [
    ("text/html; charset=utf-8", BODY),
    ("text/html", BODY),
    ("application/xhtml+xml", b""),
    ("application/pdf", b""),
    ("TEXT/HTML", b""),
    (None, b""),
]


@pytest.mark.parametrize(("content_type", "expected"), CONTENT_TYPES, ids=lambda value: str(value)[:20])
@pytest.mark.parametrize("spider_class", [ScrapeSpider, PlaywrightScrapeSpider])
def test_scrape_spiders_report_html_bodies_only(spider_class: type, content_type: str | None, expected: bytes) -> None:
    reports = Reports()
    assert spider_class(callback=reports).parse(_response(content_type)) is None
    assert reports == [(PAGE, expected)]


def test_an_undecodable_content_type_is_reported_as_the_error(caplog: pytest.LogCaptureFixture) -> None:
    reports = Reports()
    with caplog.at_level(logging.ERROR):
        ScrapeSpider(callback=reports).parse(_response("text/html; charset=\xff"))
    [(url, error)] = reports
    assert isinstance(error, UnicodeDecodeError)
    assert f"Error parsing response: {error}" in caplog.text


def test_the_zyte_spider_reports_any_body() -> None:
    reports = Reports()
    ZyteScrapeSpider(callback=reports).parse(_response("application/pdf", b"%PDF"))
    assert reports == [(PAGE, b"%PDF")]


def _started(spider: Any) -> list[Request]:
    async def collect() -> list[Request]:
        return [request async for request in spider.start()]

    return asyncio.run(collect())


def test_start_requests_carry_the_browser_or_zyte_marks() -> None:
    urls = ["https://a.example/1", "https://a.example/2", "https://a.example/3"]
    browser = _started(PlaywrightScrapeSpider(start_urls=urls))
    assert [request.url for request in browser] == urls
    assert all(set(request.meta) == {"playwright", "playwright_page_methods"} for request in browser)
    [method] = browser[0].meta["playwright_page_methods"]
    assert (method.method, method.args) == ("wait_for_timeout", (5000,))

    zyte = _started(ZyteScrapeSpider(start_urls=urls))
    assert [request.meta for request in zyte] == [{"zyte_api_automap": {"browserHtml": True}}] * 3
    assert zyte[0].meta is not zyte[1].meta
    assert _started(ZyteScrapeSpider()) == []

    pdf = _started(CrawlPDFSpider(start_urls=urls[:1]))[0]
    assert list(pdf.meta) == ["playwright", "playwright_include_page", "playwright_page_methods"]
    assert pdf.errback is not None


def test_crawl_spider_reports_a_page_and_follows_its_links() -> None:
    reports = Reports()
    requests = list(CrawlBaseSpider(callback=reports).parse_web(_response("text/html")))
    assert reports == [(PAGE, BODY)]
    assert [request.url for request in requests] == ["https://site.example/abs", "https://site.example/rel"]
    assert all("playwright" not in request.meta for request in requests)

    marked = CrawlBaseSpider().add_playwright(Request(PAGE), _response("text/html"))
    assert marked.meta["playwright"] is True


def test_sitemap_spider_follows_absolute_links_only_when_asked() -> None:
    reports = Reports()
    assert list(CrawlSitemapSpider(callback=reports).parse(_response("text/html"))) == []
    followed = list(CrawlSitemapSpider(callback=reports, is_follow_page=True).parse(_response("text/html")))
    assert [request.url for request in followed] == ["https://site.example/abs"]
    assert followed[0].meta["playwright"] is True
    assert reports == [(PAGE, BODY)] * 2

    link_spider = CrawlSitemapLinkSpider(callback=reports, is_follow_page=True)
    [plain] = list(link_spider.parse(_response("text/html")))
    assert "playwright" not in plain.meta
    assert reports[-1] == (PAGE, b"link")


def test_sitemap_spider_reads_robots_indexes_and_url_sets() -> None:
    spider = CrawlSitemapSpider(callback=Reports(), allowed_domains="site.example")
    assert spider.allowed_domains == ["site.example"]
    robots = TextResponse("https://site.example/robots.txt", body=b"Sitemap: /one.xml\nSitemap: https://x.example/two.xml")
    assert [r.url for r in spider._parse_sitemap(robots)] == ["https://site.example/one.xml", "https://x.example/two.xml"]
    assert list(spider._parse_sitemap(TextResponse("https://site.example/robots.txt", body=b"User-agent: *"))) == []

    index = XmlResponse("https://site.example/index.xml", body=sitemap_index_xml(["https://site.example/a.xml"]))
    assert [(r.url, r.callback) for r in spider._parse_sitemap(index)] == [("https://site.example/a.xml", spider._parse_sitemap)]

    pages = ["https://site.example/1", "https://site.example/2", "https://site.example/3"]
    urlset = XmlResponse("https://site.example/a.xml", body=sitemap_xml(pages, {pages[0]: ["https://site.example/en/1"]}))
    requests = list(spider._parse_sitemap(urlset))
    assert [(r.url, r.callback, r.meta["playwright"]) for r in requests] == [(page, spider.parse, True) for page in pages]
    alternates = CrawlSitemapSpider(sitemap_alternate_links=True)
    assert len(list(alternates._parse_sitemap(urlset))) == 4

    other_root = XmlResponse("https://site.example/feed.xml", body=b"<rss><channel/></rss>")
    assert list(spider._parse_sitemap(other_root)) == []

    link_spider = CrawlSitemapLinkSpider(callback=(reports := Reports()))
    assert list(link_spider._parse_sitemap(urlset)) == []
    assert reports == [(page, b"link") for page in pages]


def test_sitemap_spider_logs_a_response_without_a_sitemap(caplog: pytest.LogCaptureFixture) -> None:
    with caplog.at_level(logging.WARNING):
        assert list(CrawlSitemapSpider()._parse_sitemap(_response("text/html"))) == []
    assert f"Ignoring invalid sitemap: <200 {PAGE}>" in caplog.text


def test_a_failing_report_is_logged_and_reported_again(caplog: pytest.LogCaptureFixture) -> None:
    reports = Reports()

    def refuse_first(url: str, content: Any) -> None:
        if not reports:
            reports.append("refused")
            raise ValueError("sink is full")
        reports.append((url, content))

    with caplog.at_level(logging.ERROR):
        CrawlSitemapLinkSpider(callback=refuse_first)._handle_response(_response("text/html"))
    assert reports == ["refused", (PAGE, b"error link")]
    assert f"Failed to parse: {PAGE}" in caplog.text and "Failed to parse: sink is full" in caplog.text

    reports.clear()
    with caplog.at_level(logging.ERROR):
        CrawlSitemapSpider(callback=refuse_first)._handle_response(_response("text/html"))
    assert reports[0] == "refused" and isinstance(reports[1][1], ValueError)


def test_pdf_names_keep_the_first_url_and_tell_later_ones_apart() -> None:
    spider = CrawlPDFSpider()
    prefix = "https://site.example/" + "a" * 60
    assert spider.pdf_name("https://site.example/short") == "https_site.example_short.pdf"
    first = spider.pdf_name(prefix + "/one")
    assert first == "https_site.example_" + "a" * 41 + ".pdf"
    later = spider.pdf_name(prefix + "/two")
    assert later != first and later.startswith(first[:-4] + "_") and len(later) == len(first) + 9
    assert spider.pdf_name(prefix + "/one") == first


def test_package_exports() -> None:
    assert spiders.__all__ == [
        "ScrapeSpider",
        "PlaywrightScrapeSpider",
        "ZyteScrapeSpider",
        "CrawlBaseSpider",
        "CrawlSitemapSpider",
        "CrawlSitemapLinkSpider",
        "CrawlPDFSpider",
    ]
    assert not hasattr(scraper, "__all__")
    from kavo_ferrant.downloader.html import exception

    assert exception.__all__ == ["ItemScrapeFailedException", "ZyteApiKeyNotProvidedException"]


def test_web_package_exports() -> None:
    import kavo_ferrant.downloader.html as html

    assert html.__all__ == ["HTMLDownloader", "RequestsDownloader", "HTMLFirecrawlDownloader", "PlaywrightDownloader", "utils"]
    assert "twisted.internet.reactor" not in sys.modules
