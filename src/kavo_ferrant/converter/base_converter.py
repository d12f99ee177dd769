"""The document converter contract."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any


class BaseConverter(ABC):
    @abstractmethod
    def convert(self, source: str, output: str, **kwargs: Any) -> str:
        """Writes the converted source into the folder `output` and returns the new file's path."""
