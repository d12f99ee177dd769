"""The contract of a chunk subgraph write strategy and its skipped-edge report."""

from __future__ import annotations

import logging
from abc import ABC, abstractmethod
from typing import Any

from kavo_core.schema.graph import Edge, Node

__all__ = [
    "SKIPPED_EDGES_LOG_MESSAGE",
    "BaseChunkSubgraphWriter",
    "SkippedEdgeGroupKey",
    "format_skipped_edge_summary",
    "log_skipped_edges",
]

SkippedEdgeGroupKey = tuple[str, str | None, str | None]
"""Relation type, source node type, target node type."""

SKIPPED_EDGES_LOG_MESSAGE = "Skipped %d of %d edge(s), endpoint node not found: %s"


class BaseChunkSubgraphWriter(ABC):
    """Writes the stamped nodes and edges of chunks into one graph store."""

    requires_id_namespacing: bool = False
    """True when every namespace shares one physical graph, so node ids must carry the index name."""

    @abstractmethod
    def upsert_subgraph(
        self, nodes: list[Node], edges: list[Edge], skip_log_level: int = logging.WARNING
    ) -> tuple[int, int]:
        """Upsert all nodes, then all edges; (nodes written, edges persisted)."""
        raise NotImplementedError("upsert_subgraph must be implemented by subclasses of BaseChunkSubgraphWriter")

    @abstractmethod
    def patch_chunk_payload(self, chunk_id: str, index_name: str, element_json: str, order: Any) -> int:
        """Overwrite the payload and sort key of an existing ``Chunk`` node; the number matched."""
        raise NotImplementedError(
            "patch_chunk_payload must be implemented by subclasses of BaseChunkSubgraphWriter"
        )


def format_skipped_edge_summary(skipped_by_group: dict[SkippedEdgeGroupKey, tuple[int, int]]) -> str:
    """``REL (Source->Target) skipped/submitted`` per group, in the mapping's order, joined by "; "."""
    return "; ".join(
        f"{relation} ({source_type}->{target_type}) {skipped}/{submitted}"
        for (relation, source_type, target_type), (skipped, submitted) in skipped_by_group.items()
    )


def log_skipped_edges(
    logger: logging.Logger,
    level: int,
    skipped_by_group: dict[SkippedEdgeGroupKey, tuple[int, int]],
    submitted: int,
    written: int,
) -> None:
    """The one summary record of a call's skipped edges; nothing when none was skipped."""
    if skipped_by_group:
        logger.log(
            level, SKIPPED_EDGES_LOG_MESSAGE, submitted - written, submitted, format_skipped_edge_summary(skipped_by_group)
        )
