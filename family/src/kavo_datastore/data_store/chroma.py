"""A document store on the embedded chromadb, persisted to a folder the caller names."""

from __future__ import annotations

import asyncio
import json
from collections.abc import Mapping, Sequence
from typing import Any

import chromadb
from chromadb.config import Settings
from kavo_core.schema import Chunk
from kavo_inference import BaseEMInvoker, Vector

from kavo_datastore.core.filters import AndFilter, FilterClause, FilterExpression, QueryOptions
from kavo_datastore.data_store.base import (
    BaseDataStore,
    BaseFulltextCapability,
    BaseVectorCapability,
    metadata_patch_of,
)

__all__ = ["ChromaDataStore", "ChromaFulltextCapability", "ChromaVectorCapability"]

METADATA_PREFIX = "metadata."
# chromadb keeps only flat scalar metadata, so the whole metadata travels as JSON under this key;
# its scalar entries are also kept as fields of their own, for filtering.
_METADATA_JSON_KEY = "kavo_metadata_json"
# chromadb wants a vector for every record; a store without an embedding model keeps this one.
_PLACEHOLDER_VECTOR: Vector = [1.0]
_SCALARS = (str, int, float, bool)


class ChromaDataStore(BaseDataStore):
    """Chunks in one chromadb collection; in memory when ``persist_directory`` is None.

    Telemetry is switched off, and the collection has no embedding function of chromadb's own:
    every write carries its vector, so chromadb never fetches a model.
    """

    def __init__(
        self,
        collection_name: str,
        persist_directory: str | None = None,
        distance: str = "cosine",
    ) -> None:
        super().__init__()
        settings = Settings(anonymized_telemetry=False)
        if persist_directory is None:
            self.client = chromadb.EphemeralClient(settings=settings)
        else:
            self.client = chromadb.PersistentClient(path=str(persist_directory), settings=settings)
        self.collection = self.client.get_or_create_collection(
            collection_name, embedding_function=None, configuration={"hnsw": {"space": distance}}
        )
        self._max_batch = self.client.get_max_batch_size()

    def with_fulltext(self) -> ChromaDataStore:
        self._fulltext = ChromaFulltextCapability(self)
        return self

    def with_vector(self, em_invoker: BaseEMInvoker) -> ChromaDataStore:
        self._vector = ChromaVectorCapability(self, em_invoker)
        return self

    async def get_size(self, filters: FilterExpression | None = None) -> int:
        if filters is None:
            return await asyncio.to_thread(self.collection.count)
        found = await asyncio.to_thread(self.collection.get, where=chroma_where(filters), include=[])
        return len(found["ids"])

    async def upsert(self, chunk_vectors: Sequence[tuple[Chunk, Vector]]) -> None:
        await asyncio.to_thread(self._upsert, chunk_vectors)

    def _upsert(self, chunk_vectors: Sequence[tuple[Chunk, Vector]]) -> None:
        for start in range(0, len(chunk_vectors), self._max_batch):
            part = chunk_vectors[start : start + self._max_batch]
            self.collection.upsert(
                ids=[chunk.id for chunk, _ in part],
                embeddings=[list(vector) for _, vector in part],
                documents=[str(chunk.content) for chunk, _ in part],
                metadatas=[encode_metadata(chunk.metadata) for chunk, _ in part],
            )

    async def retrieve(self, filters: FilterExpression | None, options: QueryOptions | None) -> list[Chunk]:
        return await asyncio.to_thread(self._retrieve, filters, options or QueryOptions())

    def _retrieve(self, filters: FilterExpression | None, options: QueryOptions) -> list[Chunk]:
        where = chroma_where(filters) if filters is not None else None
        if options.order_by is None:
            found = self.collection.get(
                where=where, limit=options.limit, offset=options.offset, include=["documents", "metadatas"]
            )
            return _chunks_of(found)
        # chromadb cannot sort, so an ordered page is cut from all matches sorted here.
        chunks = sorted(
            _chunks_of(self.collection.get(where=where, include=["documents", "metadatas"])),
            key=lambda chunk: _sort_key(chunk.metadata, options.order_by),
        )
        end = None if options.limit is None else options.offset + options.limit
        return chunks[options.offset : end]

    async def delete(self, filters: FilterExpression) -> Any:
        return await asyncio.to_thread(self.collection.delete, where=chroma_where(filters))

    async def update_metadata(self, update_values: Mapping[str, Any], filters: FilterExpression) -> None:
        await asyncio.to_thread(self._update_metadata, metadata_patch_of(update_values), filters)

    def _update_metadata(self, patch: dict[str, Any], filters: FilterExpression) -> None:
        if not patch:
            return
        found = self.collection.get(where=chroma_where(filters), include=["metadatas"])
        if not found["ids"]:
            return
        updated = []
        for stored in found["metadatas"]:
            metadata = {**decode_metadata(stored), **patch}
            fields = encode_metadata(metadata)
            # chromadb drops a field set to None: clear the fields whose value is no longer a scalar.
            updated.append({**{key: None for key in stored if key not in fields}, **fields})
        self.collection.update(ids=found["ids"], metadatas=updated)


