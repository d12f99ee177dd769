"""Indexes chunks into the full-text capability of a document store."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.schema import Chunk
from kavo_datastore.constants import CHUNK_KEYS
from kavo_datastore.core.filters import FilterExpression, QueryOptions
from kavo_datastore.data_store import BaseDataStore, ElasticsearchDataStore, OpenSearchDataStore
from kavo_datastore.data_store.base import BaseFulltextCapability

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
    filter_kwargs_by_signature,
    hashable_to_dict,
    normalize_delete_response,
    success_result,
)
from kavo_ferrant.model.element import Element

__all__ = ["FulltextDBIndexer"]


class FulltextDBIndexer(StoreIndexer):
    """Index elements into a fulltext datastore capability (no embeddings required).

    Every operation reads ``db_engine`` and ``db_config`` from its keywords; the bulk writes also
    ``batch_size`` and ``max_retries``. Only store-level outcomes (a failed clean-up, version
    conflicts, an absent chunk) come back as failure results; every other error is raised.
    """

    max_retries_message = "max_retries must be non-negative"
    required_settings = ("db_engine", "db_config")

    def index_file_chunks(self, elements: list[dict[str, Any]], file_id: str, **kwargs: Any) -> dict[str, Any]:
        db_engine, db_config = self._settings(kwargs)
        batch_size = kwargs.get("batch_size", DEFAULT_BATCH_SIZE)
        max_retries = kwargs.get("max_retries", DEFAULT_MAX_RETRIES)
        self._validate_index_params(batch_size, max_retries)
        fulltext = self._get_or_create_datastore_instance(db_engine, db_config).fulltext
        # Convert before the clean-up, so that a bad element leaves the stored chunks in place.
        chunks = Element.to_list_chunk(Element.from_list_dict(elements))
        self.logger.info("Cleaning up existing documents for file_id '%s'", file_id)
        deleted = self.delete_file_chunks(file_id=file_id, db_engine=db_engine, db_config=db_config)
        if not deleted["success"]:
            return failure_result(deleted["error_message"], total=0)
        batches = self._split_into_batches(chunks, batch_size)
        self.logger.info("Split data into %d batches.", len(batches))
        self._process_batches(batches, fulltext, max_retries)
        self.logger.info("Finished indexing data for file_id '%s'", file_id)
        return success_result(total=len(chunks))

    def get_file_chunks(self, file_id: str, page: int = 0, size: int = 20, **kwargs: Any) -> dict[str, Any]:
        check_page_params(page, size)
        store = self._get_or_create_datastore_instance(*self._settings(kwargs))
        filters = file_filter(file_id)
        options = QueryOptions(limit=size, offset=page * size, order_by=METADATA_ORDER_KEY)
        chunks = syncify(store.fulltext.retrieve)(filters=filters, options=options)
        if page == 0 and len(chunks) < size:
            total_chunks = len(chunks)
        else:
            total_chunks = syncify(store.get_size)(filters=filters)
        return build_page_record(Element.to_list_dict(Element.from_list_chunk(chunks)), page, size, total_chunks)

    def delete_file_chunks(self, file_id: str, **kwargs: Any) -> dict[str, Any]:
        db_engine, db_config = self._settings(kwargs)
        max_retries = kwargs.get("max_retries", DEFAULT_MAX_RETRIES)
        if max_retries < 0:
            raise ValueError(self.max_retries_message)
        store = self._get_or_create_datastore_instance(db_engine, db_config)
        filters = file_filter(file_id)
        try:
            return delete_file_with_conflict_retries(
                lambda: self._delete_by_filter(store, filters), file_id, max_retries + 1, self.logger
            )
        except NOT_FOUND_EXCEPTIONS:
            self.logger.info("Index not found for file_id '%s', nothing to delete", file_id)
            return success_result()

    def index_chunks(self, elements: list[dict[str, Any]], **kwargs: Any) -> dict[str, Any]:
        db_engine, db_config = self._settings(kwargs)
        batch_size = kwargs.get("batch_size", DEFAULT_BATCH_SIZE)
        max_retries = kwargs.get("max_retries", DEFAULT_MAX_RETRIES)
        self._validate_index_params(batch_size, max_retries)
        fulltext = self._get_or_create_datastore_instance(db_engine, db_config).fulltext
        parsed = Element.from_list_dict(elements)
        for element in parsed:
            self._validate_chunk_metadata(element)
        batches = self._split_into_batches(Element.to_list_chunk(parsed), batch_size)
        self.logger.info("Split data into %d batches.", len(batches))
        self._process_batches(batches, fulltext, max_retries)
        self.logger.info("Finished indexing %d chunks", len(elements))
        return success_result(total=len(parsed))

    def index_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        fulltext = self._get_or_create_datastore_instance(*self._settings(kwargs)).fulltext
        parsed = Element.from_dict(element)
        self._validate_chunk_metadata(parsed)
        chunk = parsed.to_chunk()
        syncify(fulltext.create)(chunk)
        return success_result(chunk_id=chunk.id)

    def get_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any] | None:
        fulltext = self._get_or_create_datastore_instance(*self._settings(kwargs)).fulltext
        chunks = syncify(fulltext.retrieve)(filters=chunk_filter(chunk_id, file_id), options=QueryOptions(limit=1))
        if not chunks:
            return None
        return Element.to_list_dict([Element.from_chunk(chunks[0])])[0]

    def update_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        db_engine, db_config = self._settings(kwargs)
        fulltext = self._get_or_create_datastore_instance(db_engine, db_config).fulltext
        parsed = Element.from_dict(element)
        self._validate_chunk_metadata(parsed)
        chunk_id, file_id = parsed.metadata.chunk_id, parsed.metadata.file_id
        self.logger.info("Updating chunk '%s' for file_id '%s'", chunk_id, file_id)
        if self.get_chunk(chunk_id=chunk_id, file_id=file_id, db_engine=db_engine, db_config=db_config) is None:
            self.logger.warning("Chunk not found for chunk_id '%s' and file_id '%s'", chunk_id, file_id)
            return failure_result(chunk_not_found_message(chunk_id, file_id), chunk_id=chunk_id)
        # The new record is built before the stored one is deleted.
        chunk = parsed.to_chunk()
        syncify(fulltext.delete)(filters=chunk_filter(chunk_id, file_id))
        syncify(fulltext.create)(chunk)
        self.logger.info("Updated chunk '%s' for file_id '%s'", chunk_id, file_id)
        return success_result(chunk_id=chunk_id)

    def update_chunk_metadata(
        self, chunk_id: str, file_id: str, metadata: dict[str, Any], **kwargs: Any
    ) -> dict[str, Any]:
        db_engine, db_config = self._settings(kwargs)
        fulltext = self._get_or_create_datastore_instance(db_engine, db_config).fulltext
        self.logger.info("Updating chunk metadata for chunk '%s' in file_id '%s'", chunk_id, file_id)
        if self.get_chunk(chunk_id=chunk_id, file_id=file_id, db_engine=db_engine, db_config=db_config) is None:
            self.logger.warning("Chunk not found for chunk_id '%s' and file_id '%s'", chunk_id, file_id)
            return failure_result(chunk_not_found_message(chunk_id, file_id))
        metadata_patch = {key: value for key, value in metadata.items() if key not in CHUNK_IDENTITY_METADATA_KEYS}
        if not metadata_patch:
            self.logger.info(
                "No updatable metadata fields for chunk '%s' in file_id '%s'; nothing to update", chunk_id, file_id
            )
            return success_result()
        syncify(fulltext.update)(
            update_values={CHUNK_KEYS.METADATA: metadata_patch}, filters=chunk_filter(chunk_id, file_id)
        )
        self.logger.info("Updated chunk metadata for chunk '%s' in file_id '%s'", chunk_id, file_id)
        return success_result()

    def delete_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any]:
        store = self._get_or_create_datastore_instance(*self._settings(kwargs))
        try:
            response = self._delete_by_filter(store, chunk_filter(chunk_id, file_id))
            return chunk_delete_result(response, chunk_id, file_id, self.logger)
        except NOT_FOUND_EXCEPTIONS:
            self.logger.info("Index not found for chunk '%s' in file_id '%s', nothing to delete", chunk_id, file_id)
            return success_result()

    def _validate_chunk_metadata(self, element: Element) -> None:
        chunk_identity(element)

    def _delete_by_filter(self, datastore_instance: BaseDataStore, filters: FilterExpression) -> dict[str, Any]:
        delete_kwargs: dict[str, Any] = {"filters": filters}
        if isinstance(datastore_instance, ElasticsearchDataStore | OpenSearchDataStore):
            delete_kwargs["conflicts"] = "proceed"
        return normalize_delete_response(syncify(datastore_instance.fulltext.delete)(**delete_kwargs))

    def _get_or_create_datastore_instance(self, db_engine: str, db_config: Mapping[str, Any]) -> BaseDataStore:
        if not db_engine:
            raise ValueError("db_engine is required")
        if not db_config:
            raise ValueError("db_config is required")
        if db_engine not in self.data_store_map:
            raise ValueError(f"Unsupported fulltext db engine: {db_engine}")
        return self._create_datastore_instance_cached(dict_to_hashable(db_config), db_engine)

    def _create_datastore_instance_cached(
        self, db_config_hashable: frozenset[tuple[str, Any]], db_engine: str
    ) -> BaseDataStore:
        self.logger.debug("Creating fulltext datastore instance with LRU cache")
        db_config = hashable_to_dict(db_config_hashable)
        data_store_class = self.data_store_map[db_engine]
        instance = data_store_class(**filter_kwargs_by_signature(data_store_class, db_config))
        instance.with_fulltext(**filter_kwargs_by_signature(instance.with_fulltext, db_config))
        return instance

    def _process_batches(
        self, batches: list[list[Chunk]], fulltext: BaseFulltextCapability, max_retries: int
    ) -> None:
        sync_create = syncify(fulltext.create)
        for batch_idx, batch in enumerate(batches, start=1):
            for attempt in range(max_retries + 1):
                try:
                    sync_create(batch)
                    break
                except self.retryable_exceptions as error:
                    self.logger.warning("Attempt %d for batch #%d failed: %s", attempt + 1, batch_idx, error)
                    if attempt == max_retries:
                        raise
                except Exception as error:
                    self.logger.error(
                        "Batch #%d failed: %s: %s", batch_idx, type(error).__name__, error, exc_info=True
                    )
                    raise
