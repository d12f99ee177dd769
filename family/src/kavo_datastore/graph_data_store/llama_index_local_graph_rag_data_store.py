"""The local LlamaIndex graph RAG store: llama-index-core's simple property graph, kept in a folder."""

from __future__ import annotations

import os
from collections.abc import Sequence
from pathlib import Path
from typing import Any

from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.lm_invoker import BaseLMInvoker
from llama_index.core.graph_stores.simple_labelled import SimplePropertyGraphStore
from llama_index.core.graph_stores.types import DEFAULT_PG_PERSIST_FNAME, ChunkNode, LabelledNode, Relation

from kavo_datastore.graph_data_store.llama_index_graph_rag_data_store import (
    DOCUMENT_ID_KEY,
    LlamaIndexGraphRAGDataStore,
)

__all__ = ["LlamaIndexLocalGraphRAGDataStore"]

_SOURCE_KEY = "triplet_source_id"
_SOURCES_KEY = "source_chunk_ids"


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
        for node in nodes:
            earlier = self.graph.nodes.get(node.id)
            super().upsert_nodes([node])
            _record_sources(self.graph.nodes[node.id], earlier, node)
        self._save()

    def upsert_relations(self, relations: list[Relation]) -> None:
        for relation in relations:
            key = self.graph._get_relation_key(relation=relation)
            earlier = self.graph.relations.get(key)
            super().upsert_relations([relation])
            _record_sources(self.graph.relations[key], earlier, relation)
        self._save()

    def delete(self, *args: Any, **kwargs: Any) -> None:
        super().delete(*args, **kwargs)
        self._save()

    async def delete_by_document_id(self, document_id: str, **kwargs: Any) -> None:
        """Remove the document's chunk nodes, and what no remaining chunk gave the graph."""
        graph = self.graph
        chunk_ids = {
            node_id
            for node_id, node in graph.nodes.items()
            if isinstance(node, ChunkNode) and node.properties.get(DOCUMENT_ID_KEY) == document_id
        }
        if not chunk_ids:
            return
        for key, relation in list(graph.relations.items()):
            if _drop_sources(relation, chunk_ids):
                del graph.relations[key]
                graph.triplets.discard((relation.source_id, relation.id, relation.target_id))
        linked = {end for relation in graph.relations.values() for end in (relation.source_id, relation.target_id)}
        for node_id, node in list(graph.nodes.items()):
            if node_id in chunk_ids or (_drop_sources(node, chunk_ids) and node_id not in linked):
                del graph.nodes[node_id]
        self._save()

    def _save(self) -> None:
        os.makedirs(os.path.dirname(self.persist_path), exist_ok=True)
        self.persist(self.persist_path)


def _record_sources(
    stored: LabelledNode | Relation, earlier: LabelledNode | Relation | None, given: LabelledNode | Relation
) -> None:
    """Keep on the stored item every chunk that gave it: the graph itself keeps one source only."""
    sources = list(earlier.properties.get(_SOURCES_KEY, [])) if earlier is not None else []
    source = given.properties.get(_SOURCE_KEY)
    if source is not None and source not in sources:
        sources.append(source)
    if sources:
        stored.properties[_SOURCES_KEY] = sources


def _drop_sources(item: LabelledNode | Relation, chunk_ids: set[str]) -> bool:
    """Forget the deleted chunks as sources of the item; true when none is left."""
    sources = item.properties.get(_SOURCES_KEY)
    if not sources:
        return False
    item.properties[_SOURCES_KEY] = [source for source in sources if source not in chunk_ids]
    return not item.properties[_SOURCES_KEY]
