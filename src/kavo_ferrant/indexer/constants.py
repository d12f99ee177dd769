"""Defaults and field names that the indexers share."""

from __future__ import annotations

from elasticsearch.exceptions import ConnectionError as ESConnectionError
from elasticsearch.exceptions import ConnectionTimeout as ESConnectionTimeout
from elasticsearch.exceptions import NotFoundError as ESNotFoundError
from httpx import ConnectError as HttpxConnectError
from httpx import ConnectTimeout as HttpxConnectTimeout
from httpx import TimeoutException as HttpxTimeoutException
from kavo_datastore.data_store import BaseDataStore, ChromaDataStore, ElasticsearchDataStore, OpenSearchDataStore
from opensearchpy.exceptions import ConnectionError as OSConnectionError
from opensearchpy.exceptions import ConnectionTimeout as OSConnectionTimeout
from opensearchpy.exceptions import NotFoundError as OSNotFoundError

__all__ = [
    "CHUNK_IDENTITY_METADATA_KEYS",
    "DEFAULT_BATCH_SIZE",
    "DEFAULT_CACHE_SIZE",
    "DEFAULT_DATA_STORE_MAP",
    "DEFAULT_MAX_RETRIES",
    "DEFAULT_RETRYABLE_EXCEPTIONS",
    "ESConnectionError",
    "ESConnectionTimeout",
    "ESNotFoundError",
    "HttpxConnectError",
    "HttpxConnectTimeout",
    "HttpxTimeoutException",
    "METADATA_CHUNK_ID_KEY",
    "METADATA_FILE_ID_KEY",
    "METADATA_ORDER_KEY",
    "NOT_FOUND_EXCEPTIONS",
    "OSConnectionError",
    "OSConnectionTimeout",
    "OSNotFoundError",
]

DEFAULT_BATCH_SIZE = 100
DEFAULT_MAX_RETRIES = 3
DEFAULT_CACHE_SIZE = 128

DEFAULT_DATA_STORE_MAP: dict[str, type[BaseDataStore]] = {
    "chroma": ChromaDataStore,
    "elasticsearch": ElasticsearchDataStore,
    "opensearch": OpenSearchDataStore,
}

DEFAULT_RETRYABLE_EXCEPTIONS: tuple[type[BaseException], ...] = (
    ESConnectionError,
    ESConnectionTimeout,
    OSConnectionError,
    OSConnectionTimeout,
    HttpxConnectError,
    HttpxConnectTimeout,
    HttpxTimeoutException,
)

# A delete on an index that does not exist has nothing to delete.
NOT_FOUND_EXCEPTIONS: tuple[type[BaseException], ...] = (ESNotFoundError, OSNotFoundError)

METADATA_FILE_ID_KEY = "metadata.file_id"
METADATA_CHUNK_ID_KEY = "metadata.chunk_id"
METADATA_ORDER_KEY = "metadata.order"
CHUNK_IDENTITY_METADATA_KEYS = ("chunk_id", "file_id")
