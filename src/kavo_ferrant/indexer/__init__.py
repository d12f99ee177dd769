"""Indexers that write chunks into document stores."""

from __future__ import annotations

from kavo_ferrant.indexer.base_indexer import BaseIndexer

__all__ = ["BaseIndexer"]
