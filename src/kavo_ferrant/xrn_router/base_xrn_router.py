"""The contract that every router implements."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any


class BaseXRNRouter(ABC):
    """A router names the kind of component a pipeline should apply to a source next; it never runs it."""

    @abstractmethod
    def route(self, *args: Any, **kwargs: Any) -> Any:
        """Classify the source and return a routing dict."""
