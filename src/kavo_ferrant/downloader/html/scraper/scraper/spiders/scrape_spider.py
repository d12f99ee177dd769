"""Fetches each start URL once over plain HTTP and reports every HTML page to a result callback."""

from __future__ import annotations

from typing import Any

from scrapy import Spider
from scrapy.crawler import Crawler
from scrapy.http import Response

from kavo_ferrant.downloader.html.scraper.scraper.spiders import spider_helpers
from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import (
    DOWNLOADER_AWARE_QUEUE,
    HTML_CONTENT_TYPE,
    PageBody,
    apply_custom_settings,
)


class ScrapeSpider(Spider):
    name = "scrape_spider"
    custom_settings: dict[str, Any] = {
        "LOG_LEVEL": "INFO",
        "SCHEDULER_PRIORITY_QUEUE": DOWNLOADER_AWARE_QUEUE,
        "CONCURRENT_REQUESTS": 100,
        "DNS_TIMEOUT": 180,
        "RETRY_TIMES": 2,
        "FEED_EXPORT_ENCODING": "utf-8",
    }

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        super().__init__(*args, **kwargs)
        self.start_urls = kwargs.get("start_urls", [])
        self.allowed_domains = kwargs.get("allowed_domains", [])
        self.callback = kwargs.get("callback")
        self.removed_components = kwargs.get("removed_components")

    def parse(self, response: Response, **kwargs: Any) -> None:
        content: bytes | Exception
        try:
            content_type = self.get_content_type(response)
            content = PageBody(response.body, content_type) if HTML_CONTENT_TYPE in content_type else b""
        except Exception as error:
            self.logger.error("Error parsing response: %s", error)
            content = error
        self.callback(response.url, content)

    def get_content_type(self, response: Response) -> str:
        return spider_helpers.get_content_type(response)

    @classmethod
    def from_crawler(cls, crawler: Crawler, *args: Any, **kwargs: Any) -> ScrapeSpider:
        spider = super().from_crawler(crawler, *args, **kwargs)
        apply_custom_settings(spider, kwargs)
        return spider
