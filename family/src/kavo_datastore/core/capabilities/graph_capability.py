"""The contract of a graph store capability."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any

from kavo_core.schema.graph import Edge, Node

__all__ = ["BaseGraphCapability"]


class BaseGraphCapability(ABC):
    """Runs statements against a graph store and upserts single nodes and relationships."""

    @abstractmethod
    async def query(self, query: str, params: dict[str, Any] | None = None) -> list[dict[str, Any]]:
        """Run one read-write statement in one write transaction; its records as dicts."""

    @abstractmethod
    async def retrieve(
        self, query: str, params: dict[str, Any] | None = None, max_results: int | None = None
    ) -> list[dict[str, Any]]:
        """Run one read-only statement; at most ``max_results`` records as dicts."""

    @abstractmethod
    async def upsert_node(self, node: Node) -> Any:
        """Insert or update the node by its id."""

    @abstractmethod
    async def upsert_relationship(self, edge: Edge) -> Any:
        """Write the relationship; None when an endpoint node does not exist."""
