"""The regulation graph indexer."""

from __future__ import annotations

from kavo_ferrant.indexer.graph.regulation.graph_indexer import GraphIndexer

__all__ = ["GraphIndexer"]
