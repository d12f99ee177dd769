"""The Neo4j deletion strategy: one statement per chunk, per slice of 1000 chunk ids, per file."""

from __future__ import annotations

from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.utils.logger_manager import LoggerManager
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

from kavo_ferrant.indexer.graph.regulation.chunk_deletion.base_chunk_subgraph_deleter import (
    BaseChunkSubgraphDeleter,
    DeletionCounts,
)
from kavo_ferrant.indexer.graph.regulation.schema_utils.neo4j_schema import (
    OWNED_RELATION_MATCH,
    ensure_deletion_schema,
)
from kavo_ferrant.utils.graph_namespace_utils import build_cypher_chunk_id_match, build_namespaced_id

__all__ = ["Neo4jChunkSubgraphDeleter"]

_BATCH_SIZE = 1000


def _statement(*lines: str) -> str:
    return "\n" + "\n".join(lines) + "\n"


_DELETE_LISTED_CHUNK_NODES = (
    "CALL {",
    "    MATCH (c:Chunk {index_name: $index_name})",
    "    WHERE c.id IN $all_chunk_ids",
    "    WITH DISTINCT c",
    "    DETACH DELETE c",
    "    RETURN count(*) AS chunks_deleted",
    "}",
    "RETURN nodes_deleted, edges_deleted, chunks_deleted",
)

# Content nodes go first, while the Chunk nodes' MENTIONS relationships still name them. Every id
# of the chunk being deleted counts as the chunk itself, so raw-id and namespaced-id Chunk nodes of
# one chunk do not keep each other's content alive; a node both mention is counted once.
_DELETE_CHUNK_SUBGRAPH_QUERY = _statement(
    "CALL {",
    "    UNWIND $all_chunk_ids AS candidate_id",
    "    MATCH (c:Chunk {index_name: $index_name, id: candidate_id})-[:MENTIONS]->(e)",
    "    WITH DISTINCT e",
    "    WHERE NOT EXISTS {",
    "        MATCH (e)<-[:MENTIONS]-(other:Chunk)",
    "        WHERE other.index_name = $index_name AND NOT other.id IN $all_chunk_ids",
    "    }",
    "    DETACH DELETE e",
    "    RETURN count(*) AS nodes_deleted",
    "}",
    "CALL {",
    f"    MATCH ()-[r:{OWNED_RELATION_MATCH}]->()",
    "    WHERE r.chunk_id = $chunk_id AND r.index_name = $index_name",
    "    DELETE r",
    "    RETURN count(*) AS edges_deleted",
    "}",
    *_DELETE_LISTED_CHUNK_NODES,
)

_DELETE_CHUNKS_QUERY = _statement(
    "CALL {",
    "    MATCH (c:Chunk {index_name: $index_name})-[:MENTIONS]->(e)",
    "    WHERE c.id IN $all_chunk_ids",
    "    WITH DISTINCT e",
    "    WHERE NOT EXISTS {",
    "        MATCH (e)<-[:MENTIONS]-(other:Chunk)",
    "        WHERE other.index_name = $index_name AND NOT other.id IN $all_chunk_ids",
    "    }",
    "    DETACH DELETE e",
    "    RETURN count(*) AS nodes_deleted",
    "}",
    "CALL {",
    f"    MATCH ()-[r:{OWNED_RELATION_MATCH}]->()",
    "    WHERE r.chunk_id IN $chunk_ids AND r.index_name = $index_name",
    "    DELETE r",
    "    RETURN count(*) AS edges_deleted",
    "}",
    *_DELETE_LISTED_CHUNK_NODES,
)

# The owned relationships are matched one chunk id at a time: matched against the collected list
# as a whole, the planner keys a Distinct on that list for every relationship, and a file of a
# few thousand chunks exhausts the transaction memory.
_DELETE_FILE_SUBGRAPH_QUERY = _statement(
    "MATCH (c:Chunk {index_name: $index_name, file_id: $file_id})",
    "WITH collect(DISTINCT coalesce(c.chunk_id, c.id)) AS file_chunk_ids",
    "CALL {",
    "    MATCH (c:Chunk {index_name: $index_name, file_id: $file_id})-[:MENTIONS]->(e)",
    "    WITH DISTINCT e",
    "    WHERE NOT EXISTS {",
    "        MATCH (e)<-[:MENTIONS]-(other:Chunk)",
    "        WHERE other.index_name = $index_name AND other.file_id <> $file_id",
    "    }",
    "    DETACH DELETE e",
    "    RETURN count(*) AS nodes_deleted",
    "}",
    "CALL {",
    "    WITH file_chunk_ids",
    "    UNWIND file_chunk_ids AS file_chunk_id",
    f"    MATCH ()-[r:{OWNED_RELATION_MATCH}]->()",
    "    WHERE r.chunk_id = file_chunk_id AND r.index_name = $index_name",
    "    DELETE r",
    "    RETURN count(*) AS edges_deleted",
    "}",
    "CALL {",
    "    MATCH (c:Chunk {index_name: $index_name, file_id: $file_id})",
    "    DETACH DELETE c",
    "    RETURN count(*) AS chunks_deleted",
    "}",
    "RETURN nodes_deleted, edges_deleted, chunks_deleted",
)

