"""The contract of a chunk read strategy."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any

__all__ = ["BaseChunkReader"]


class BaseChunkReader(ABC):
    """Reads chunk payloads back from the graph: one chunk, or a page of a file's chunks."""

    @abstractmethod
    def get_chunk(self, chunk_id: str, index_name: str) -> dict[str, Any] | None:
        raise NotImplementedError("get_chunk must be implemented by subclasses of BaseChunkReader")

    @abstractmethod
    def get_file_chunks(self, file_id: str, index_name: str, page: int, size: int) -> dict[str, Any]:
        raise NotImplementedError("get_file_chunks must be implemented by subclasses of BaseChunkReader")
