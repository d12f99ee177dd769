"""What the Elasticsearch and OpenSearch stores share: index layout, queries and bulk writes.

Both official clients are used synchronously on a worker thread, since every store operation
runs on an event loop of its own; the clients' own errors (not found, connection, time-out)
reach the caller unchanged. The clients' retries are off: the callers retry.
"""

from __future__ import annotations

import asyncio
from abc import abstractmethod
from collections.abc import Mapping, Sequence
from typing import Any, ClassVar

from kavo_core.schema import Chunk
from kavo_inference import BaseEMInvoker, Vector

from kavo_datastore.constants import CHUNK_KEYS
from kavo_datastore.core.filters import AndFilter, FilterClause, FilterExpression, QueryOptions
from kavo_datastore.data_store.base import (
    BaseDataStore,
    BaseFulltextCapability,
    BaseVectorCapability,
    metadata_patch_of,
)

__all__ = [
    "BulkWriteError",
    "SearchEngineDataStore",
    "SearchEngineFulltextCapability",
    "SearchEngineVectorCapability",
    "search_query",
]

# The largest page a search returns by default (the engines' result window).
MAX_RESULT_WINDOW = 10_000
# Assigns every entry of params.patch into the stored metadata, leaving the other keys as they are.
METADATA_PATCH_SCRIPT = "for (entry in params.patch.entrySet()) { ctx._source.metadata[entry.getKey()] = entry.getValue(); }"


class BulkWriteError(RuntimeError):
    """Some chunks of a bulk write were refused by the engine."""


class SearchEngineDataStore(BaseDataStore):
    """Chunks as documents {content, metadata, vector} of one index, keyed by chunk id.

    Identity and order fields are mapped explicitly (keyword ids, so filters match whole values
    only); other metadata is kept in the source without being indexed, so arbitrary chunk
    metadata never causes a mapping conflict.
    """

    vector_capability_class: ClassVar[type[SearchEngineVectorCapability]]

    def __init__(self, index_name: str, client: Any, refresh: bool) -> None:
        super().__init__()
        if not index_name:
            raise ValueError("The store needs an index name; set index_name in db_config.")
        self.index_name = index_name
        self.client = client
        self.refresh = refresh
        self._index_ready = False

    def with_fulltext(self) -> SearchEngineDataStore:
        self._fulltext = SearchEngineFulltextCapability(self)
        return self

    def with_vector(self, em_invoker: BaseEMInvoker) -> SearchEngineDataStore:
        self._vector = self.vector_capability_class(self, em_invoker)
        return self

    async def get_size(self, filters: FilterExpression | None = None) -> int:
        body = {"query": search_query(filters)}
        response = await asyncio.to_thread(self.client.count, index=self.index_name, body=body, ignore_unavailable=True)
        return int(_body(response)["count"])

    @abstractmethod
    def vector_mapping(self, dimensions: int) -> dict[str, Any]:
        """The mapping of the vector field for vectors of ``dimensions`` coordinates."""

    def index_settings(self, dimensions: int | None) -> dict[str, Any]:
        return {}

    def is_already_exists(self, error: Exception) -> bool:
        return getattr(error, "error", None) == "resource_already_exists_exception"

    async def write(self, chunk_vectors: Sequence[tuple[Chunk, Vector | None]]) -> None:
        if chunk_vectors:
            await asyncio.to_thread(self._write, chunk_vectors)

    def _write(self, chunk_vectors: Sequence[tuple[Chunk, Vector | None]]) -> None:
        first_vector = chunk_vectors[0][1]
        self._ensure_index(None if first_vector is None else len(first_vector))
        operations: list[dict[str, Any]] = []
        for chunk, vector in chunk_vectors:
            document = {CHUNK_KEYS.CONTENT: chunk.content, CHUNK_KEYS.METADATA: chunk.metadata}
            if vector is not None:
                document[CHUNK_KEYS.VECTOR] = list(vector)
            operations += [{"index": {"_index": self.index_name, "_id": chunk.id}}, document]
        response = _body(self.client.bulk(body=operations, refresh=self.refresh))
        if response.get("errors"):
            failures = [item["index"] for item in response.get("items", []) if "error" in item.get("index", {})]
            first = failures[0] if failures else {}
            raise BulkWriteError(
                f"{len(failures)} of {len(chunk_vectors)} chunks were not written to index {self.index_name!r}; "
                f"first refusal for chunk {first.get('_id')!r}: {first.get('error')}"
            )

    def _ensure_index(self, dimensions: int | None) -> None:
        if self._index_ready:
            return
        if not self.client.indices.exists(index=self.index_name):
            properties: dict[str, Any] = {
                CHUNK_KEYS.CONTENT: {"type": "text"},
                CHUNK_KEYS.METADATA: {
                    "type": "object",
                    "dynamic": False,
                    "properties": {
                        "file_id": {"type": "keyword"},
                        "chunk_id": {"type": "keyword"},
                        "order": {"type": "float"},
                    },
                },
            }
            if dimensions is not None:
                properties[CHUNK_KEYS.VECTOR] = self.vector_mapping(dimensions)
            body = {"settings": self.index_settings(dimensions), "mappings": {"dynamic": False, "properties": properties}}
            try:
                self.client.indices.create(index=self.index_name, body=body)
            except Exception as error:
                if not self.is_already_exists(error):
                    raise
        self._index_ready = True

    async def retrieve(self, filters: FilterExpression | None, options: QueryOptions | None) -> list[Chunk]:
        options = options or QueryOptions()
        body: dict[str, Any] = {
            "query": search_query(filters),
            "from": options.offset,
            "size": MAX_RESULT_WINDOW if options.limit is None else options.limit,
            "_source": {"excludes": [CHUNK_KEYS.VECTOR]},
        }
        if options.order_by is not None:
            body["sort"] = [{options.order_by: {"order": "asc", "missing": "_last"}}]
        response = await asyncio.to_thread(self.client.search, index=self.index_name, body=body, ignore_unavailable=True)
        return [
            Chunk(
                id=hit["_id"],
                content=hit["_source"].get(CHUNK_KEYS.CONTENT, ""),
                metadata=hit["_source"].get(CHUNK_KEYS.METADATA, {}),
            )
            for hit in _body(response)["hits"]["hits"]
        ]

    async def delete(self, filters: FilterExpression, conflicts: str | None = None) -> dict[str, Any]:
        body = {"query": search_query(filters)}
        settings: dict[str, Any] = {"refresh": self.refresh}
        if conflicts is not None:
            settings["conflicts"] = conflicts
        response = await asyncio.to_thread(self.client.delete_by_query, index=self.index_name, body=body, **settings)
        return dict(_body(response))

    async def update_metadata(self, update_values: Mapping[str, Any], filters: FilterExpression) -> None:
        patch = metadata_patch_of(update_values)
        if not patch:
            return
        body = {
            "query": search_query(filters),
            "script": {"source": METADATA_PATCH_SCRIPT, "lang": "painless", "params": {"patch": patch}},
        }
        await asyncio.to_thread(self.client.update_by_query, index=self.index_name, body=body, refresh=self.refresh)


