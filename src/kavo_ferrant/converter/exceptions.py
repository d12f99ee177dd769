"""The error of a conversion that failed or produced nothing."""

from __future__ import annotations


class ConversionError(Exception):
    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message
