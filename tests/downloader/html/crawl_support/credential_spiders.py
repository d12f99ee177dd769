"""Spiders whose reports or errors name the crawled addresses with their secrets; importable by the crawl process."""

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


class GroupStartSpider(ScrapeSpider):
    """Cannot start: it raises an error group whose message and member name the address it was given."""

    name = "group_start_spider"

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        source = kwargs["start_urls"][0]
        raise ExceptionGroup(f"cannot start on {source}", [ValueError(f"no parser for {source}")])


class GroupItemSpider(ScrapeSpider):
    """Reports each page as an error group whose message names the address the crawl was given."""

    name = "group_item_spider"

    def parse(self, response: Response, **kwargs: Any) -> None:
        source = self.start_urls[0]
        self.callback(response.url, ExceptionGroup(f"parsing {source} failed", [ValueError("no parser")]))
