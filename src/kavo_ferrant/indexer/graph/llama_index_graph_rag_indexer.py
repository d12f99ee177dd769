"""The graph RAG indexer over a LlamaIndex property graph store."""

from __future__ import annotations

import asyncio
import uuid
from typing import Any, Literal

from kavo_core.logging import LoggerManager
from kavo_datastore.graph_data_store.llama_index_graph_rag_data_store import LlamaIndexGraphRAGDataStore
from kavo_datastore.graph_data_store.llama_index_local_graph_rag_data_store import LlamaIndexLocalGraphRAGDataStore
from kavo_datastore.graph_data_store.llama_index_neo4j_graph_rag_data_store import LlamaIndexNeo4jGraphRAGDataStore
from llama_index.core.indices.property_graph import (
    DynamicLLMPathExtractor,
    ImplicitPathExtractor,
    PropertyGraphIndex,
    SchemaLLMPathExtractor,
)
from llama_index.core.llms import LLM
from llama_index.core.schema import MetadataMode, TextNode, TransformComponent
from llama_index.core.vector_stores.types import BasePydanticVectorStore

from kavo_ferrant.indexer.graph.graph_rag_indexer import BaseGraphRAGIndexer, guarded_result, not_implemented
from kavo_ferrant.indexer.graph.utils.schema_validator import validate_kg_schema
from kavo_ferrant.model.element import Element

__all__ = ["LlamaIndexGraphRAGIndexer"]

logger = LoggerManager().get_logger(__name__)

_NESTED_VALUE_TYPES = (list, dict, set)
# The stores that find a document's nodes by the "document_id" in their metadata.
_METADATA_STORES = (LlamaIndexNeo4jGraphRAGDataStore, LlamaIndexLocalGraphRAGDataStore)


