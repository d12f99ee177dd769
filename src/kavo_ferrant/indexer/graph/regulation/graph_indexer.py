"""The regulation graph indexer: chunks with graph metadata into a graph store, and back."""

from __future__ import annotations

import json
import logging
from collections.abc import Callable
from typing import Any

from kavo_core.schema.graph import Edge, Node
from kavo_core.utils.logger_manager import LoggerManager
from kavo_datastore.core.capabilities.graph_capability import BaseGraphCapability

from kavo_ferrant.indexer.base_indexer import BaseIndexer
from kavo_ferrant.indexer.graph.regulation.chunk_deletion import BaseChunkSubgraphDeleter, get_chunk_deleter
from kavo_ferrant.indexer.graph.regulation.chunk_retrieval import BaseChunkReader, get_chunk_reader
from kavo_ferrant.indexer.graph.regulation.chunk_write import BaseChunkSubgraphWriter, get_chunk_writer
from kavo_ferrant.indexer.utils import check_page_params, failure_result, success_result
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT
from kavo_ferrant.utils.graph_namespace_utils import build_namespaced_edge_dict, build_namespaced_node_dict
from kavo_ferrant.utils.id_regulation_constants import (
    CHUNK_ELEMENT_JSON_KEY,
    CHUNK_ORDER_KEY,
    NodeLabel,
)

__all__ = ["GraphIndexer"]

_CHUNK_NOT_FOUND_MSG = "Chunk not found for chunk_id '{chunk_id}' and file_id '{file_id}'"
_LEGACY_CHUNK_MSG = (
    "Chunk '{chunk_id}' (file_id '{file_id}') exists but has no retrievable payload; it was indexed before "
    "chunk retrieval was supported. Re-index it or replace it via update_chunk to upgrade it."
)
_GRAPH_METADATA_KEYS = frozenset({"nodes", "edges"})
_CHUNK_IDENTITY_METADATA_KEYS = frozenset({"chunk_id", "file_id"})
_MAX_LOGGED_MISMATCHED_CHUNK_IDS = 10


