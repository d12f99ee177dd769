"""The hybrid cache contract and its local SQLite store."""

from __future__ import annotations

import asyncio
import json
import os
import sqlite3
import time
from abc import ABC, abstractmethod
from collections.abc import Iterator
from contextlib import contextmanager
from pathlib import Path
from typing import Any

DATABASE_FILE_NAME = "hybrid_cache.sqlite3"


class BaseHybridCache(ABC):
    """An asynchronous cache of JSON-serialisable values under string keys."""

    @abstractmethod
    async def retrieve(self, key: str) -> Any:
        """Return the value stored under `key`, or None when there is none or it has expired."""

    @abstractmethod
    async def store(self, key: str, value: Any, ttl: float | None = None) -> None:
        """Store `value` under `key`; with `ttl` (seconds) the entry expires after that time."""


class SQLiteHybridCache(BaseHybridCache):
    """Keeps entries in one SQLite file inside the folder the caller names.

    Values are stored as JSON text and decoded anew on every retrieval, so changing a returned
    value in place never changes what is cached.
    """

    def __init__(self, folder: str | os.PathLike[str]) -> None:
        self.folder = Path(folder)
        self.folder.mkdir(parents=True, exist_ok=True)
        self.database_path = self.folder / DATABASE_FILE_NAME
        with self._connect() as connection:
            connection.execute(
                "CREATE TABLE IF NOT EXISTS cache_entries "
                "(key TEXT PRIMARY KEY, value TEXT NOT NULL, expires_at REAL)"
            )

    async def retrieve(self, key: str) -> Any:
        return await asyncio.to_thread(self._retrieve, key)

    async def store(self, key: str, value: Any, ttl: float | None = None) -> None:
        expires_at = None if ttl is None else time.time() + _checked_ttl(ttl)
        await asyncio.to_thread(self._store, key, json.dumps(value), expires_at)

    @contextmanager
    def _connect(self) -> Iterator[sqlite3.Connection]:
        connection = sqlite3.connect(self.database_path, timeout=30)
        try:
            with connection:  # commits when the block succeeds, rolls back when it fails
                yield connection
        finally:
            connection.close()

    def _retrieve(self, key: str) -> Any:
        with self._connect() as connection:
            row = connection.execute(
                "SELECT value, expires_at FROM cache_entries WHERE key = ?", (key,)
            ).fetchone()
            if row is None:
                return None
            value, expires_at = row
            if expires_at is not None and expires_at <= time.time():
                connection.execute("DELETE FROM cache_entries WHERE key = ?", (key,))
                return None
        return json.loads(value)

    def _store(self, key: str, value: str, expires_at: float | None) -> None:
        with self._connect() as connection:
            connection.execute(
                "INSERT OR REPLACE INTO cache_entries (key, value, expires_at) VALUES (?, ?, ?)",
                (key, value, expires_at),
            )


def _checked_ttl(ttl: object) -> float:
    if isinstance(ttl, bool) or not isinstance(ttl, (int, float)) or not ttl > 0:
        raise ValueError(f"ttl must be a positive number of seconds or None, got {ttl!r}.")
    return float(ttl)