_CHECK_CHUNK_EXISTS_QUERY = _statement(
    "MATCH (c:Chunk {{index_name: $index_name}})",
    "WHERE {id_match}",
    "RETURN count(c) > 0 AS exists",
)


class Neo4jChunkSubgraphDeleter(BaseChunkSubgraphDeleter):
    """Deletes chunk subgraphs by the ownership rule: content goes only with its last mentioning chunk."""

    def __init__(self, capability: Neo4jGraphCapability, use_namespaced_id: bool = True) -> None:
        self.capability = capability
        self.use_namespaced_id = use_namespaced_id
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.ensure_schema()

    def ensure_schema(self) -> None:
        ensure_deletion_schema(self.capability)

    def delete_chunk_subgraph(self, chunk_id: str, index_name: str) -> DeletionCounts:
        _, params = build_cypher_chunk_id_match(chunk_id, index_name, self.use_namespaced_id)
        all_chunk_ids = [chunk_id]
        namespaced = params.get("namespaced_chunk_id")
        if self.use_namespaced_id and namespaced != chunk_id:
            all_chunk_ids.append(namespaced)
        params["all_chunk_ids"] = all_chunk_ids
        try:
            rows = self._query(_DELETE_CHUNK_SUBGRAPH_QUERY, params)
        except Exception as error:
            self.logger.exception(
                "Failed to delete chunk subgraph (chunk_id=%s, index_name=%s): %s", chunk_id, index_name, error
            )
            raise
        return self._extract_counts(rows)

    def delete_chunks_subgraph(self, chunk_ids: list[str], index_name: str) -> DeletionCounts:
        totals = [0, 0, 0]
        for start in range(0, len(chunk_ids), _BATCH_SIZE):
            batch = chunk_ids[start : start + _BATCH_SIZE]
            all_chunk_ids = list(batch)
            if self.use_namespaced_id:
                all_chunk_ids += [build_namespaced_id(chunk_id, index_name) for chunk_id in batch]
            params = {"chunk_ids": batch, "all_chunk_ids": all_chunk_ids, "index_name": index_name}
            try:
                rows = self._query(_DELETE_CHUNKS_QUERY, params)
            except Exception as error:
                self.logger.exception(
                    "Failed to delete %d chunk subgraphs in batch (index_name=%s): %s", len(batch), index_name, error
                )
                raise
            for position, count in enumerate(self._extract_counts(rows)):
                totals[position] += count
        return totals[0], totals[1], totals[2]

    def delete_file_subgraph(self, file_id: str, index_name: str) -> DeletionCounts:
        try:
            rows = self._query(_DELETE_FILE_SUBGRAPH_QUERY, {"file_id": file_id, "index_name": index_name})
        except Exception as error:
            self.logger.exception(
                "Failed to delete file subgraph (file_id=%s, index_name=%s): %s", file_id, index_name, error
            )
            raise
        return self._extract_counts(rows)

    @staticmethod
    def _extract_counts(rows: list[dict[str, Any]]) -> DeletionCounts:
        if not rows:
            return 0, 0, 0
        first = rows[0]
        return (first.get("nodes_deleted") or 0, first.get("edges_deleted") or 0, first.get("chunks_deleted") or 0)

    def check_chunk_exists(self, chunk_id: str, index_name: str) -> bool:
        id_match, params = build_cypher_chunk_id_match(chunk_id, index_name, self.use_namespaced_id)
        try:
            rows = self._query(_CHECK_CHUNK_EXISTS_QUERY.format(id_match=id_match), params)
        except Exception as error:
            self.logger.exception(
                "Failed to check chunk existence (chunk_id=%s, index_name=%s): %s", chunk_id, index_name, error
            )
            raise
        return bool(rows[0].get("exists", False)) if rows else False

    def _query(self, statement: str, params: dict[str, Any]) -> list[dict[str, Any]]:
        return syncify(self.capability.query)(statement, params) or []
