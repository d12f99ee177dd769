"""Spiders that break the run in the ways a crawl can break; importable by the spawned crawl process."""

from __future__ import annotations

import os
import signal
import time
from typing import Any

from scrapy.http import Response

from kavo_ferrant.downloader.html.scraper.scraper.spiders import ScrapeSpider


class UnpicklableError(Exception):
    """An error whose constructor needs two arguments, so it cannot be rebuilt from its pickle."""

    def __init__(self, what: str, why: str) -> None:
        super().__init__(f"{what} failed: {why}")


class KilledSpider(ScrapeSpider):
    """The crawl process dies on its first page, before it can send anything."""

    name = "killed_spider"

    def parse(self, response: Response, **kwargs: Any) -> None:
        os.kill(os.getpid(), signal.SIGKILL)


class UnpicklableItemSpider(ScrapeSpider):
    name = "unpicklable_item_spider"

    def parse(self, response: Response, **kwargs: Any) -> None:
        self.callback(response.url, UnpicklableError("the page", "no parser"))


class SettingsErrorSpider(ScrapeSpider):
    """The crawler cannot even be built: the error escapes the crawl in the child."""

    name = "settings_error_spider"

    @classmethod
    def update_settings(cls, settings: Any) -> None:
        raise ValueError("the settings are broken")


class UnpicklableSettingsErrorSpider(ScrapeSpider):
    name = "unpicklable_settings_error_spider"

    @classmethod
    def update_settings(cls, settings: Any) -> None:
        raise UnpicklableError("the crawler", "bad settings")


class HangingSpider(ScrapeSpider):
    """The crawl never ends: its first page blocks the crawl process for good."""

    name = "hanging_spider"

    def parse(self, response: Response, **kwargs: Any) -> None:
        while True:
            time.sleep(60)


class BrokenStartSpider(ScrapeSpider):
    name = "broken_start_spider"

    def __init__(self, *args: Any, **kwargs: Any) -> None:
        raise ValueError("the spider cannot start: no start pages configured")
