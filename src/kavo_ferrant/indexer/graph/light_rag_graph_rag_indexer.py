"""The graph RAG indexer over a LightRAG store."""

from __future__ import annotations

from collections.abc import Awaitable
from typing import Any

from kavo_datastore.graph_data_store.light_rag_data_store import BaseLightRAGDataStore
from lightrag.lightrag import always_get_an_event_loop

from kavo_ferrant.indexer.graph.graph_rag_indexer import BaseGraphRAGIndexer, guarded_result, not_implemented
from kavo_ferrant.model.element import Element

__all__ = ["LightRAGGraphRAGIndexer"]


class LightRAGGraphRAGIndexer(BaseGraphRAGIndexer):
    """Hands a file's chunk texts with their chunk ids to the store's LightRAG engine.

    The store records which chunk ids belong to the file, so a file can be deleted by its id.
    Indexing a file again adds its chunks beside the earlier ones: call ``delete_file_chunks`` first
    to replace them.
    """

    def __init__(self, graph_store: BaseLightRAGDataStore) -> None:
        self._graph_store = graph_store
        _run(graph_store.ensure_initialized())

    def resolve_entities(self) -> None:
        """Do nothing: LightRAG merges its entities while it inserts."""

    def index_file_chunks(self, elements: list[dict[str, Any]], file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Insert the chunks' texts under their metadata ``chunk_id`` and map them to ``file_id``."""
        if not elements:
            return {"success": True, "error_message": "", "total": 0}
        try:
            records = Element.from_list_dict(elements)
            chunk_ids = [record.metadata.chunk_id for record in records]
            texts = [record.text for record in records]
            self._graph_store.instance.insert(input=texts, ids=chunk_ids)
            _run(self._graph_store.map_file_id_to_chunk_ids_using_graph(file_id, chunk_ids))
        except Exception as error:
            return {"success": False, "error_message": str(error), "total": 0}
        return {"success": True, "error_message": "", "total": len(elements)}

    def get_file_chunks(self, file_id: str, page: int = 0, size: int = 20, **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "get_file_chunks")

    def delete_file_chunks(self, file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Delete every chunk that the store recorded for the file."""
        return guarded_result(lambda: _run(self._graph_store.delete_by_document_id(file_id)))

    def index_chunks(self, elements: list[dict[str, Any]], **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "index_chunks")

    def index_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "index_chunk")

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
        return guarded_result(lambda: _run(self._graph_store.delete(chunk_id)))


def _run(awaitable: Awaitable[Any]) -> None:
    always_get_an_event_loop().run_until_complete(awaitable)
