"""The contract of the graph RAG indexers."""

from __future__ import annotations

from abc import ABC, abstractmethod
from collections.abc import Callable
from typing import Any

from kavo_ferrant.indexer.base_indexer import BaseIndexer

__all__ = ["BaseGraphRAGIndexer"]


class BaseGraphRAGIndexer(BaseIndexer, ABC):
    """An indexer that hands a file's chunks to a graph RAG store, which builds the knowledge graph."""

    @abstractmethod
    def resolve_entities(self) -> None:
        """Resolve entities in the graph."""
        raise NotImplementedError


def not_implemented(indexer: BaseGraphRAGIndexer, operation: str) -> NotImplementedError:
    """The refusal of an operation that the indexer does not carry out."""
    return NotImplementedError(f"{operation}() is not yet implemented for {type(indexer).__name__}.")


def guarded_result(operation: Callable[[], Any]) -> dict[str, Any]:
    """Run ``operation``; the success dict, or the failure dict with the text of its error."""
    try:
        operation()
    except Exception as error:
        return {"success": False, "error_message": str(error)}
    return {"success": True, "error_message": ""}
