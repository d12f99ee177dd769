"""What the indexers over a document store share: the store map, the cache of store handles,
the retryable errors and the batching of writes."""

from __future__ import annotations

import functools
from collections.abc import Mapping
from typing import Any, ClassVar

from kavo_core.schema import Chunk
from kavo_core.utils.logger_manager import LoggerManager
from kavo_datastore.data_store import BaseDataStore

from kavo_ferrant.indexer.base_indexer import BaseIndexer
from kavo_ferrant.indexer.constants import DEFAULT_CACHE_SIZE, DEFAULT_DATA_STORE_MAP, DEFAULT_RETRYABLE_EXCEPTIONS
from kavo_ferrant.indexer.exceptions import MissingSettingError
from kavo_ferrant.indexer.utils import split_into_batches

__all__ = ["StoreIndexer"]

# What each keyword setting of the operations holds, for the error that finds it missing.
_SETTING_MEANINGS = {
    "em_invoker_kwargs": "the embedding model's settings: its model_id, and the credentials and config it needs",
    "db_engine": "the store's engine, one of {engines}",
    "db_config": "the store's settings, such as its collection or index name and its address",
}


class StoreIndexer(BaseIndexer):
    """An indexer that writes chunks into a document store built from ``db_engine`` and ``db_config``.

    Store handles are built by the subclass's ``_create_datastore_instance_cached``, which the
    constructor wraps in a cache of ``cache_size`` handles.
    """

    # Each indexer words the negative ``max_retries`` its own way.
    max_retries_message: ClassVar[str]
    # The keyword settings that every operation reads, in the order it reads them.
    required_settings: ClassVar[tuple[str, ...]]

    def __init__(
        self,
        data_store_map: Mapping[str, type[BaseDataStore]] | None = None,
        cache_size: int = DEFAULT_CACHE_SIZE,
        retryable_exceptions: tuple[type[BaseException], ...] | None = None,
    ) -> None:
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.data_store_map = data_store_map if data_store_map else DEFAULT_DATA_STORE_MAP
        self.retryable_exceptions = retryable_exceptions if retryable_exceptions else DEFAULT_RETRYABLE_EXCEPTIONS
        self._create_datastore_instance_cached = functools.lru_cache(maxsize=cache_size)(
            self._create_datastore_instance_cached
        )

    def _settings(self, kwargs: Mapping[str, Any]) -> tuple[Any, ...]:
        """The values of ``required_settings`` in an operation's keywords; `MissingSettingError` (a KeyError)
        naming the first one absent."""
        for name in self.required_settings:
            if name not in kwargs:
                meaning = _SETTING_MEANINGS[name].format(engines=", ".join(map(repr, self.data_store_map)))
                raise MissingSettingError(
                    f"{name} is required: {type(self).__name__} reads it from the keyword arguments of every "
                    f"operation ({meaning}).",
                    component=type(self).__name__,
                )
        return tuple(kwargs[name] for name in self.required_settings)

    def _validate_index_params(self, batch_size: int, max_retries: int) -> None:
        if batch_size <= 0:
            raise ValueError("batch_size must be greater than 0")
        if max_retries < 0:
            raise ValueError(self.max_retries_message)

    def _split_into_batches(self, full_list: list[Chunk], batch_size: int) -> list[list[Chunk]]:
        return split_into_batches(full_list, batch_size)
