"""The error of a Zyte crawl asked for without its API key."""

from __future__ import annotations


class ZyteApiKeyNotProvidedException(Exception):
    def __init__(self, message: str = "Zyte API Key not provided.") -> None:
        self.message = message
        super().__init__(message)
