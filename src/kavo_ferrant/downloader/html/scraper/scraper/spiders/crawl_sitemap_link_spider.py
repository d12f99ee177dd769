"""Lists the page URLs of sites' sitemaps without downloading the pages."""

from __future__ import annotations

from collections.abc import Iterable, Iterator
from typing import Any

from scrapy import Request
from scrapy.crawler import Crawler
from scrapy.http import Response
from scrapy.spiders.sitemap import iterloc

from kavo_ferrant.downloader.html.scraper.scraper.spiders.crawl_sitemap_spider import CrawlSitemapSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import (
    ASYNCIO_REACTOR,
    DOWNLOADER_AWARE_QUEUE,
)

LINK = b"link"
ERROR_LINK = b"error link"


class CrawlSitemapLinkSpider(CrawlSitemapSpider):
    name = "crawl_sitemap_link_spider"
    custom_settings: dict[str, Any] = {
        "LOG_LEVEL": "INFO",
        "SCHEDULER_PRIORITY_QUEUE": DOWNLOADER_AWARE_QUEUE,
        "CONCURRENT_REQUESTS": 100,
        "AUTOTHROTTLE_ENABLED": True,
        "AUTOTHROTTLE_TARGET_CONCURRENCY": 3,
        "DNS_TIMEOUT": 180,
        "RETRY_TIMES": 2,
        "TWISTED_REACTOR": ASYNCIO_REACTOR,
        "FEED_EXPORT_ENCODING": "utf-8",
        "ROBOTSTXT_OBEY": False,
    }

    @classmethod
    def from_crawler(cls, crawler: Crawler, *args: Any, **kwargs: Any) -> CrawlSitemapLinkSpider:
        spider = super().from_crawler(crawler, *args, **kwargs)
        for name in ("LOG_LEVEL", "LOG_FILE"):
            if name in kwargs:
                spider.settings.set(name, kwargs[name], priority="spider")
        return spider

    def _parse_urlset(self, entries: Iterable[dict[str, Any]]) -> Iterator[Request]:
        for location in iterloc(entries, self.sitemap_alternate_links):
            for pattern, callback in self._cbs:
                if pattern.search(location):
                    if self.is_follow_page:
                        yield Request(location, callback=callback)
                    else:
                        self.callback(location, LINK)
                    break

    def _handle_response(self, response: Response) -> None:
        try:
            self.callback(response.url, LINK)
        except Exception as error:
            self.logger.error("Failed to parse: %s", response.url)
            self.logger.error("Failed to parse: %s", error)
            self.callback(response.url, ERROR_LINK)

    def _page_meta(self) -> dict[str, Any]:
        return {}
