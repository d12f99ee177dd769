"""The exception of the HTML loaders and their handlers."""

from __future__ import annotations


class HtmlLoadException(Exception):
    """A page that could not be turned into elements; its text is the message."""

    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message
