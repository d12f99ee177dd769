"""Picks the read strategy for a graph capability."""

from __future__ import annotations

from kavo_datastore.core.capabilities.graph_capability import BaseGraphCapability
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

from kavo_ferrant.indexer.graph.regulation.chunk_retrieval.base_chunk_reader import BaseChunkReader
from kavo_ferrant.indexer.graph.regulation.chunk_retrieval.neo4j_chunk_reader import Neo4jChunkReader

__all__ = ["get_chunk_reader"]

_UNSUPPORTED_BACKEND_MSG = "GraphIndexer only supports Neo4jGraphCapability for chunk retrieval; got {backend}."


def get_chunk_reader(capability: BaseGraphCapability, use_namespaced_id: bool = True) -> BaseChunkReader:
    """A new Neo4j reader; any other store has none."""
    if not isinstance(capability, Neo4jGraphCapability):
        raise TypeError(_UNSUPPORTED_BACKEND_MSG.format(backend=type(capability).__name__))
    return Neo4jChunkReader(capability, use_namespaced_id=use_namespaced_id)
