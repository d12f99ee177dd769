"""The contract every chunker implements."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any


class BaseChunker(ABC):
    @abstractmethod
    def chunk(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Group ``elements`` (by convention a list of element dicts) into chunks.

        ``kwargs`` are per-call options defined by the implementation; the result is by
        convention a list of element dicts in the ``Element`` shape.
        """