class LlamaIndexGraphRAGIndexer(BaseGraphRAGIndexer):
    """Inserts a file's chunks as text nodes into a property graph index over the store.

    Each node runs through an implicit path extractor and one language-model path extractor:
    dynamic by default, schema-bound in strict mode. Indexing a file again adds its nodes beside
    the earlier ones: call ``delete_file_chunks`` first to replace them.
    """

    def __init__(
        self,
        graph_store: LlamaIndexGraphRAGDataStore,
        allowed_entity_types: list[str] | None = None,
        allowed_relation_types: list[str] | None = None,
        kg_validation_schema: dict[str, list[str]] | None = None,
        strict_mode: bool = False,
        kg_extractors: list[TransformComponent] | None = None,
        vector_store: BasePydanticVectorStore | None = None,
        max_triplets_per_chunk: int = 10,
        num_workers: int = 4,
        **kwargs: Any,
    ) -> None:
        if strict_mode and not allowed_entity_types and not kg_validation_schema:
            logger.warning(
                "strict_mode=True but no allowed_entity_types or kg_validation_schema provided. "
                "Falling back to non-strict mode."
            )
            strict_mode = False
        llm = graph_store.llm
        embed_model = graph_store.embed_model
        if kg_extractors is None:
            kg_extractors = self._build_kg_extractors(
                llm,
                allowed_entity_types,
                allowed_relation_types,
                kg_validation_schema,
                strict_mode,
                max_triplets_per_chunk,
                num_workers,
            )
        self._index = PropertyGraphIndex.from_existing(
            llm=llm,
            kg_extractors=kg_extractors,
            embed_model=embed_model,
            embed_kg_nodes=embed_model is not None,
            property_graph_store=graph_store,
            vector_store=vector_store,
            **kwargs,
        )
        self._graph_store = graph_store
        self._strict_mode = strict_mode

    def _build_kg_extractors(
        self,
        llama_index_llm: LLM | None,
        allowed_entity_types: list[str] | None,
        allowed_relation_types: list[str] | None,
        kg_validation_schema: dict[str, list[str]] | None,
        strict_mode: bool,
        max_triplets_per_chunk: int,
        num_workers: int,
    ) -> list[TransformComponent]:
        extractors: list[TransformComponent] = [ImplicitPathExtractor()]
        if strict_mode and (allowed_entity_types or kg_validation_schema):
            if kg_validation_schema is not None:
                validate_kg_schema(
                    kg_validation_schema=kg_validation_schema,
                    allowed_entity_types=allowed_entity_types,
                    allowed_relation_types=allowed_relation_types,
                )
            extractors.append(
                SchemaLLMPathExtractor(
                    llm=llama_index_llm,
                    possible_entities=_literal(allowed_entity_types),
                    possible_relations=_literal(allowed_relation_types),
                    kg_validation_schema=kg_validation_schema,
                    strict=True,
                    num_workers=num_workers,
                    max_triplets_per_chunk=max_triplets_per_chunk,
                )
            )
        else:
            extractors.append(
                DynamicLLMPathExtractor(
                    llm=llama_index_llm,
                    max_triplets_per_chunk=max_triplets_per_chunk,
                    num_workers=num_workers,
                    allowed_entity_types=allowed_entity_types,
                    allowed_relation_types=allowed_relation_types,
                )
            )
        return extractors

    def resolve_entities(self) -> None:
        """Do nothing: the extractors name the entities as they go."""

    def _create_text_nodes(
        self,
        elements: list[Element],
        include_metadata: bool = True,
        document_id: str | None = None,
        chunk_id: str | None = None,
        **kwargs: Any,
    ) -> list[TextNode]:
        if chunk_id and len(elements) > 1:
            # One id for several nodes would leave the graph with one of them.
            raise ValueError(
                f"chunk_id {chunk_id!r} names one node, but the call holds {len(elements)} elements; "
                "give chunk_id only when indexing a single element."
            )
        with_metadata = include_metadata and isinstance(self._graph_store, _METADATA_STORES)
        return [
            TextNode(
                id_=chunk_id or str(uuid.uuid4()),
                text=element.text,
                metadata=_node_metadata(element, document_id) if with_metadata else {},
                metadata_mode=MetadataMode.EMBED,
            )
            for element in elements
        ]

    def _insert_nodes(self, nodes: list[TextNode]) -> None:
        try:
            self._index.insert_nodes(nodes)
        except Exception as error:
            logger.error("Failed to insert nodes: %s", error)
            raise

    def index_file_chunks(self, elements: list[dict[str, Any]], file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Insert the chunks as nodes of document ``file_id``; keywords reach the node builder.

        ``include_metadata`` (true) attaches plain metadata on a Neo4j-backed store; ``chunk_id``
        sets the node id and is accepted only for a single element.
        """
        try:
            records = Element.from_list_dict(elements)
            self._insert_nodes(self._create_text_nodes(records, document_id=file_id, **kwargs))
            self.resolve_entities()
        except Exception as error:
            return {"success": False, "error_message": str(error), "total": 0}
        return {"success": True, "error_message": "", "total": len(elements)}

    def get_file_chunks(self, file_id: str, page: int = 0, size: int = 20, **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "get_file_chunks")

    def delete_file_chunks(self, file_id: str, **kwargs: Any) -> dict[str, Any]:
        """Delete the graph content indexed under the file id; keywords reach the store."""
        return guarded_result(
            lambda: _run_on_new_loop(self._graph_store.delete_by_document_id(document_id=file_id, **kwargs))
        )

    def index_chunks(self, elements: list[dict[str, Any]], **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "index_chunks")

    def index_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "index_chunk")

    def get_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any] | None:
        raise not_implemented(self, "get_chunk")

    def update_chunk(self, element: dict[str, Any], **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "update_chunk")

    def update_chunk_metadata(
        self, chunk_id: str, file_id: str, metadata: dict[str, Any], **kwargs: Any
    ) -> dict[str, Any]:
        raise not_implemented(self, "update_chunk_metadata")

    def delete_chunk(self, chunk_id: str, file_id: str, **kwargs: Any) -> dict[str, Any]:
        raise not_implemented(self, "delete_chunk")


def _literal(names: list[str] | None) -> Any:
    return Literal[tuple(names)] if names else None


def _node_metadata(element: Element, document_id: str | None) -> dict[str, Any]:
    plain = {
        key: value for key, value in element.metadata.model_dump().items() if not isinstance(value, _NESTED_VALUE_TYPES)
    }
    return {"structure": element.structure, "document_id": document_id or str(uuid.uuid4()), **plain}


def _run_on_new_loop(awaitable: Any) -> None:
    loop = asyncio.new_event_loop()
    try:
        loop.run_until_complete(awaitable)
    finally:
        loop.close()
