"""The local LlamaIndex graph RAG store: llama-index-core's simple property graph, kept in a folder."""

from __future__ import annotations

import os
from collections.abc import Sequence
from pathlib import Path
from typing import Any

from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.lm_invoker import BaseLMInvoker
from llama_index.core.graph_stores.simple_labelled import SimplePropertyGraphStore
from llama_index.core.graph_stores.types import DEFAULT_PG_PERSIST_FNAME, LabelledNode, Relation

from kavo_datastore.graph_data_store.llama_index_graph_rag_data_store import LlamaIndexGraphRAGDataStore

__all__ = ["LlamaIndexLocalGraphRAGDataStore"]

_SOURCE_KEY = "triplet_source_id"


class LlamaIndexLocalGraphRAGDataStore(LlamaIndexGraphRAGDataStore, SimplePropertyGraphStore):
    """An in-memory property graph, loaded from ``persist_dir`` and written back after each change."""

    def __init__(
        self,
        persist_dir: str | Path,
        lm_invoker: BaseLMInvoker | None = None,
        em_invoker: BaseEMInvoker | None = None,
    ) -> None:
        self.persist_path = os.path.join(persist_dir, DEFAULT_PG_PERSIST_FNAME)
        graph = SimplePropertyGraphStore.from_persist_path(self.persist_path).graph if os.path.exists(self.persist_path) else None
        SimplePropertyGraphStore.__init__(self, graph)
        self._set_models(lm_invoker, em_invoker)

    def __repr__(self) -> str:
        return f"{type(self).__name__}(persist_path={self.persist_path!r})"

    def upsert_nodes(self, nodes: Sequence[LabelledNode]) -> None:
        super().upsert_nodes(nodes)
        self._save()

    def upsert_relations(self, relations: list[Relation]) -> None:
        super().upsert_relations(relations)
        self._save()

    def delete(self, *args: Any, **kwargs: Any) -> None:
        super().delete(*args, **kwargs)
        self._save()

    async def delete_by_document_id(self, document_id: str, **kwargs: Any) -> None:
        """Remove the document's chunk nodes, the relations drawn from them, and entities left alone."""
        chunk_ids = {node.id for node in self.get(properties={"document_id": document_id})}
        if not chunk_ids:
            return
        graph = self.graph
        for key, relation in list(graph.relations.items()):
            if relation.properties.get(_SOURCE_KEY) in chunk_ids:
                del graph.relations[key]
                graph.triplets.discard((relation.source_id, relation.id, relation.target_id))
        linked = {end for relation in graph.relations.values() for end in (relation.source_id, relation.target_id)}
        for node_id, node in list(graph.nodes.items()):
            if node_id in chunk_ids or (node.properties.get(_SOURCE_KEY) in chunk_ids and node_id not in linked):
                del graph.nodes[node_id]
        self._save()

    def _save(self) -> None:
        os.makedirs(os.path.dirname(self.persist_path), exist_ok=True)
        self.persist(self.persist_path)
