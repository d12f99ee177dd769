"""Embeds chunk text and indexes the chunks with their vectors into a document store."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

import httpx
from kavo_core.concurrency import syncify
from kavo_core.schema import Chunk
from kavo_datastore.constants import CHUNK_KEYS
from kavo_datastore.core.filters import FilterExpression, QueryOptions
from kavo_datastore.data_store import BaseDataStore, ElasticsearchVectorCapability, OpenSearchVectorCapability
from kavo_datastore.data_store.base import BaseVectorCapability
from kavo_inference import Vector, build_em_invoker
from tqdm import tqdm

# The module also holds the shared constants under their own names, for callers that read them here.
from kavo_ferrant.indexer.constants import *  # noqa: F403
from kavo_ferrant.indexer.store_indexer import StoreIndexer
from kavo_ferrant.indexer.utils import (
    build_page_record,
    check_page_params,
    chunk_delete_result,
    chunk_filter,
    chunk_identity,
    chunk_not_found_message,
    delete_file_with_conflict_retries,
    dict_to_hashable,
    failure_result,
    file_filter,
    hashable_to_dict,
    normalize_delete_response,
    success_result,
)
from kavo_ferrant.indexer.vector.utils import create_datastore_instance, redact_em_invoker_kwargs
from kavo_ferrant.model.element import Element

__all__ = ["EM_INVOKER_KWARGS_KEY", "VectorDBIndexer"]

EM_INVOKER_KWARGS_KEY = "em_invoker_kwargs"

WritePayload = list[tuple[Chunk, Vector]]

# What the embedding model's client raises when its service cannot be reached at all.
_UNREACHABLE_EXCEPTIONS: tuple[type[httpx.TransportError], ...] = (HttpxConnectError, HttpxConnectTimeout)
# A failure names this many of the files whose chunks it was to embed.
_FILE_IDS_SHOWN = 3


class VectorDBIndexer(StoreIndexer):
    """Embeds the text of chunks and writes them with their vectors into a store's vector capability.

    Every operation reads ``em_invoker_kwargs``, ``db_engine`` and ``db_config`` from its keywords.
    Errors after the store is resolved come back as failure results carrying the error's text.
    Replacing a file's chunks or one chunk converts and embeds the new ones before the old ones
    are deleted, so that a bad input or a failing embedding leaves the stored chunks in place.
    """

    max_retries_message = "max_retries must be greater than or equal to 0"
    required_settings = ("em_invoker_kwargs", "db_engine", "db_config")

    def index_file_chunks(self, elements: list[dict[str, Any]], file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Replace the stored chunks of ``file_id`` with ``elements`` (chunk dicts), embedded in batches; answers
        ``{"success", "error_message", "total"}``. Raises MissingSettingError (a KeyError) without the settings,
        ValueError for a batch size below 1 or negative retries."""
        em_invoker_kwargs, db_engine, db_config = self._settings(kwargs)
        batch_size = kwargs.get("batch_size", DEFAULT_BATCH_SIZE)
        max_retries = kwargs.get("max_retries", DEFAULT_MAX_RETRIES)
        self._validate_index_params(batch_size, max_retries)
        vector = self._get_or_create_datastore_instance(em_invoker_kwargs, db_engine, db_config).vector
        try:
            chunks = _stamped_chunks(Element.from_list_dict(elements), em_invoker_kwargs)
            batches = self._split_into_batches(chunks, batch_size)
            payloads = [self._payload_of(batch, vector) for batch in batches]
            self.logger.info("Cleaning up existing documents for file_id '%s'", file_id)
            deleted = self.delete_file_chunks(
                file_id=file_id, em_invoker_kwargs=em_invoker_kwargs, db_engine=db_engine, db_config=db_config
            )
            if not deleted["success"]:
                return failure_result(deleted["error_message"], total=0)
            self.logger.info("Split data into %d batches.", len(batches))
            written = self._process_batches(batches, vector, max_retries=max_retries, payloads=payloads)
            self.logger.info("Finished indexing data for file_id '%s'", file_id)
            return success_result(total=written)
        except Exception as error:
            return failure_result(str(error), total=0)

    def delete_file_chunks(self, file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Delete every stored chunk of ``file_id``; answers ``{"success", "error_message"}`` (a missing index
        is success)."""
        em_invoker_kwargs, db_engine, db_config = self._settings(kwargs)
        vector = self._get_or_create_datastore_instance(em_invoker_kwargs, db_engine, db_config).vector
        try:
            filters = file_filter(file_id)
            return delete_file_with_conflict_retries(
                lambda: self._vector_delete_by_filter(vector, db_engine, filters),
                file_id,
                DEFAULT_MAX_RETRIES + 1,
                self.logger,
            )
        except NOT_FOUND_EXCEPTIONS:
            self.logger.info(
                "Index not found for file_id '%s', treating as successful deletion (nothing to delete)", file_id
            )
            return success_result()
        except Exception as error:
            return failure_result(str(error))

    def index_chunks(self, elements: list[dict[str, Any]], **kwargs: Any) -> dict[str, Any]:
        """Add chunk dicts (each with its ``chunk_id`` and ``file_id``) without deleting any; answers
        ``{"success", "error_message", "total"}``. Raises MissingSettingError (a KeyError) without the settings,
        ValueError for a batch size below 1 or negative retries."""
        em_invoker_kwargs, db_engine, db_config = self._settings(kwargs)
        batch_size = kwargs.get("batch_size", DEFAULT_BATCH_SIZE)
        max_retries = kwargs.get("max_retries", DEFAULT_MAX_RETRIES)
        self._validate_index_params(batch_size, max_retries)
        vector = self._get_or_create_datastore_instance(em_invoker_kwargs, db_engine, db_config).vector
        try:
            parsed = Element.from_list_dict(elements)
            for element in parsed:
                chunk_identity(element)
            batches = self._split_into_batches(_stamped_chunks(parsed, em_invoker_kwargs), batch_size)
            self.logger.info("Split data into %d batches.", len(batches))
            written = self._process_batches(batches, vector, max_retries=max_retries)
            self.logger.info("Finished indexing %d records", written)
            return success_result(total=written)
        except Exception as error:
            return failure_result(str(error), total=0)

    def get_file_chunks(self, file_id: str, page: int = 0, size: int = 20, **kwargs: Any) -> dict[str, Any]:
        """One page of the stored chunks of ``file_id`` in chunk order: ``{"chunks": [chunk dicts],
        "pagination": {...}}``. Raises ValueError for a negative page or a size below 1."""
        check_page_params(page, size)
        store = self._get_or_create_datastore_instance(*self._settings(kwargs))
        filters = file_filter(file_id)
        options = QueryOptions(limit=size, offset=page * size, order_by=METADATA_ORDER_KEY)
        chunks = syncify(store.fulltext.retrieve)(filters=filters, options=options)
        total_chunks = syncify(store.get_size)(filters=filters)
        return build_page_record(Element.to_list_dict(Element.from_list_chunk(chunks)), page, size, total_chunks)

    def index_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        """Add one chunk dict; answers ``{"success", "error_message", "chunk_id"}`` (``chunk_id`` None on
        failure)."""
        em_invoker_kwargs, db_engine, db_config = self._settings(kwargs)
        max_retries = kwargs.get("max_retries", DEFAULT_MAX_RETRIES)
        vector = self._get_or_create_datastore_instance(em_invoker_kwargs, db_engine, db_config).vector
        try:
            parsed = Element.from_dict(element)
            chunk_id, _ = chunk_identity(parsed)
            chunk = _stamped_chunks([parsed], em_invoker_kwargs)[0]
            if self._write_chunks_with_retry([chunk], vector, max_retries, f"chunk '{chunk_id}'") == 0:
                raise ValueError(_empty_payload_message(chunk_id))
            return success_result(chunk_id=chunk.id)
        except Exception as error:
            return failure_result(str(error), chunk_id=None)

    def get_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any] | None:
        """The stored chunk dict of ``chunk_id`` in ``file_id``, or None; the store's error when it cannot
        be read."""
        fulltext = self._get_or_create_datastore_instance(*self._settings(kwargs)).fulltext
        chunks = syncify(fulltext.retrieve)(filters=chunk_filter(chunk_id, file_id), options=QueryOptions(limit=1))
        if not chunks:
            return None
        return Element.to_list_dict([Element.from_chunk(chunks[0])])[0]

    def update_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        """Replace a stored chunk by the chunk dict with its ids, embedded anew; answers ``{"success", "error_message",
        "chunk_id"}``, a failure when no such chunk is stored."""
        em_invoker_kwargs, db_engine, db_config = self._settings(kwargs)
        max_retries = kwargs.get("max_retries", DEFAULT_MAX_RETRIES)
        vector = self._get_or_create_datastore_instance(em_invoker_kwargs, db_engine, db_config).vector
        try:
            parsed = Element.from_dict(element)
            chunk_id, file_id = chunk_identity(parsed)
            self._require_stored_chunk(chunk_id, file_id, em_invoker_kwargs, db_engine, db_config)
            chunk = _stamped_chunks([parsed], em_invoker_kwargs)[0]
            payload = self._payload_of([chunk], vector)
            if not payload:
                raise ValueError(_empty_payload_message(chunk_id))
            syncify(vector.delete)(filters=chunk_filter(chunk_id, file_id))
            self._write_chunks_with_retry([chunk], vector, max_retries, f"chunk '{chunk_id}'", payload=payload)
            return success_result(chunk_id=chunk_id)
        except Exception as error:
            return failure_result(str(error), chunk_id=None)

    def update_chunk_metadata(
        self, chunk_id: str, file_id: str, metadata: dict[str, Any], **kwargs: Any
    ) -> dict[str, Any]:
        """Merge ``metadata`` (its id keys left out) into a stored chunk's metadata; answers ``{"success",
        "error_message"}``, a failure when no such chunk is stored."""
        em_invoker_kwargs, db_engine, db_config = self._settings(kwargs)
        vector = self._get_or_create_datastore_instance(em_invoker_kwargs, db_engine, db_config).vector
        try:
            self._require_stored_chunk(chunk_id, file_id, em_invoker_kwargs, db_engine, db_config)
            patch = {key: value for key, value in (metadata or {}).items() if key not in CHUNK_IDENTITY_METADATA_KEYS}
            if patch:
                syncify(vector.update)(
                    update_values={CHUNK_KEYS.METADATA: patch}, filters=chunk_filter(chunk_id, file_id)
                )
            return success_result()
        except Exception as error:
            return failure_result(str(error))

    def delete_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Delete one stored chunk; answers ``{"success", "error_message"}`` (a missing index is success)."""
        em_invoker_kwargs, db_engine, db_config = self._settings(kwargs)
        vector = self._get_or_create_datastore_instance(em_invoker_kwargs, db_engine, db_config).vector
        try:
            response = self._vector_delete_by_filter(vector, db_engine, chunk_filter(chunk_id, file_id))
            return chunk_delete_result(response, chunk_id, file_id, self.logger)
        except NOT_FOUND_EXCEPTIONS:
            self.logger.info(
                "Index not found for file_id '%s', treating as successful deletion for chunk_id '%s' "
                "(nothing to delete)",
                file_id,
                chunk_id,
            )
            return success_result()
        except Exception as error:
            return failure_result(str(error))

    def _require_stored_chunk(
        self,
        chunk_id: str,
        file_id: str,
        em_invoker_kwargs: Mapping[str, Any],
        db_engine: str,
        db_config: Mapping[str, Any],
    ) -> None:
        existing = self.get_chunk(
            chunk_id=chunk_id,
            file_id=file_id,
            em_invoker_kwargs=em_invoker_kwargs,
            db_engine=db_engine,
            db_config=db_config,
        )
        if existing is None:
            raise ValueError(chunk_not_found_message(chunk_id, file_id))

    def _get_or_create_datastore_instance(
        self, em_invoker_kwargs: Mapping[str, Any], db_engine: str, db_config: Mapping[str, Any]
    ) -> BaseDataStore:
        if not em_invoker_kwargs:
            raise ValueError("em_invoker_kwargs is required")
        if not db_engine:
            raise ValueError("db_engine is required")
        if not db_config:
            raise ValueError("db_config is required")
        if db_engine not in self.data_store_map:
            raise ValueError(f"Unsupported vector db engine: {db_engine}")
        return self._create_datastore_instance_cached(
            dict_to_hashable(em_invoker_kwargs), dict_to_hashable(db_config), db_engine
        )

    def _create_datastore_instance_cached(
        self,
        em_invoker_kwargs_hashable: frozenset[tuple[str, Any]],
        db_config_hashable: frozenset[tuple[str, Any]],
        db_engine: str,
    ) -> BaseDataStore:
        self.logger.debug("Creating datastore instance with LRU cache")
        em_invoker_kwargs = hashable_to_dict(em_invoker_kwargs_hashable)
        db_config = hashable_to_dict(db_config_hashable)
        data_store_class = self.data_store_map[db_engine]
        em_invoker = build_em_invoker(**em_invoker_kwargs)
        return create_datastore_instance(em_invoker, db_config, data_store_class)

    def _write_chunks_with_retry(
        self,
        chunks: list[Chunk],
        vector_capability: BaseVectorCapability,
        max_retries: int,
        label: str,
        payload: WritePayload | None = None,
    ) -> int:
        """Write one group; ``payload`` is the group's write payload when the caller built it already."""
        if payload is None:
            payload = self._payload_of(chunks, vector_capability)
        if not payload:
            return 0
        attempts = max(max_retries, 1)
        sync_create = syncify(vector_capability.create_from_vector)
        for attempt in range(1, attempts + 1):
            try:
                sync_create(payload)
                return len(payload)
            except self.retryable_exceptions as error:
                self.logger.warning(
                    "Attempt %d for %s (size: %d) failed with error: %s", attempt, label, len(chunks), error
                )
                if attempt == attempts:
                    raise
            except Exception as error:
                self.logger.error(
                    "Exception during batch processing: %s: %s", type(error).__name__, error, exc_info=True
                )
                raise

    def _embed_inputs(self, vector_capability: BaseVectorCapability, inputs: list[str]) -> list[Vector]:
        if not inputs:
            return []
        return syncify(vector_capability.em_invoker.invoke)(inputs)

    def _payload_of(self, chunks: list[Chunk], vector_capability: BaseVectorCapability) -> WritePayload:
        """`_build_write_payload` of a group; an embedding service that cannot be reached is named by its
        address, with the files of the chunks it was to embed."""
        try:
            return self._build_write_payload(chunks, vector_capability)
        except _UNREACHABLE_EXCEPTIONS as error:
            message = _unreachable_embedder_message(error, chunks)
            raise type(error)(message, request=_request_of(error)) from error

    def _build_write_payload(self, chunks: list[Chunk], vector_capability: BaseVectorCapability) -> WritePayload:
        vectors = self._embed_inputs(vector_capability, [str(chunk.content) for chunk in chunks])
        if len(vectors) != len(chunks):
            raise ValueError(
                f"The embedding model returned {len(vectors)} vectors for {len(chunks)} chunks; "
                "check the embedding service."
            )
        return list(zip(chunks, vectors, strict=True))

    def _process_batches(
        self,
        batches: list[list[Chunk]],
        vector_capability: BaseVectorCapability,
        max_retries: int = DEFAULT_MAX_RETRIES,
        payloads: list[WritePayload] | None = None,
    ) -> int:
        """Write the batches in order; ``payloads`` holds their write payloads when the caller built them already."""
        written = 0
        for batch_number, batch in enumerate(tqdm(batches), start=1):
            payload = None if payloads is None else payloads[batch_number - 1]
            written += self._write_chunks_with_retry(
                batch, vector_capability, max_retries, f"batch #{batch_number}", payload=payload
            )
        chunk_count = sum(len(batch) for batch in batches)
        if chunk_count > 0 and written == 0:
            self.logger.warning("Wrote 0 records from %d chunks: every chunk was skipped.", chunk_count)
        return written

    def _vector_delete_by_filter(
        self, vector_capability: BaseVectorCapability, db_engine: str, filters: FilterExpression
    ) -> dict[str, Any]:
        delete_kwargs: dict[str, Any] = {"filters": filters}
        if isinstance(vector_capability, ElasticsearchVectorCapability | OpenSearchVectorCapability):
            delete_kwargs["conflicts"] = "proceed"
        return normalize_delete_response(syncify(vector_capability.delete)(**delete_kwargs))