class ChromaFulltextCapability(BaseFulltextCapability):
    def __init__(self, store: ChromaDataStore) -> None:
        self._store = store

    async def create(self, chunks: Chunk | Sequence[Chunk]) -> None:
        chunk_list = [chunks] if isinstance(chunks, Chunk) else list(chunks)
        vectors = await self._vectors_for(chunk_list)
        await self._store.upsert(list(zip(chunk_list, vectors, strict=True)))

    async def _vectors_for(self, chunks: list[Chunk]) -> list[Vector]:
        if self._store._vector is not None and chunks:
            return await self._store._vector.em_invoker.invoke([str(chunk.content) for chunk in chunks])
        return [_PLACEHOLDER_VECTOR] * len(chunks)

    async def retrieve(
        self, filters: FilterExpression | None = None, options: QueryOptions | None = None
    ) -> list[Chunk]:
        return await self._store.retrieve(filters, options)

    async def delete(self, filters: FilterExpression) -> Any:
        return await self._store.delete(filters)

    async def update(self, update_values: Mapping[str, Any], filters: FilterExpression) -> None:
        await self._store.update_metadata(update_values, filters)


class ChromaVectorCapability(BaseVectorCapability):
    def __init__(self, store: ChromaDataStore, em_invoker: BaseEMInvoker) -> None:
        super().__init__(em_invoker)
        self._store = store

    async def create_from_vector(self, chunk_vectors: Sequence[tuple[Chunk, Vector]]) -> None:
        await self._store.upsert(list(chunk_vectors))

    async def delete(self, filters: FilterExpression) -> Any:
        return await self._store.delete(filters)

    async def update(self, update_values: Mapping[str, Any], filters: FilterExpression) -> None:
        await self._store.update_metadata(update_values, filters)


def chroma_where(filters: FilterExpression) -> dict[str, Any]:
    """The chromadb ``where`` of a filter; every value is compared with ``$eq``, never read as an operator."""
    if isinstance(filters, FilterClause):
        if not filters.key.startswith(METADATA_PREFIX) or len(filters.key) == len(METADATA_PREFIX):
            raise ValueError(
                f"Chroma stores filter on chunk metadata only; write the key as 'metadata.<name>', got {filters.key!r}."
            )
        return {filters.key[len(METADATA_PREFIX) :]: {"$eq": filters.value}}
    if isinstance(filters, AndFilter):
        parts = [chroma_where(item) for item in filters.filters]
        return parts[0] if len(parts) == 1 else {"$and": parts}
    raise ValueError(f"Not a filter expression of F: {type(filters).__name__}: {filters!r}.")


def encode_metadata(metadata: Mapping[str, Any]) -> dict[str, Any]:
    fields = {
        key: value
        for key, value in metadata.items()
        if isinstance(value, _SCALARS) and key != _METADATA_JSON_KEY
    }
    fields[_METADATA_JSON_KEY] = json.dumps(dict(metadata), ensure_ascii=False)
    return fields


def decode_metadata(stored: Mapping[str, Any] | None) -> dict[str, Any]:
    if not stored or _METADATA_JSON_KEY not in stored:
        return dict(stored or {})
    return json.loads(stored[_METADATA_JSON_KEY])


def _chunks_of(found: Mapping[str, Any]) -> list[Chunk]:
    return [
        Chunk(id=record_id, content=document or "", metadata=decode_metadata(metadata))
        for record_id, document, metadata in zip(found["ids"], found["documents"], found["metadatas"], strict=True)
    ]


def _sort_key(metadata: Mapping[str, Any], order_by: str) -> tuple[int, Any]:
    name = order_by[len(METADATA_PREFIX) :] if order_by.startswith(METADATA_PREFIX) else order_by
    value = metadata.get(name)
    if isinstance(value, int | float) and not isinstance(value, bool):
        return (0, value)
    if value is None:
        return (2, 0)
    return (1, str(value))
