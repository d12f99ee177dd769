"""The crawl spider that also prints every HTML page it reaches to a PDF in the working directory."""

from __future__ import annotations

import hashlib
from collections.abc import AsyncIterator
from typing import Any

from scrapy import Request
from scrapy.http import Response
from scrapy_playwright.page import PageMethod

from kavo_ferrant.downloader.html.scraper.scraper.spiders.crawl_spider import CrawlBaseSpider, close_page
from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import (
    HTML_CONTENT_TYPE,
    PAGE_WAIT_MS,
    PageBody,
    get_content_type,
)
from kavo_ferrant.downloader.html.utils.web_utils import clean_url

PDF_NAME_LENGTH = 60
# Digits of the URL's SHA-256 that tell apart later pages whose names would collide.
_DISAMBIGUATION_DIGITS = 8


def _pdf_meta() -> dict[str, Any]:
    return {
        "playwright": True,
        "playwright_include_page": True,
        "playwright_page_methods": [PageMethod("wait_for_timeout", PAGE_WAIT_MS)],
    }


class CrawlPDFSpider(CrawlBaseSpider):
    name = "crawl_pdf_spider"

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        super().__init__(*args, **kwargs)
        self._pdf_owners: dict[str, str] = {}

    def add_playwright(self, request: Request, _: Response) -> Request:
        request.meta.update(_pdf_meta())
        request.errback = self.errback
        return request

    async def start(self) -> AsyncIterator[Request]:
        for url in self.start_urls:
            yield Request(url, meta=_pdf_meta(), errback=self.errback)

    async def parse_start_url(self, response: Response, **kwargs: Any) -> tuple[()]:
        """Start pages are only mined for links; their browser page is let go."""
        await close_page(response.meta.get("playwright_page"))
        return ()

    async def parse_web(self, response: Response) -> None:  # type: ignore[override]
        page = response.meta.get("playwright_page")
        try:
            content = b""
            content_type = get_content_type(response)
            if HTML_CONTENT_TYPE in content_type:
                await page.pdf(path=self.pdf_name(response.url))
                await page.close()
                self.logger.info(f"Saved PDF for {response.url}")
                content = PageBody(response.body, content_type)
            self.callback(response.url, content)
        except Exception as error:
            self.logger.error(f"Failed to parse web: {error}")
            self.callback(response.url, error)
        finally:
            await close_page(page)

    def pdf_name(self, url: str) -> str:
        """The cleaned URL's first 60 characters; a later URL of the crawl sharing them adds a digest."""
        name = clean_url(url)[:PDF_NAME_LENGTH]
        if self._pdf_owners.setdefault(name, url) != url:
            name += "_" + hashlib.sha256(url.encode()).hexdigest()[:_DISAMBIGUATION_DIGITS]
        return name + ".pdf"
