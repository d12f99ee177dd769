"""The scrape spider fetching each start page's browser-rendered HTML through the Zyte API."""

from __future__ import annotations

from collections.abc import AsyncIterator
from typing import Any

from scrapy import Request
from scrapy.crawler import Crawler
from scrapy.http import Response

from kavo_ferrant.downloader.html.scraper.scraper.spiders.scrape_spider import ScrapeSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import DOWNLOADER_AWARE_QUEUE, hide_in_logs

ZYTE_HANDLER = "scrapy_zyte_api.ScrapyZyteAPIDownloadHandler"
# The Zyte handler logs the key's first characters when it starts.
_LOGGED_KEY_PREFIX = 7


class ZyteScrapeSpider(ScrapeSpider):
    name = "zyte_scrape_spider"
    custom_settings: dict[str, Any] = {
        "LOG_LEVEL": "INFO",
        "DOWNLOAD_HANDLERS": {"http": ZYTE_HANDLER, "https": ZYTE_HANDLER},
        "DOWNLOADER_MIDDLEWARES": {"scrapy_zyte_api.ScrapyZyteAPIDownloaderMiddleware": 1000},
        "REQUEST_FINGERPRINTER_CLASS": "scrapy_zyte_api.ScrapyZyteAPIRequestFingerprinter",
        "ZYTE_API_TRANSPARENT_MODE": True,
        "ZYTE_API_EXPERIMENTAL_COOKIES_ENABLED": True,
        "SCHEDULER_PRIORITY_QUEUE": DOWNLOADER_AWARE_QUEUE,
        "CONCURRENT_REQUESTS": 100,
        "AUTOTHROTTLE_ENABLED": True,
        "AUTOTHROTTLE_TARGET_CONCURRENCY": 3,
        "DNS_TIMEOUT": 180,
        "RETRY_TIMES": 2,
        "FEED_EXPORT_ENCODING": "utf-8",
    }

    @classmethod
    def from_crawler(cls, crawler: Crawler, *args: Any, **kwargs: Any) -> ZyteScrapeSpider:
        spider = super().from_crawler(crawler, *args, **kwargs)
        if "zyte_api_key" in kwargs:
            key = kwargs["zyte_api_key"]
            crawler.settings.set("ZYTE_API_KEY", key, priority="spider")
            hide_key_in_logs(key)
        return spider

    async def start(self) -> AsyncIterator[Request]:
        for url in self.start_urls:
            yield Request(url, meta={"zyte_api_automap": {"browserHtml": True}})

    def parse(self, response: Response, **kwargs: Any) -> None:
        self.callback(response.url, response.body)


def hide_key_in_logs(key: Any) -> None:
    """Make every log record of this process show the key, and the prefix the Zyte handler logs of it, as ``***``.

    The crawler logs its overridden settings, the key among them, and the Zyte handler its first characters.
    """
    if isinstance(key, str) and key:
        hide_in_logs(key, key[:_LOGGED_KEY_PREFIX])
