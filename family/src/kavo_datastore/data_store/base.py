"""The contracts of a document store and of its full-text and vector capabilities."""

from __future__ import annotations

from abc import ABC, abstractmethod
from collections.abc import Mapping, Sequence
from typing import Any

from kavo_core.schema import Chunk
from kavo_inference import BaseEMInvoker, Vector

from kavo_datastore.constants import CHUNK_KEYS
from kavo_datastore.core.filters import FilterExpression, QueryOptions

__all__ = ["BaseDataStore", "BaseFulltextCapability", "BaseVectorCapability", "metadata_patch_of"]


class BaseFulltextCapability(ABC):
    """Writes, reads, patches and deletes chunks by filter, without vectors."""

    @abstractmethod
    async def create(self, chunks: Chunk | Sequence[Chunk]) -> None:
        """Store the chunks; a chunk whose id is stored already replaces it."""

    @abstractmethod
    async def retrieve(
        self, filters: FilterExpression | None = None, options: QueryOptions | None = None
    ) -> list[Chunk]:
        """The matching chunks, ordered, skipped and limited as ``options`` say."""

    @abstractmethod
    async def delete(self, filters: FilterExpression) -> Any:
        """Delete the matching chunks."""

    @abstractmethod
    async def update(self, update_values: Mapping[str, Any], filters: FilterExpression) -> None:
        """Overwrite or add the metadata keys of the patch in every matching chunk."""


class BaseVectorCapability(ABC):
    """Writes chunks with their vectors, and patches and deletes them by filter."""

    def __init__(self, em_invoker: BaseEMInvoker) -> None:
        self.em_invoker = em_invoker

    @abstractmethod
    async def create_from_vector(self, chunk_vectors: Sequence[tuple[Chunk, Vector]]) -> None:
        """Store every chunk with its vector; a chunk whose id is stored already replaces it."""

    @abstractmethod
    async def delete(self, filters: FilterExpression) -> Any:
        """Delete the matching chunks."""

    @abstractmethod
    async def update(self, update_values: Mapping[str, Any], filters: FilterExpression) -> None:
        """Overwrite or add the metadata keys of the patch in every matching chunk."""


class BaseDataStore(ABC):
    """A document store; ``with_fulltext`` and ``with_vector`` switch its capabilities on in place."""

    def __init__(self) -> None:
        self._fulltext: BaseFulltextCapability | None = None
        self._vector: BaseVectorCapability | None = None

    @property
    def fulltext(self) -> BaseFulltextCapability:
        if self._fulltext is None:
            raise AttributeError(f"{type(self).__name__} has no full-text capability yet; call with_fulltext() first.")
        return self._fulltext

    @property
    def vector(self) -> BaseVectorCapability:
        if self._vector is None:
            raise AttributeError(f"{type(self).__name__} has no vector capability yet; call with_vector() first.")
        return self._vector

    @abstractmethod
    async def get_size(self, filters: FilterExpression | None = None) -> int:
        """The number of stored chunks that match."""


def metadata_patch_of(update_values: Mapping[str, Any]) -> dict[str, Any]:
    """The metadata patch of ``update_values``, which may carry nothing else."""
    unsupported = set(update_values) - {CHUNK_KEYS.METADATA}
    if unsupported:
        raise ValueError(
            f"Stores update chunk metadata only; got the update keys {sorted(unsupported)!r}. "
            f"Pass {{{CHUNK_KEYS.METADATA!r}: patch}}."
        )
    patch = update_values.get(CHUNK_KEYS.METADATA, {})
    if not isinstance(patch, Mapping):
        raise ValueError(f"The metadata patch must be a mapping, got {type(patch).__name__}: {patch!r}.")
    return dict(patch)