class SearchEngineFulltextCapability(BaseFulltextCapability):
    def __init__(self, store: SearchEngineDataStore) -> None:
        self._store = store

    async def create(self, chunks: Chunk | Sequence[Chunk]) -> None:
        chunk_list = [chunks] if isinstance(chunks, Chunk) else list(chunks)
        await self._store.write([(chunk, None) for chunk in chunk_list])

    async def retrieve(
        self, filters: FilterExpression | None = None, options: QueryOptions | None = None
    ) -> list[Chunk]:
        return await self._store.retrieve(filters, options)

    async def delete(self, filters: FilterExpression, conflicts: str | None = None) -> dict[str, Any]:
        return await self._store.delete(filters, conflicts=conflicts)

    async def update(self, update_values: Mapping[str, Any], filters: FilterExpression) -> None:
        await self._store.update_metadata(update_values, filters)


class SearchEngineVectorCapability(BaseVectorCapability):
    def __init__(self, store: SearchEngineDataStore, em_invoker: BaseEMInvoker) -> None:
        super().__init__(em_invoker)
        self._store = store

    async def create_from_vector(self, chunk_vectors: Sequence[tuple[Chunk, Vector]]) -> None:
        await self._store.write(list(chunk_vectors))

    async def delete(self, filters: FilterExpression, conflicts: str | None = None) -> dict[str, Any]:
        return await self._store.delete(filters, conflicts=conflicts)

    async def update(self, update_values: Mapping[str, Any], filters: FilterExpression) -> None:
        await self._store.update_metadata(update_values, filters)


def search_query(filters: FilterExpression | None) -> dict[str, Any]:
    """The query of a filter: exact ``term`` matches, so no value is ever read as query syntax."""
    if filters is None:
        return {"match_all": {}}
    if isinstance(filters, FilterClause):
        return {"term": {filters.key: {"value": filters.value}}}
    if isinstance(filters, AndFilter):
        return {"bool": {"filter": [search_query(item) for item in filters.filters]}}
    raise ValueError(f"Not a filter expression of F: {type(filters).__name__}: {filters!r}.")


def _body(response: Any) -> Mapping[str, Any]:
    # The Elasticsearch client wraps its bodies in a response object; OpenSearch gives the dict.
    return getattr(response, "body", response)
