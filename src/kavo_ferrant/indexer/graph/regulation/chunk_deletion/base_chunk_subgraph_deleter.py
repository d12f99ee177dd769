"""The contract of a chunk subgraph deletion strategy."""

from __future__ import annotations

from abc import ABC, abstractmethod

__all__ = ["BaseChunkSubgraphDeleter"]

DeletionCounts = tuple[int, int, int]
"""Content nodes, owned relationships and ``Chunk`` nodes deleted."""


class BaseChunkSubgraphDeleter(ABC):
    """Deletes what chunks own: their ``Chunk`` nodes, their owned relationships, unshared content."""

    @abstractmethod
    def delete_chunk_subgraph(self, chunk_id: str, index_name: str) -> DeletionCounts:
        raise NotImplementedError(
            "delete_chunk_subgraph must be implemented by subclasses of BaseChunkSubgraphDeleter"
        )

    @abstractmethod
    def delete_chunks_subgraph(self, chunk_ids: list[str], index_name: str) -> DeletionCounts:
        raise NotImplementedError(
            "delete_chunks_subgraph must be implemented by subclasses of BaseChunkSubgraphDeleter"
        )

    @abstractmethod
    def delete_file_subgraph(self, file_id: str, index_name: str) -> DeletionCounts:
        raise NotImplementedError(
            "delete_file_subgraph must be implemented by subclasses of BaseChunkSubgraphDeleter"
        )

    @abstractmethod
    def check_chunk_exists(self, chunk_id: str, index_name: str) -> bool:
        raise NotImplementedError("check_chunk_exists must be implemented by subclasses of BaseChunkSubgraphDeleter")
