"""Deletion strategies of the regulation graph indexer."""

from __future__ import annotations

from kavo_ferrant.indexer.graph.regulation.chunk_deletion.base_chunk_subgraph_deleter import (
    BaseChunkSubgraphDeleter,
)
from kavo_ferrant.indexer.graph.regulation.chunk_deletion.chunk_deleter_factory import get_chunk_deleter
from kavo_ferrant.indexer.graph.regulation.chunk_deletion.neo4j_chunk_subgraph_deleter import (
    Neo4jChunkSubgraphDeleter,
)

__all__ = ["BaseChunkSubgraphDeleter", "Neo4jChunkSubgraphDeleter", "get_chunk_deleter"]
