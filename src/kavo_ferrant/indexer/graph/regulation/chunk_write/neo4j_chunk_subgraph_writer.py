"""The Neo4j write strategy: batched UNWIND merges per label and per relationship group."""

from __future__ import annotations

import logging
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.schema.graph import Edge, Node
from kavo_core.utils.logger_manager import LoggerManager
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

from kavo_ferrant.indexer.graph.regulation.chunk_write.base_chunk_subgraph_writer import (
    BaseChunkSubgraphWriter,
    SkippedEdgeGroupKey,
    log_skipped_edges,
)
from kavo_ferrant.indexer.graph.regulation.schema_utils.neo4j_schema import (
    DEFAULT_NODE_LABEL,
    WRITABLE_NODE_LABELS,
    ensure_writer_schema,
    escape_identifier,
)
from kavo_ferrant.utils.graph_namespace_utils import build_cypher_chunk_id_match
from kavo_ferrant.utils.id_regulation_constants import CHUNK_ELEMENT_JSON_KEY, CHUNK_ORDER_KEY

__all__ = ["Neo4jChunkSubgraphWriter"]

_BATCH_SIZE = 1000
_MERGE_NODES_QUERY = (
    "UNWIND $rows AS row MERGE (n:{label} {{id: row.id}}) SET n += row.properties RETURN count(n) AS written"
)
_MERGE_EDGES_QUERY = (
    "UNWIND range(0, size($rows) - 1) AS i WITH i, $rows[i] AS row "
    "MATCH ({source_match} {{id: row.source}}) MATCH ({target_match} {{id: row.target}}) "
    "MERGE (a)-[r:{relation}]->(b) SET r += row.properties RETURN count(DISTINCT i) AS written"
)
_PATCH_CHUNK_PAYLOAD_QUERY = """
MATCH (c:Chunk {{index_name: $index_name}})
WHERE {id_match}
SET c.{element_json_key} = $element_json, c.{order_key} = $order
RETURN count(c) AS updated
"""


class Neo4jChunkSubgraphWriter(BaseChunkSubgraphWriter):
    """Merges nodes by label and id and edges by type and endpoints, at most 1000 rows a transaction."""

    def __init__(
        self,
        capability: Neo4jGraphCapability,
        use_namespaced_id: bool = True,
        requires_id_namespacing: bool = True,
    ) -> None:
        self.capability = capability
        self.use_namespaced_id = use_namespaced_id
        self.requires_id_namespacing = requires_id_namespacing
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.ensure_schema()

    def ensure_schema(self) -> None:
        ensure_writer_schema(self.capability)

    def upsert_subgraph(
        self, nodes: list[Node], edges: list[Edge], skip_log_level: int = logging.WARNING
    ) -> tuple[int, int]:
        nodes_written = self._merge_nodes(nodes)
        edges_written = self._merge_edges(edges, skip_log_level)
        return nodes_written, edges_written

    def patch_chunk_payload(self, chunk_id: str, index_name: str, element_json: str, order: Any) -> int:
        id_match, params = build_cypher_chunk_id_match(chunk_id, index_name, self.use_namespaced_id)
        params |= {"element_json": element_json, "order": order}
        query = _PATCH_CHUNK_PAYLOAD_QUERY.format(
            id_match=id_match, element_json_key=CHUNK_ELEMENT_JSON_KEY, order_key=CHUNK_ORDER_KEY
        )
        try:
            rows = syncify(self.capability.query)(query, params)
        except Exception as error:
            self.logger.exception(
                "Failed to patch chunk payload (chunk_id=%s, index_name=%s): %s", chunk_id, index_name, error
            )
            raise
        if not rows:
            return 0
        return rows[0].get("updated") or 0

    def _merge_nodes(self, nodes: list[Node]) -> int:
        groups: dict[str, list[dict[str, Any]]] = {}
        for node in nodes:
            label = node.type or DEFAULT_NODE_LABEL
            groups.setdefault(label, []).append({"id": node.id, "properties": dict(node.metadata)})
        nodes_written = 0
        for label, rows in groups.items():
            query = _MERGE_NODES_QUERY.format(label=escape_identifier(label))
            nodes_written += _count_written(self._run_batched(query, rows))
        return nodes_written

    def _merge_edges(self, edges: list[Edge], skip_log_level: int = logging.WARNING) -> int:
        groups: dict[SkippedEdgeGroupKey, list[dict[str, Any]]] = {}
        for edge in edges:
            row = {"source": edge.source_id, "target": edge.target_id, "properties": dict(edge.metadata)}
            groups.setdefault((edge.type, edge.source_type, edge.target_type), []).append(row)
        edges_written = 0
        skipped_by_group: dict[SkippedEdgeGroupKey, tuple[int, int]] = {}
        for (relation, source_type, target_type), rows in groups.items():
            query = _MERGE_EDGES_QUERY.format(
                source_match=_build_label_match("a", source_type),
                target_match=_build_label_match("b", target_type),
                relation=escape_identifier(relation),
            )
            group_written = _count_written(self._run_batched(query, rows))
            if group_written < len(rows):
                skipped_by_group[(relation, source_type, target_type)] = (len(rows) - group_written, len(rows))
            edges_written += group_written
        log_skipped_edges(self.logger, skip_log_level, skipped_by_group, len(edges), edges_written)
        return edges_written

    def _run_batched(self, query: str, rows: list[dict[str, Any]]) -> list[dict[str, Any]]:
        results: list[dict[str, Any]] = []
        run = syncify(self.capability.query)
        for start in range(0, len(rows), _BATCH_SIZE):
            batch = rows[start : start + _BATCH_SIZE]
            try:
                results.extend(run(query, {"rows": batch}) or [])
            except Exception as error:
                self.logger.exception(
                    "Failed to write batch (offset=%d, size=%d) for query=%s: %s", start, len(batch), query, error
                )
                raise
        return results


def _count_written(result_rows: list[dict[str, Any]]) -> int:
    return sum(row.get("written") or 0 for row in result_rows)


def _build_label_match(variable: str, node_type: str | None) -> str:
    if node_type:
        return f"{variable}:{escape_identifier(node_type)}"
    return f"{variable}:" + "|".join(escape_identifier(label) for label in WRITABLE_NODE_LABELS)
