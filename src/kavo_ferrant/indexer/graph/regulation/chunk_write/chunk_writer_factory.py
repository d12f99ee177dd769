"""Picks the write strategy for a graph capability."""

from __future__ import annotations

from typing import Any

from kavo_datastore.core.capabilities.graph_capability import BaseGraphCapability
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

from kavo_ferrant.indexer.graph.regulation.chunk_write.base_chunk_subgraph_writer import BaseChunkSubgraphWriter
from kavo_ferrant.indexer.graph.regulation.chunk_write.generic_chunk_subgraph_writer import (
    GenericChunkSubgraphWriter,
)
from kavo_ferrant.indexer.graph.regulation.chunk_write.neo4j_chunk_subgraph_writer import (
    Neo4jChunkSubgraphWriter,
)

__all__ = ["get_chunk_writer"]


def get_chunk_writer(
    capability: BaseGraphCapability,
    use_namespaced_id: bool = True,
    requires_id_namespacing: bool | None = None,
) -> BaseChunkSubgraphWriter:
    """The batched Neo4j writer for a Neo4j capability, the generic writer for any other."""
    if isinstance(capability, Neo4jGraphCapability):
        options: dict[str, Any] = {"use_namespaced_id": use_namespaced_id}
        if requires_id_namespacing is not None:
            options["requires_id_namespacing"] = requires_id_namespacing
        return Neo4jChunkSubgraphWriter(capability, **options)
    return GenericChunkSubgraphWriter(capability)
