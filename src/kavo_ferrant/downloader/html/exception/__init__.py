"""Errors of the web scraping side."""

from kavo_ferrant.downloader.html.exception.item_scrape_failed_exception import ItemScrapeFailedException
from kavo_ferrant.downloader.html.exception.zyte_api_key_not_provided_exception import (
    ZyteApiKeyNotProvidedException,
)

__all__ = ["ItemScrapeFailedException", "ZyteApiKeyNotProvidedException"]
