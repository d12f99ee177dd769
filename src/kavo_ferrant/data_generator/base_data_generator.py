"""The contract of every data generator."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any

__all__ = ["BaseDataGenerator"]


class BaseDataGenerator(ABC):
    """Takes a list of element dicts and returns the enriched list."""

    @abstractmethod
    def generate(self, elements: Any, **kwargs: Any) -> Any:
        """Produce data or metadata from ``elements``; ``kwargs`` customise one call."""
