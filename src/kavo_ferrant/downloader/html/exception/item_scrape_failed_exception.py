"""The error of a web page that could not be scraped."""

from __future__ import annotations


class ItemScrapeFailedException(Exception):
    def __init__(self, message: str = "Item failed to be scraped.") -> None:
        self.message = message
        super().__init__(message)
