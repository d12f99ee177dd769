"""The contract every downloader follows: a source in, files in a folder out."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any


class BaseDownloader(ABC):
    """Fetches ``source`` into the folder ``output`` and answers the paths of the files written."""

    @abstractmethod
    def download(self, source: str, output: str, **kwargs: Any) -> list[str] | None:
        """Write what ``source`` names into ``output``; answer the written paths (empty when none)."""
