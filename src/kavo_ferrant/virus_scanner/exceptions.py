"""The errors that stop a source from entering the pipeline."""

from __future__ import annotations

from typing import Any


class MaliciousSourceError(Exception):
    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.message = message


class VirusScanIncompleteError(MaliciousSourceError):
    """The scan could not complete, so the source is held back unjudged; `reason` says why."""

    def __init__(self, source: str, reason: str) -> None:
        super().__init__(f"Virus scan could not be completed for {source}: {reason}")
        self.source = source
        self.reason = reason

    def __reduce__(self) -> tuple[Any, ...]:
        return type(self), (self.source, self.reason)
