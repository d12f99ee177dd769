"""Downloads the pages that sites list in their sitemaps, each rendered in the browser."""

from __future__ import annotations

from collections.abc import Iterable, Iterator
from typing import Any
from urllib.parse import urlsplit

from scrapy import Request
from scrapy.crawler import Crawler
from scrapy.http import Response
from scrapy.spiders import SitemapSpider
from scrapy.spiders.sitemap import iterloc
from scrapy.utils.sitemap import Sitemap, sitemap_urls_from_robots

from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import (
    ASYNCIO_REACTOR,
    DOWNLOADER_AWARE_QUEUE,
    PLAYWRIGHT_HANDLER,
    apply_custom_settings,
    browser_meta,
    html_body,
)


class CrawlSitemapSpider(SitemapSpider):
    name = "crawl_sitemap_spider"
    custom_settings: dict[str, Any] = {
        "LOG_LEVEL": "INFO",
        "DOWNLOAD_HANDLERS": {"http": PLAYWRIGHT_HANDLER, "https": PLAYWRIGHT_HANDLER},
        "PLAYWRIGHT_LAUNCH_OPTIONS": {"headless": True},
        "SCHEDULER_PRIORITY_QUEUE": DOWNLOADER_AWARE_QUEUE,
        "CONCURRENT_REQUESTS": 100,
        "AUTOTHROTTLE_ENABLED": True,
        "AUTOTHROTTLE_TARGET_CONCURRENCY": 3,
        "DNS_TIMEOUT": 180,
        "RETRY_TIMES": 2,
        "TWISTED_REACTOR": ASYNCIO_REACTOR,
        "FEED_EXPORT_ENCODING": "utf-8",
        "FILE_DIRECTORY_NAME": "files",
        "PLAYWRIGHT_MAX_PAGES_PER_CONTEXT": 4,
        "PLAYWRIGHT_DEFAULT_NAVIGATION_TIMEOUT": 180000,
        "ROBOTSTXT_OBEY": True,
    }

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        super().__init__(*args, **kwargs)
        self.sitemap_urls = kwargs.get("sitemap_urls", [])
        domains = kwargs.get("allowed_domains", [])
        self.allowed_domains = [domains] if isinstance(domains, str) else domains
        self.callback = kwargs.get("callback")
        self.is_follow_page = kwargs.get("is_follow_page", False)

    def parse(self, response: Response, **kwargs: Any) -> Iterator[Request]:
        self._handle_response(response)
        if self.is_follow_page:
            yield from self._follow_links(response)

    def _handle_response(self, response: Response) -> None:
        try:
            self.callback(response.url, html_body(response))
        except Exception as error:
            self.logger.error("Failed to parse: %s", error)
            self.callback(response.url, error)

    def _follow_links(self, response: Response) -> Iterator[Request]:
        for href in response.css("a::attr(href)").getall():
            parts = urlsplit(href)
            if parts.scheme and parts.netloc:
                yield response.follow(href, callback=self.parse, meta=self._page_meta())

    def _page_meta(self) -> dict[str, Any]:
        return browser_meta()

    def _parse_sitemap(self, response: Response) -> Iterator[Request]:  # type: ignore[override]
        if response.url.endswith("/robots.txt"):
            yield from self._parse_robots_txt(response)
        else:
            yield from self._parse_sitemap_body(response)

    def _parse_robots_txt(self, response: Response) -> Iterator[Request]:
        for url in sitemap_urls_from_robots(response.body, base_url=response.url):
            yield Request(url, callback=self._parse_sitemap)

    def _parse_sitemap_body(self, response: Response) -> Iterator[Request]:
        body = self._get_sitemap_body(response)
        if not body:
            self.logger.warning("Ignoring invalid sitemap: %(response)s", {"response": response}, extra={"spider": self})
            return
        sitemap = Sitemap(body)
        entries = self.sitemap_filter(sitemap)
        if sitemap.type == "sitemapindex":
            yield from self._parse_sitemap_index(entries)
        elif sitemap.type == "urlset":
            yield from self._parse_urlset(entries)

    def _parse_sitemap_index(self, entries: Iterable[dict[str, Any]]) -> Iterator[Request]:
        for location in iterloc(entries, self.sitemap_alternate_links):
            if any(pattern.search(location) for pattern in self._follow):
                yield Request(location, callback=self._parse_sitemap)

    def _parse_urlset(self, entries: Iterable[dict[str, Any]]) -> Iterator[Request]:
        for location in iterloc(entries, self.sitemap_alternate_links):
            for pattern, callback in self._cbs:
                if pattern.search(location):
                    yield Request(location, callback=callback, meta=browser_meta())
                    break

    @classmethod
    def from_crawler(cls, crawler: Crawler, *args: Any, **kwargs: Any) -> CrawlSitemapSpider:
        spider = super().from_crawler(crawler, *args, **kwargs)
        apply_custom_settings(spider, kwargs)
        # The base read the decompression limits before the per-crawl settings were applied.
        spider._max_size = getattr(spider, "download_maxsize", spider.settings.getint("DOWNLOAD_MAXSIZE"))
        spider._warn_size = getattr(spider, "download_warnsize", spider.settings.getint("DOWNLOAD_WARNSIZE"))
        return spider
