"""The graph RAG indexer over a Graphiti store."""

from __future__ import annotations

from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.logging import LoggerManager
from kavo_core.schema import Chunk
from kavo_datastore.graph_data_store.graphiti_graph_rag_data_store import GraphitiGraphRAGDataStore

from kavo_ferrant.indexer.graph.graph_rag_indexer import BaseGraphRAGIndexer, guarded_result, not_implemented
from kavo_ferrant.model.element import Element

__all__ = ["GraphitiGraphRAGIndexer"]

logger = LoggerManager().get_logger(__name__)

_MISSING_INDEX_NAME = (
    "GraphitiGraphRAGIndexer requires graph_store.index_name to be a non-empty string. It maps to "
    "Graphiti's group_id for namespace isolation. Without it, similarity search runs against all "
    "entities in the database, which causes embedding dimension mismatch errors when multiple "
    "embedding models have been used."
)


class GraphitiGraphRAGIndexer(BaseGraphRAGIndexer):
    """Hands each file's chunks to the store as episodes of its group in one ``insert`` call.

    Indexing a file again adds its chunks beside the earlier ones: call ``delete_file_chunks`` first
    to replace them.
    """

    def __init__(self, graph_store: GraphitiGraphRAGDataStore) -> None:
        if not graph_store.index_name:
            raise ValueError(_MISSING_INDEX_NAME)
        self._graph_store = graph_store

    def index(self, elements: list[dict[str, Any]], **kwargs: Any) -> dict[str, Any]:
        """Index the elements under the keyword ``file_id``, else ``document_id``."""
        file_id = kwargs.pop("file_id", None)
        document_id = kwargs.pop("document_id", None)
        logger.info("Indexing elements with file_id: %s, document_id: %s", file_id, document_id)
        if not file_id and not document_id:
            raise ValueError("Missing required keyword argument: 'file_id' or 'document_id'")
        return self.index_file_chunks(elements=elements, file_id=file_id or document_id, **kwargs)

    def delete(
        self,
        file_id: str | None = None,
        chunk_id: str | None = None,
        entity_id: str | None = None,
        **kwargs: Any,
    ) -> dict[str, Any]:
        """Delete by exactly one of a file id, a chunk id or an entity id (the last is refused)."""
        given = sum(value is not None for value in (file_id, chunk_id, entity_id))
        if given == 0:
            raise ValueError("Must provide exactly one of: file_id, chunk_id, entity_id")
        if given > 1:
            raise ValueError("Cannot provide multiple deletion parameters simultaneously")
        if file_id:
            return self.delete_file_chunks(file_id=file_id)
        if chunk_id:
            return guarded_result(lambda: syncify(self._graph_store.delete_by_chunk_id)(chunk_id))
        if entity_id:
            logger.warning(
                "Entity deletion not supported for entity_id=%s. Use chunk_id or file_id instead.", entity_id
            )
            return {
                "success": False,
                "error_message": "Entity deletion not supported by Graphiti. Use chunk_id or file_id instead.",
            }
        return {"success": True, "error_message": ""}

    def resolve_entities(self) -> None:
        """Do nothing: Graphiti resolves entities while it adds episodes."""

    def index_file_chunks(self, elements: list[dict[str, Any]], file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Insert the elements as chunks of ``file_id``; nothing is inserted when one is malformed."""
        try:
            if not elements:
                return {"success": True, "error_message": "", "total": 0}
            chunks = self._create_chunks(Element.from_list_dict(elements), file_id)
            syncify(self._graph_store.insert)(chunks=chunks, **kwargs)
        except Exception as error:
            return {"success": False, "error_message": str(error), "total": 0}
        return {"success": True, "error_message": "", "total": len(elements)}

    def _create_chunks(self, elements: list[Element], file_id: str) -> list[Chunk]:
        chunks = []
        for element in elements:
            chunk_id = getattr(element.metadata, "chunk_id", None)
            if not chunk_id:
                raise ValueError("Element must have metadata with 'chunk_id' field")
            chunks.append(Chunk(id=chunk_id, content=element.text, metadata={"document_id": file_id}))
        return chunks

    def index_chunks(self, elements: list[dict[str, Any]], **kwargs: Any) -> dict[str, Any]:
        """Index elements of any files, one ``insert`` per file in the order the files first occur."""
        try:
            if not elements:
                return {"success": True, "error_message": "", "total": 0}
            total = 0
            for file_id, group in _group_by_file(elements).items():
                result = self.index_file_chunks(elements=group, file_id=file_id, **kwargs)
                if not result.get("success"):
                    return result
                total += result.get("total", 0)
        except Exception as error:
            return {"success": False, "error_message": str(error), "total": 0}
        return {"success": True, "error_message": "", "total": total}

    def get_file_chunks(self, file_id: str, page: int = 0, size: int = 20, **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "get_file_chunks")

    def delete_file_chunks(self, file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Delete every episode recorded under the file id."""
        return guarded_result(lambda: syncify(self._graph_store.delete_by_document_id)(document_id=file_id, **kwargs))

    def index_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        """Index one chunk; its neighbours' chain links are the caller's to keep."""
        metadata = element.get("metadata") or {}
        file_id = metadata.get("file_id")
        if not file_id:
            raise ValueError("Element must have metadata with 'file_id' field")
        result = self.index_file_chunks(elements=[element], file_id=file_id, **kwargs)
        if result.get("success"):
            return {"success": True, "error_message": "", "chunk_id": metadata.get("chunk_id")}
        return {"success": False, "error_message": result.get("error_message", ""), "chunk_id": None}

    def get_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any] | None:
        raise not_implemented(self, "get_chunk")

    def update_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "update_chunk")

    def update_chunk_metadata(
        self, chunk_id: str, file_id: str, metadata: dict[str, Any], **kwargs: Any
    ) -> dict[str, Any]:
        raise not_implemented(self, "update_chunk_metadata")

    def delete_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Delete one chunk by its id alone."""
        return guarded_result(lambda: syncify(self._graph_store.delete_by_chunk_id)(chunk_id))


def _group_by_file(elements: list[dict[str, Any]]) -> dict[str, list[dict[str, Any]]]:
    groups: dict[str, list[dict[str, Any]]] = {}
    for element in elements:
        file_id = (element.get("metadata") or {}).get("file_id")
        if not file_id:
            raise ValueError("Each element must have metadata with 'file_id' field")
        groups.setdefault(file_id, []).append(element)
    return groups
