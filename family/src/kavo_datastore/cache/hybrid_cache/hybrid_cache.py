"""The hybrid cache contract and its local SQLite store."""

from __future__ import annotations

import asyncio
import json
import logging
import os
import sqlite3
import time
from abc import ABC, abstractmethod
from collections.abc import Iterator
from contextlib import contextmanager
from pathlib import Path
from typing import Any

DATABASE_FILE_NAME = "hybrid_cache.sqlite3"

logger = logging.getLogger(__name__)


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
        self.database_path = self.folder / DATABASE_FILE_NAME
        _make_writable_folder(self.folder)
        try:
            self._create_table()
        except sqlite3.OperationalError as error:
            raise sqlite3.OperationalError(f"{error}: cache file {self.database_path}") from error
        except sqlite3.DatabaseError as error:
            kept = self._move_aside()
            logger.warning(
                "The cache file %s cannot be read (%s); it was moved to %s and an empty cache started.",
                self.database_path,
                error,
                kept,
            )
            self._create_table()

    async def retrieve(self, key: str) -> Any:
        return await asyncio.to_thread(self._retrieve, key)

    async def store(self, key: str, value: Any, ttl: float | None = None) -> None:
        expires_at = None if ttl is None else time.time() + _checked_ttl(ttl)
        await asyncio.to_thread(self._store, key, json.dumps(value), expires_at)

    def _create_table(self) -> None:
        with self._connect() as connection:
            connection.execute(
                "CREATE TABLE IF NOT EXISTS cache_entries "
                "(key TEXT PRIMARY KEY, value TEXT NOT NULL, expires_at REAL)"
            )
            connection.execute("SELECT count(*) FROM cache_entries").fetchone()

    def _move_aside(self) -> Path:
        """Rename the unreadable file (and its journal) out of the way, keeping it for inspection."""
        stamp = time.strftime("%Y%m%d-%H%M%S")
        kept = self.database_path.with_name(f"{DATABASE_FILE_NAME}.corrupt-{stamp}")
        suffix = 1
        while kept.exists():
            suffix += 1
            kept = self.database_path.with_name(f"{DATABASE_FILE_NAME}.corrupt-{stamp}-{suffix}")
        self.database_path.rename(kept)
        for extra in ("-journal", "-wal", "-shm"):
            companion = self.database_path.with_name(DATABASE_FILE_NAME + extra)
            if companion.exists():
                companion.rename(kept.with_name(kept.name + extra))
        return kept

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


def _make_writable_folder(folder: Path) -> None:
    """Create `folder` if needed; a folder the process cannot write is a PermissionError naming it."""
    try:
        folder.mkdir(parents=True, exist_ok=True)
    except PermissionError as error:
        raise PermissionError(
            f"The cache folder {folder} cannot be created: write permission is missing on "
            f"{error.filename or folder.parent}. Choose a folder this process may write."
        ) from error
    if not os.access(folder, os.W_OK | os.X_OK):
        raise PermissionError(
            f"The cache folder {folder} cannot be written: write permission is missing on it. "
            "Grant write access or choose a folder this process may write."
        )


def _checked_ttl(ttl: object) -> float:
    if isinstance(ttl, bool) or not isinstance(ttl, (int, float)) or not ttl > 0:
        raise ValueError(f"ttl must be a positive number of seconds or None, got {ttl!r}.")
    return float(ttl)
