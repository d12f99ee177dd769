"""Document stores and their capabilities."""

from __future__ import annotations

from kavo_datastore.data_store.base import BaseDataStore, BaseFulltextCapability, BaseVectorCapability
from kavo_datastore.data_store.chroma import ChromaDataStore
from kavo_datastore.data_store.elasticsearch import ElasticsearchDataStore, ElasticsearchVectorCapability
from kavo_datastore.data_store.opensearch import OpenSearchDataStore, OpenSearchVectorCapability

__all__ = [
    "BaseDataStore",
    "BaseFulltextCapability",
    "BaseVectorCapability",
    "ChromaDataStore",
    "ElasticsearchDataStore",
    "ElasticsearchVectorCapability",
    "OpenSearchDataStore",
    "OpenSearchVectorCapability",
]
