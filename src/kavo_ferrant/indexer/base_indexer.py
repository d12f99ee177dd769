"""The contract of every indexer."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any

__all__ = ["BaseIndexer"]


class BaseIndexer(ABC):
    """An abstract base class for document indexers.

    Subclasses handle file-level and chunk-level indexing operations such as creating, reading,
    updating and deleting chunks. Chunks travel as element dicts whose metadata carries the
    ``file_id``, ``chunk_id`` and ``order`` that the chunkers wrote; every operation takes extra
    keyword arguments for customization (the store settings, among others).
    """

    @abstractmethod
    def index_file_chunks(self, elements: list[dict[str, Any]], file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Replace every stored chunk of ``file_id`` with ``elements``; the result carries ``total``."""

    @abstractmethod
    def get_file_chunks(self, file_id: str, page: int = 0, size: int = 20, **kwargs: Any) -> dict[str, Any]:
        """One page (counted from 0) of the file's chunks in ``metadata.order``, with its pagination."""

    @abstractmethod
    def delete_file_chunks(self, file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Delete every chunk of the file."""

    @abstractmethod
    def index_chunks(self, elements: list[dict[str, Any]], **kwargs: Any) -> dict[str, Any]:
        """Write chunks of any files without deleting anything first; the result carries ``total``."""

    @abstractmethod
    def index_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        """Write one chunk; its neighbours' chain links are the caller's to keep."""

    @abstractmethod
    def get_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any] | None:
        """The stored chunk with both ids as an element dict, or None."""

    @abstractmethod
    def update_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        """Replace the text and metadata of the stored chunk named by the element's ids."""

    @abstractmethod
    def update_chunk_metadata(
        self, chunk_id: str, file_id: str, metadata: dict[str, Any], **kwargs: Any
    ) -> dict[str, Any]:
        """Overwrite or add the given metadata keys of a stored chunk; the others stay."""

    @abstractmethod
    def delete_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Delete one chunk by its ids."""
