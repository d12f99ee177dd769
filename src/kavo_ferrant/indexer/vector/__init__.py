"""Vector indexer module."""

from __future__ import annotations

from kavo_ferrant.indexer.vector.vector_db_indexer import VectorDBIndexer

__all__ = ["VectorDBIndexer"]
