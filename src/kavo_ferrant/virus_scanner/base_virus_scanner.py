"""The virus scanner contract."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any


class BaseVirusScanner(ABC):
    @abstractmethod
    def scan(self, source: str, **kwargs: Any) -> None:
        """Returns when the source is clean; raises `MaliciousSourceError` when it must not go on."""
