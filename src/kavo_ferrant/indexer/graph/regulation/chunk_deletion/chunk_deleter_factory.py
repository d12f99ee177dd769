"""Picks the deletion strategy for a graph capability."""

from __future__ import annotations

from kavo_datastore.core.capabilities.graph_capability import BaseGraphCapability
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

from kavo_ferrant.indexer.graph.regulation.chunk_deletion.base_chunk_subgraph_deleter import (
    BaseChunkSubgraphDeleter,
)
from kavo_ferrant.indexer.graph.regulation.chunk_deletion.neo4j_chunk_subgraph_deleter import (
    Neo4jChunkSubgraphDeleter,
)

__all__ = ["get_chunk_deleter"]

_UNSUPPORTED_BACKEND_MSG = "GraphIndexer only supports Neo4jGraphCapability for chunk deletion; got {backend}."


def get_chunk_deleter(capability: BaseGraphCapability, use_namespaced_id: bool = True) -> BaseChunkSubgraphDeleter:
    """A new Neo4j deleter; any other store has none."""
    if not isinstance(capability, Neo4jGraphCapability):
        raise TypeError(_UNSUPPORTED_BACKEND_MSG.format(backend=type(capability).__name__))
    return Neo4jChunkSubgraphDeleter(capability, use_namespaced_id=use_namespaced_id)
