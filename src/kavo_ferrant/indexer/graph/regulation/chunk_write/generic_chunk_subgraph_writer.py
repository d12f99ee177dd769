"""The portable write strategy: one capability call per node and per edge."""

from __future__ import annotations

import logging
from collections import Counter
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.schema.graph import Edge, Node
from kavo_core.utils.logger_manager import LoggerManager
from kavo_datastore.core.capabilities.graph_capability import BaseGraphCapability

from kavo_ferrant.indexer.graph.regulation.chunk_write.base_chunk_subgraph_writer import (
    BaseChunkSubgraphWriter,
    SkippedEdgeGroupKey,
    log_skipped_edges,
)

__all__ = ["GenericChunkSubgraphWriter"]

_UNSUPPORTED_PATCH_MSG = (
    "GenericChunkSubgraphWriter cannot patch a chunk payload: matching an existing Chunk node by id and "
    "reporting how many it matched has no portable BaseGraphCapability equivalent. Use a backend with a "
    "dedicated writer (currently Neo4j) to patch chunk metadata."
)


class GenericChunkSubgraphWriter(BaseChunkSubgraphWriter):
    """Works on any graph capability; ids stay unprefixed."""

    def __init__(self, capability: BaseGraphCapability) -> None:
        self.capability = capability
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def upsert_subgraph(
        self, nodes: list[Node], edges: list[Edge], skip_log_level: int = logging.WARNING
    ) -> tuple[int, int]:
        for node in nodes:
            syncify(self.capability.upsert_node)(node=node)
        submitted: Counter[SkippedEdgeGroupKey] = Counter()
        written: Counter[SkippedEdgeGroupKey] = Counter()
        for edge in edges:
            key = (edge.type, edge.source_type, edge.target_type)
            submitted[key] += 1
            if syncify(self.capability.upsert_relationship)(edge=edge) is not None:
                written[key] += 1
        edges_written = sum(written.values())
        skipped_by_group = {
            key: (count - written[key], count) for key, count in submitted.items() if written[key] < count
        }
        log_skipped_edges(self.logger, skip_log_level, skipped_by_group, len(edges), edges_written)
        return len(nodes), edges_written

    def patch_chunk_payload(self, chunk_id: str, index_name: str, element_json: str, order: Any) -> int:
        raise NotImplementedError(_UNSUPPORTED_PATCH_MSG)
