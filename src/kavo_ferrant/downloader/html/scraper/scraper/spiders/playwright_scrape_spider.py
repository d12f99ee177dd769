"""The scrape spider with every start page rendered in the headless browser."""

from __future__ import annotations

from collections.abc import AsyncIterator
from typing import Any

from scrapy import Request

from kavo_ferrant.downloader.html.scraper.scraper.spiders.scrape_spider import ScrapeSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import (
    ASYNCIO_REACTOR,
    DOWNLOADER_AWARE_QUEUE,
    PLAYWRIGHT_HANDLER,
    browser_meta,
)


class PlaywrightScrapeSpider(ScrapeSpider):
    name = "playwright_scrape_spider"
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
        "PLAYWRIGHT_MAX_PAGES_PER_CONTEXT": 4,
        "PLAYWRIGHT_DEFAULT_NAVIGATION_TIMEOUT": 180000,
    }

    async def start(self) -> AsyncIterator[Request]:
        for url in self.start_urls:
            yield Request(url, meta=browser_meta())
