"""A spider that reports its pages under an address with user information; importable by the crawl process."""

from __future__ import annotations

from typing import Any

from scrapy.http import Response

from kavo_ferrant.downloader.html.scraper.scraper.spiders import ScrapeSpider
from kavo_ferrant.downloader.html.scraper.scraper.spiders.spider_helpers import html_body

USER_INFORMATION = "alice:Sup3rSecret@"


class UserInformationSpider(ScrapeSpider):
    """Scrapy refuses addresses with user information, so this one adds it to the address it reports."""

    name = "user_information_spider"

    def parse(self, response: Response, **kwargs: Any) -> None:
        self.callback(response.url.replace("://", "://" + USER_INFORMATION, 1), html_body(response))