class GraphIndexer(BaseIndexer):
    """Indexes regulation chunks whose metadata carries graph ``nodes`` and ``edges``."""

    def __init__(
        self,
        graph_capability: BaseGraphCapability,
        index_name: str,
        use_namespaced_id: bool = True,
        requires_id_namespacing: bool | None = None,
    ) -> None:
        if not isinstance(index_name, str) or not index_name.strip():
            raise ValueError("`index_name` must be a non-empty, non-whitespace string")
        if requires_id_namespacing is None and not use_namespaced_id:
            requires_id_namespacing = False
        self.graph_capability = graph_capability
        self.index_name = index_name
        self.use_namespaced_id = use_namespaced_id
        self._requires_id_namespacing = requires_id_namespacing
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self._chunk_deleter: BaseChunkSubgraphDeleter | None = None
        self._chunk_writer: BaseChunkSubgraphWriter | None = None
        self._chunk_reader: BaseChunkReader | None = None

    # --- indexing and file replacement ---------------------------------------------------------

    def index_file_chunks(self, elements: list[dict[str, Any]], file_id: str, **kwargs: Any) -> dict[str, Any]:
        self.logger.info("Indexing %d chunks for file_id=%s.", len(elements), file_id)

        def _delete_for_file(metadata: list[dict[str, Any]]) -> None:
            mismatched = [meta["chunk_id"] for meta in metadata if meta["file_id"] != file_id]
            if mismatched:
                shown = mismatched[:_MAX_LOGGED_MISMATCHED_CHUNK_IDS]
                hidden = len(mismatched) - len(shown)
                more = f" (+{hidden} more)" if hidden else ""
                raise ValueError(f"All chunks must have file_id={file_id!r}; mismatched chunk_ids: {shown!r}{more}")
            self._delete_via_file_id(file_id)

        return self._delete_then_upsert(elements, _delete_for_file)

    def index_chunks(self, elements: list[dict[str, Any]], **kwargs: Any) -> dict[str, Any]:
        self.logger.info("Indexing %d chunks.", len(elements))
        return self._index_elements(elements)

    def index_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        chunk_id = element.get("metadata", {}).get("chunk_id") or ""
        try:
            meta = self._validate_and_parse(element)
            nodes, edges = self._stamp_subgraph([meta])
            self._delete_existing_subgraphs([chunk_id])
            return self._upsert_chunk(chunk_id, nodes, edges, skip_log_level=logging.INFO)
        except Exception as exc:
            self.logger.exception("Failed to index chunk: %s", exc)
            return self._chunk_write_failure(chunk_id, str(exc))

    def delete_file_chunks(self, file_id: str, **kwargs: Any) -> dict[str, Any]:
        try:
            nodes, edges, chunks = self._get_chunk_deleter().delete_file_subgraph(file_id, self.index_name)
            self.logger.info(
                "Deleted file_id=%s: removed %d chunk(s), %d nodes, %d edges.", file_id, chunks, nodes, edges
            )
            return success_result(file_id=file_id, **_deletion_counts(nodes, edges, chunks))
        except Exception as exc:
            self.logger.exception("Failed to delete file chunks for file_id=%s: %s", file_id, exc)
            return failure_result(str(exc), file_id=file_id, **_deletion_counts(0, 0, 0))

    def _get_chunk_deleter(self) -> BaseChunkSubgraphDeleter:
        if self._chunk_deleter is None:
            self._chunk_deleter = get_chunk_deleter(self.graph_capability, self.use_namespaced_id)
        return self._chunk_deleter

    def _get_chunk_writer(self) -> BaseChunkSubgraphWriter:
        if self._chunk_writer is None:
            self._chunk_writer = get_chunk_writer(
                self.graph_capability, self.use_namespaced_id, self._requires_id_namespacing
            )
        return self._chunk_writer

    def _get_chunk_reader(self) -> BaseChunkReader:
        if self._chunk_reader is None:
            self._chunk_reader = get_chunk_reader(self.graph_capability, self.use_namespaced_id)
        return self._chunk_reader

    def _delete_existing_subgraphs(self, chunk_ids: list[str]) -> None:
        deleter = self._get_chunk_deleter()
        try:
            nodes, edges, chunks = deleter.delete_chunks_subgraph(chunk_ids, self.index_name)
            self.logger.info(
                "Replaced %d existing chunk subgraph(s): removed %d nodes, %d edges.", chunks, nodes, edges
            )
        except Exception as exc:
            self.logger.exception("Failed to delete existing subgraph(s) for %d chunk(s): %s", len(chunk_ids), exc)
            raise

    def _delete_via_file_id(self, file_id: str) -> None:
        result = self.delete_file_chunks(file_id)
        if not result["success"]:
            raise RuntimeError(result["error_message"])

    def _delete_then_upsert(
        self, elements: list[dict[str, Any]], delete_fn: Callable[[list[dict[str, Any]]], None]
    ) -> dict[str, Any]:
        """Prepare and stamp the whole batch, delete what it replaces, then write it."""
        try:
            metadata = [self._validate_and_parse(element) for element in elements]
            nodes, edges = self._stamp_subgraph(metadata)
            delete_fn(metadata)
        except Exception as exc:
            return self._build_index_error(exc, len(elements))
        return self._upsert_elements(elements, nodes, edges)

    def _index_elements(self, elements: list[dict[str, Any]]) -> dict[str, Any]:
        def _delete_chunks(metadata: list[dict[str, Any]]) -> None:
            self._delete_existing_subgraphs([meta["chunk_id"] for meta in metadata])

        return self._delete_then_upsert(elements, _delete_chunks)

    def _upsert_elements(self, elements: list[dict[str, Any]], nodes: list[Node], edges: list[Edge]) -> dict[str, Any]:
        try:
            counts = self._write_subgraph(nodes, edges)
        except Exception as exc:
            return self._build_index_error(exc, len(elements))
        return success_result(total=len(elements), **counts)

    def _build_index_error(self, exc: BaseException, element_count: int) -> dict[str, Any]:
        self.logger.exception(
            "Failed to index %d chunk(s) into index_name=%s: %s", element_count, self.index_name, exc
        )
        return failure_result(str(exc), total=0, **self._build_zero_write_counts())

    @staticmethod
    def _build_zero_write_counts() -> dict[str, int]:
        return {"nodes_written": 0, "edges_written": 0, "edges_skipped": 0}

    def _upsert_chunk(
        self, chunk_id: str, nodes: list[Node], edges: list[Edge], skip_log_level: int = logging.WARNING
    ) -> dict[str, Any]:
        counts = self._write_subgraph(nodes, edges, skip_log_level)
        return success_result(chunk_id=chunk_id, **counts)

    def _write_subgraph(
        self, nodes: list[Node], edges: list[Edge], skip_log_level: int = logging.WARNING
    ) -> dict[str, int]:
        nodes_written, edges_written = self._get_chunk_writer().upsert_subgraph(
            nodes, edges, skip_log_level=skip_log_level
        )
        return {
            "nodes_written": nodes_written,
            "edges_written": edges_written,
            "edges_skipped": len(edges) - edges_written,
        }

    # --- reading, updating, patching and deleting chunks ---------------------------------------

    def get_file_chunks(self, file_id: str, page: int = 0, size: int = 20, **kwargs: Any) -> dict[str, Any]:
        check_page_params(page, size)
        try:
            result = self._get_chunk_reader().get_file_chunks(file_id, self.index_name, page, size)
        except Exception as exc:
            self.logger.exception(
                "Failed to fetch chunks for file_id=%s (page=%d, size=%d): %s", file_id, page, size, exc
            )
            raise
        self.logger.info(
            "Fetched %d/%d chunks for file_id=%s (page=%d, size=%d).",
            len(result["chunks"]),
            result["pagination"]["total_chunks"],
            file_id,
            page,
            size,
        )
        return result

    def get_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any] | None:
        try:
            chunk = self._get_chunk_reader().get_chunk(chunk_id, self.index_name)
        except Exception as exc:
            self.logger.exception("Failed to fetch chunk_id=%s: %s", chunk_id, exc)
            raise
        if chunk is None:
            self.logger.info("No retrievable chunk found for chunk_id=%s.", chunk_id)
        return chunk

    def update_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        identity = element.get("metadata", {})
        chunk_id = identity.get("chunk_id") or ""
        file_id = identity.get("file_id") or ""
        try:
            meta = self._validate_and_parse(element)
            nodes, edges = self._stamp_subgraph([meta])
        except Exception as exc:
            self.logger.exception("Failed to update chunk with chunk_id=%s: %s", chunk_id, exc)
            return self._chunk_write_failure(chunk_id, str(exc))
        deletion = self.delete_chunk(chunk_id, file_id)
        if not deletion["success"]:
            return self._chunk_write_failure(chunk_id, deletion["error_message"])
        if deletion["chunks_deleted"] == 0:
            return self._chunk_write_failure(chunk_id, _CHUNK_NOT_FOUND_MSG.format(chunk_id=chunk_id, file_id=file_id))
        try:
            return self._upsert_chunk(chunk_id, nodes, edges, skip_log_level=logging.INFO)
        except Exception as exc:
            self.logger.exception("Failed to update chunk with chunk_id=%s: %s", chunk_id, exc)
            return self._chunk_write_failure(chunk_id, str(exc))

    def update_chunk_metadata(
        self, chunk_id: str, file_id: str, metadata: dict[str, Any], **kwargs: Any
    ) -> dict[str, Any]:
        if not any(key in _GRAPH_METADATA_KEYS for key in metadata):
            return self._patch_chunk_payload(chunk_id, file_id, metadata)
        current = self._get_chunk_reader().get_chunk(chunk_id, self.index_name)
        if current:
            text, structure = current["text"], current["structure"]
            stored = current.get("metadata") or {}
        else:
            text = structure = UNCATEGORIZED_TEXT
            stored = {}
        # The graph fields come from the patch alone: stored edges must never outlive the nodes they join.
        kept = {key: value for key, value in stored.items() if key not in _GRAPH_METADATA_KEYS}
        rebuilt = {**kept, **metadata, "chunk_id": chunk_id, "file_id": file_id}
        return self.update_chunk({"text": text, "structure": structure, "metadata": rebuilt})

    def _patch_chunk_payload(self, chunk_id: str, file_id: str, metadata: dict[str, Any]) -> dict[str, Any]:
        try:
            current = self._get_chunk_reader().get_chunk(chunk_id, self.index_name)
            if current is None:
                exists = self._get_chunk_deleter().check_chunk_exists(chunk_id, self.index_name)
                template = _LEGACY_CHUNK_MSG if exists else _CHUNK_NOT_FOUND_MSG
                return self._chunk_write_failure(chunk_id, template.format(chunk_id=chunk_id, file_id=file_id))
            patch = {key: value for key, value in metadata.items() if key not in _CHUNK_IDENTITY_METADATA_KEYS}
            if not patch:
                return self._chunk_write_success(chunk_id)
            merged = {**current["metadata"], **patch}
            payload = _payload_json(current["text"], current["structure"], merged)
            order = self._resolve_chunk_order(merged)
            updated = self._get_chunk_writer().patch_chunk_payload(chunk_id, self.index_name, payload, order)
            if updated == 0:
                return self._chunk_write_failure(chunk_id, _CHUNK_NOT_FOUND_MSG.format(chunk_id=chunk_id, file_id=file_id))
            self.logger.info("Refreshed retrievable payload for chunk_id=%s after metadata-only patch.", chunk_id)
            return self._chunk_write_success(chunk_id)
        except Exception as exc:
            self.logger.exception("Failed to patch chunk payload for chunk_id=%s: %s", chunk_id, exc)
            return self._chunk_write_failure(chunk_id, str(exc))

    def delete_chunk(self, chunk_id: str, file_id: str = "", **kwargs: Any) -> dict[str, Any]:
        try:
            nodes, edges, chunks = self._get_chunk_deleter().delete_chunk_subgraph(chunk_id, self.index_name)
            self.logger.info("Deleted chunk_id=%s (%d nodes, %d edges).", chunk_id, nodes, edges)
            return success_result(chunk_id=chunk_id, **_deletion_counts(nodes, edges, chunks))
        except Exception as exc:
            self.logger.exception("Failed to delete chunk with chunk_id=%s: %s", chunk_id, exc)
            return failure_result(str(exc), chunk_id=chunk_id, **_deletion_counts(0, 0, 0))

    def _chunk_write_success(self, chunk_id: str) -> dict[str, Any]:
        return success_result(chunk_id=chunk_id, **self._build_zero_write_counts())

    def _chunk_write_failure(self, chunk_id: str, error_message: str) -> dict[str, Any]:
        return failure_result(error_message, chunk_id=chunk_id, **self._build_zero_write_counts())

    # --- preparation and stamping --------------------------------------------------------------

    def _validate_and_parse(self, element: dict[str, Any]) -> dict[str, Any]:
        """Check the chunk, record its payload on its ``Chunk`` node; its own metadata mapping."""
        self._validate_chunk(element)
        meta = self._parse_graph_metadata(element)
        _validate_graph_types(meta)
        self._augment_chunk_node(element, meta)
        return meta

    def _id_namespace_prefix(self) -> str | None:
        return self.index_name if self._get_chunk_writer().requires_id_namespacing else None

    def _stamp_subgraph(self, metadata: list[dict[str, Any]]) -> tuple[list[Node], list[Edge]]:
        """The stamped nodes of every chunk, then the stamped edges of every chunk, in batch order."""
        nodes = [node for meta in metadata for node in self._stamp_nodes(meta)]
        edges = [edge for meta in metadata for edge in self._stamp_edges(meta)]
        return nodes, edges

    def _stamp_nodes(self, meta: dict[str, Any]) -> list[Node]:
        prefix = self._id_namespace_prefix()
        nodes = []
        for node_dict in meta.get("nodes", []):
            stamped = build_namespaced_node_dict(node_dict, prefix)
            stamped["properties"] = {**stamped.get("properties", {}), "index_name": self.index_name}
            nodes.append(self._dict_to_node(stamped))
        return nodes

    def _stamp_edges(self, meta: dict[str, Any]) -> list[Edge]:
        prefix = self._id_namespace_prefix()
        edges = []
        for edge_dict in meta.get("edges", []):
            stamped = build_namespaced_edge_dict(edge_dict, prefix)
            stamped["properties"] = {**stamped.get("properties", {}), "index_name": self.index_name}
            edges.append(self._dict_to_edge(stamped))
        return edges

    @classmethod
    def _parse_graph_metadata(cls, chunk: dict[str, Any]) -> dict[str, Any]:
        meta = chunk.get("metadata") or {}
        if "nodes" not in meta or "edges" not in meta:
            raise ValueError(
                "Chunk is missing 'nodes' or 'edges' metadata. Ensure IDRegulationGraphDataGenerator ran "
                f"before indexing. chunk_id={meta.get('chunk_id', 'unknown')}"
            )
        return meta

    @classmethod
    def _resolve_chunk_order(cls, meta: dict[str, Any]) -> Any:
        if meta.get("chunk_index") is not None:
            return meta["chunk_index"]
        return meta.get("order")

    @classmethod
    def _augment_chunk_node(cls, element: dict[str, Any], meta: dict[str, Any]) -> None:
        chunk_node = next((node for node in meta.get("nodes", []) if node.get("type") == NodeLabel.CHUNK), None)
        if chunk_node is None:
            return
        if chunk_node.get("properties") is None:
            chunk_node["properties"] = {}
        properties = chunk_node["properties"]
        properties.pop(CHUNK_ELEMENT_JSON_KEY, None)
        stale_order = properties.pop(CHUNK_ORDER_KEY, None)
        properties[CHUNK_ELEMENT_JSON_KEY] = _payload_json(
            element["text"], element.get("structure", UNCATEGORIZED_TEXT), meta
        )
        order = cls._resolve_chunk_order(meta)
        if order is None:
            order = stale_order
        if order is not None:
            properties[CHUNK_ORDER_KEY] = order

    @classmethod
    def _validate_chunk(cls, chunk: dict[str, Any]) -> None:
        meta = chunk.get("metadata") or {}
        if not meta.get("chunk_id"):
            raise ValueError("Missing required metadata field: 'chunk_id'")
        if not meta.get("file_id"):
            raise ValueError("Missing required metadata field: 'file_id'")

    @classmethod
    def _dict_to_node(cls, node_dict: dict[str, Any]) -> Node:
        return Node(
            id=node_dict["id"],
            type=node_dict.get("type") or "Node",
            metadata=dict(node_dict.get("properties") or {}),
        )

    @classmethod
    def _dict_to_edge(cls, edge_dict: dict[str, Any]) -> Edge:
        return Edge(
            type=edge_dict["type"],
            source_id=edge_dict["source"],
            target_id=edge_dict["target"],
            source_type=edge_dict.get("source_type"),
            target_type=edge_dict.get("target_type"),
            metadata=dict(edge_dict.get("properties") or {}),
        )


