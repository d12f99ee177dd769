"""The contract every parser implements."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any


class BaseParser(ABC):
    """A pipeline step that gives loaded elements their structure.

    Parsers read the keyword arguments they know and ignore the rest, because
    a pipeline parser hands the same keyword arguments to every parser.
    """

    @abstractmethod
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Return the parsed elements, as element dicts in the form they came in."""
