"""Graph indexers."""

from __future__ import annotations

from kavo_ferrant.indexer.graph.light_rag_graph_rag_indexer import LightRAGGraphRAGIndexer
from kavo_ferrant.indexer.graph.llama_index_graph_rag_indexer import LlamaIndexGraphRAGIndexer
from kavo_ferrant.indexer.graph.regulation.graph_indexer import GraphIndexer

__all__ = ["GraphIndexer", "LightRAGGraphRAGIndexer", "LlamaIndexGraphRAGIndexer"]