def _payload_json(text: Any, structure: Any, metadata: dict[str, Any]) -> str:
    return json.dumps({"text": text, "structure": structure, "metadata": metadata}, ensure_ascii=False)


def _validate_graph_types(meta: dict[str, Any]) -> None:
    """Refuse node, edge and endpoint types that cannot be written as quoted Cypher names."""
    checks: list[tuple[str, Any]] = [("node type", node.get("type")) for node in meta["nodes"]]
    for edge in meta["edges"]:
        if "type" in edge:
            checks.append(("edge type", edge["type"]))
        checks += [("source_type", edge.get("source_type")), ("target_type", edge.get("target_type"))]
    for field_name, value in checks:
        # Types enter Cypher between backticks, which hold anything but a backslash (read as an escape).
        if field_name != "edge type" and (value is None or value == ""):
            continue
        if isinstance(value, str) and value and "\\" not in value:
            continue
        raise ValueError(
            f"Unsafe graph {field_name} {value!r} in chunk_id={meta['chunk_id']!r}: node, edge and endpoint "
            "types must be non-empty strings without a backslash"
        )


def _deletion_counts(nodes: int, edges: int, chunks: int) -> dict[str, int]:
    return {"nodes_deleted": nodes, "edges_deleted": edges, "chunks_deleted": chunks}
