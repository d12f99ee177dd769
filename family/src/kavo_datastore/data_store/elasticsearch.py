"""A document store on Elasticsearch, through the official client."""

from __future__ import annotations

from typing import Any

from elasticsearch import Elasticsearch

from kavo_datastore.data_store.search_engine import SearchEngineDataStore, SearchEngineVectorCapability

__all__ = ["ElasticsearchDataStore", "ElasticsearchVectorCapability"]

DEFAULT_REQUEST_TIMEOUT = 30.0


class ElasticsearchVectorCapability(SearchEngineVectorCapability):
    """Vector capability of an Elasticsearch store; its deletes may go on past version conflicts."""


class ElasticsearchDataStore(SearchEngineDataStore):
    """Chunks in one Elasticsearch index at ``url``; an API key or a user name and password log in."""

    vector_capability_class = ElasticsearchVectorCapability

    def __init__(
        self,
        index_name: str,
        url: str,
        api_key: str | None = None,
        username: str | None = None,
        password: str | None = None,
        request_timeout: float = DEFAULT_REQUEST_TIMEOUT,
        refresh: bool = True,
    ) -> None:
        client = Elasticsearch(
            url,
            api_key=api_key,
            basic_auth=(username, password or "") if username else None,
            request_timeout=request_timeout,
            max_retries=0,
            retry_on_timeout=False,
        )
        super().__init__(index_name, client, refresh)

    def vector_mapping(self, dimensions: int) -> dict[str, Any]:
        return {"type": "dense_vector", "dims": dimensions, "index": True, "similarity": "cosine"}
