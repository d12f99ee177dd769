"""The error that stops a source from entering the pipeline."""

from __future__ import annotations


class MaliciousSourceError(Exception):
    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message
