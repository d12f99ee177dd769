"""A link-following crawl from the start pages, with the linked pages rendered in the browser."""

from __future__ import annotations

from collections.abc import AsyncIterator, Iterator
from typing import Any

from scrapy import Request
from scrapy.crawler import Crawler
from scrapy.http import Response
from scrapy.linkextractors import LinkExtractor
from scrapy.spiders import CrawlSpider, Rule
from twisted.python.failure import Failure

from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import (
    ASYNCIO_REACTOR,
    DOWNLOADER_AWARE_QUEUE,
    PLAYWRIGHT_HANDLER,
    apply_custom_settings,
    browser_meta,
    html_body,
)


class CrawlBaseSpider(CrawlSpider):
    name = "crawl_spider"
    rules = (Rule(LinkExtractor(canonicalize=True), callback="parse_web", process_request="add_playwright"),)
    custom_settings: dict[str, Any] = {
        "LOG_LEVEL": "INFO",
        "DOWNLOAD_HANDLERS": {"http": PLAYWRIGHT_HANDLER, "https": PLAYWRIGHT_HANDLER},
        "PLAYWRIGHT_LAUNCH_OPTIONS": {"headless": True},
        "TWISTED_REACTOR": ASYNCIO_REACTOR,
        "PLAYWRIGHT_MAX_PAGES_PER_CONTEXT": 8,
        "PLAYWRIGHT_DEFAULT_NAVIGATION_TIMEOUT": 180000,
        "SCHEDULER_PRIORITY_QUEUE": DOWNLOADER_AWARE_QUEUE,
        "CONCURRENT_REQUESTS": 100,
        "DNS_TIMEOUT": 180,
        "RETRY_TIMES": 2,
        "FEED_EXPORT_ENCODING": "utf-8",
        "FILE_DIRECTORY_NAME": "files",
        "DOWNLOAD_TIMEOUT": 180,
    }

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        super().__init__(*args, **kwargs)
        self.callback = kwargs.get("callback")
        self.removed_components = kwargs.get("removed_components")

    def add_playwright(self, request: Request, _: Response) -> Request:
        request.meta.update(browser_meta())
        return request

    async def start(self) -> AsyncIterator[Request]:
        for url in self.start_urls:
            yield Request(url, meta=browser_meta())

    def parse_web(self, response: Response) -> Iterator[Request]:
        try:
            self.callback(response.url, html_body(response))
        except Exception as error:
            self.logger.error("Failed to parse web: %s", error)
            self.callback(response.url, error)
        yield from self.follow_selected_urls(response)

    def follow_selected_urls(self, response: Response) -> Iterator[Request]:
        for link in LinkExtractor(canonicalize=True).extract_links(response):
            yield response.follow(link, callback=self.parse_web)

    @classmethod
    def from_crawler(cls, crawler: Crawler, *args: Any, **kwargs: Any) -> CrawlBaseSpider:
        spider = super().from_crawler(crawler, *args, **kwargs)
        apply_custom_settings(spider, kwargs)
        return spider

    async def errback(self, failure: Failure) -> None:
        """Close the browser page that a failed request kept."""
        await close_page(failure.request.meta.get("playwright_page"))


async def close_page(page: Any) -> None:
    if page is not None and not page.is_closed():
        await page.close()
