"""The contract for reacting to the outcome of indexing and deletion."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any


class BaseResponseHandler(ABC):
    @abstractmethod
    def handle_success_response(self, **kwargs: Any) -> None:
        """React to a document that was indexed successfully."""

    @abstractmethod
    def handle_deleted_response(self, **kwargs: Any) -> None:
        """React to a document that was deleted successfully."""

    @abstractmethod
    def handle_failed_response(self, **kwargs: Any) -> None:
        """React to a document whose indexing or deletion failed."""
