"""The hybrid cache: an asynchronous key-value cache with a local SQLite store."""

from __future__ import annotations

from kavo_datastore.cache.hybrid_cache.hybrid_cache import BaseHybridCache, SQLiteHybridCache
from kavo_datastore.cache.hybrid_cache.utils import generate_cache_key

__all__ = ["BaseHybridCache", "SQLiteHybridCache", "generate_cache_key"]
