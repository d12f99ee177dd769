"""A document store on OpenSearch, through the official client."""

from __future__ import annotations

from typing import Any

from opensearchpy import OpenSearch

from kavo_datastore.data_store.search_engine import SearchEngineDataStore, SearchEngineVectorCapability

__all__ = ["OpenSearchDataStore", "OpenSearchVectorCapability"]

DEFAULT_REQUEST_TIMEOUT = 30.0


class OpenSearchVectorCapability(SearchEngineVectorCapability):
    """Vector capability of an OpenSearch store; its deletes may go on past version conflicts."""


class OpenSearchDataStore(SearchEngineDataStore):
    """Chunks in one OpenSearch index at ``url``; a user name and password log in."""

    vector_capability_class = OpenSearchVectorCapability

    def __init__(
        self,
        index_name: str,
        url: str,
        username: str | None = None,
        password: str | None = None,
        request_timeout: float = DEFAULT_REQUEST_TIMEOUT,
        refresh: bool = True,
    ) -> None:
        client = OpenSearch(
            hosts=[url],
            http_auth=(username, password or "") if username else None,
            timeout=request_timeout,
            max_retries=0,
            retry_on_timeout=False,
        )
        super().__init__(index_name, client, refresh)

    def vector_mapping(self, dimensions: int) -> dict[str, Any]:
        return {"type": "knn_vector", "dimension": dimensions}

    def index_settings(self, dimensions: int | None) -> dict[str, Any]:
        return {"index": {"knn": True}} if dimensions is not None else {}