def _stamped_chunks(elements: list[Element], em_invoker_kwargs: Mapping[str, Any]) -> list[Chunk]:
    """The chunks of the elements, each recording the embedding settings without their credentials."""
    chunks = Element.to_list_chunk(elements)
    for chunk in chunks:
        chunk.metadata[EM_INVOKER_KWARGS_KEY] = redact_em_invoker_kwargs(em_invoker_kwargs)
    return chunks


def _unreachable_embedder_message(error: Exception, chunks: list[Chunk]) -> str:
    request = _request_of(error)
    # Without the user, password or query of the address, which may hold credentials.
    at = "" if request is None else f" at {request.url.copy_with(username=None, password=None, query=None, fragment=None)}"
    file_ids = list(dict.fromkeys(str(chunk.metadata.get("file_id")) for chunk in chunks))
    files = ", ".join(map(repr, file_ids[:_FILE_IDS_SHOWN])) + (
        f" and {len(file_ids) - _FILE_IDS_SHOWN} more" if len(file_ids) > _FILE_IDS_SHOWN else ""
    )
    return (
        f"Cannot reach the embedding service{at} ({error}) to embed {len(chunks)} chunk(s) of file_id {files}. "
        "Check that the service runs there, or correct the base_url in the config of em_invoker_kwargs."
    )


def _request_of(error: Exception) -> httpx.Request | None:
    try:
        return error.request  # type: ignore[attr-defined]
    except (AttributeError, RuntimeError):  # httpx raises the latter for an error made without its request
        return None


def _empty_payload_message(chunk_id: str) -> str:
    return f"The write payload for chunk '{chunk_id}' is empty, so nothing was indexed."
