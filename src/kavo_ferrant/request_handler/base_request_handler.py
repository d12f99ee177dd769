"""The contract for accepting document-processing requests."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any


class BaseRequestHandler(ABC):
    @abstractmethod
    def handle_request(self, **kwargs: Any) -> str | None:
        """Put one document-processing request on a queue for workers to process.

        Returns an optional handler result, such as the id of the request it created.
        """
