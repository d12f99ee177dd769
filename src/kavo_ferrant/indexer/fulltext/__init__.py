"""Full-text indexer."""

from __future__ import annotations

from kavo_ferrant.indexer.fulltext.fulltext_db_indexer import FulltextDBIndexer

__all__ = ["FulltextDBIndexer"]
