"""The Neo4j read strategy: payloads of ``Chunk`` nodes, one by id or a page of a file in order."""

from __future__ import annotations

import json
from typing import Any

from kavo_core.concurrency import parallel_gather, syncify
from kavo_core.utils.logger_manager import LoggerManager
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

from kavo_ferrant.indexer.graph.regulation.chunk_retrieval.base_chunk_reader import BaseChunkReader
from kavo_ferrant.indexer.utils import build_page_record
from kavo_ferrant.utils.graph_namespace_utils import build_cypher_chunk_id_match
from kavo_ferrant.utils.id_regulation_constants import CHUNK_ELEMENT_JSON_KEY, CHUNK_ORDER_KEY

__all__ = ["Neo4jChunkReader"]

_INDENT = " " * 8


def _statement(*lines: str) -> str:
    return "\n" + "\n".join(_INDENT + line for line in lines) + "\n" + _INDENT


class Neo4jChunkReader(BaseChunkReader):
    """Reads only ``Chunk`` nodes that carry a payload; the rest are invisible."""

    def __init__(self, capability: Neo4jGraphCapability, use_namespaced_id: bool = True) -> None:
        self.capability = capability
        self.use_namespaced_id = use_namespaced_id
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def get_chunk(self, chunk_id: str, index_name: str) -> dict[str, Any] | None:
        id_match, params = build_cypher_chunk_id_match(chunk_id, index_name, self.use_namespaced_id)
        query = _statement(
            "MATCH (c:Chunk {index_name: $index_name})",
            f"WHERE {id_match} AND c.{CHUNK_ELEMENT_JSON_KEY} IS NOT NULL",
            f"RETURN c.{CHUNK_ELEMENT_JSON_KEY} AS element_json",
            "LIMIT 1",
        )
        try:
            rows = syncify(self.capability.retrieve)(query, params)
        except Exception as error:
            self.logger.exception(
                "Failed to retrieve chunk (chunk_id=%s, index_name=%s): %s", chunk_id, index_name, error
            )
            raise
        if not rows:
            return None
        return json.loads(rows[0]["element_json"])

    def get_file_chunks(self, file_id: str, index_name: str, page: int, size: int) -> dict[str, Any]:
        params = {"file_id": file_id, "index_name": index_name}
        count_query = _statement(
            "MATCH (c:Chunk {file_id: $file_id, index_name: $index_name})",
            f"WHERE c.{CHUNK_ELEMENT_JSON_KEY} IS NOT NULL",
            "RETURN count(c) AS total",
        )
        page_query = _statement(
            "MATCH (c:Chunk {file_id: $file_id, index_name: $index_name})",
            f"WHERE c.{CHUNK_ELEMENT_JSON_KEY} IS NOT NULL",
            f"RETURN c.{CHUNK_ELEMENT_JSON_KEY} AS element_json",
            f"ORDER BY c.{CHUNK_ORDER_KEY}",
            "SKIP $skip",
            "LIMIT $limit",
        )
        try:
            count_read = self.capability.retrieve(count_query, params)
            page_read = self.capability.retrieve(
                page_query, {**params, "skip": page * size, "limit": size}, max_results=size
            )
            count_rows, page_rows = syncify(parallel_gather)(count_read, page_read)
        except Exception as error:
            self.logger.exception(
                "Failed to retrieve file chunks (file_id=%s, index_name=%s, page=%d, size=%d): %s",
                file_id,
                index_name,
                page,
                size,
                error,
            )
            raise
        total_chunks = (count_rows[0].get("total") if count_rows else None) or 0
        chunks = [json.loads(row["element_json"]) for row in page_rows]
        return build_page_record(chunks, page, size, total_chunks)
