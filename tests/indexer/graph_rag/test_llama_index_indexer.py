"""The LlamaIndex indexer's choice of extractors, its strict-mode fallback and its node metadata."""

from __future__ import annotations

import logging
import typing
from pathlib import Path
from typing import Any

import pytest
from graph_rag_helpers import element
from kavo_datastore.graph_data_store.llama_index_local_graph_rag_data_store import LlamaIndexLocalGraphRAGDataStore
from kavo_inference.lm_invoker.deterministic_lm_invoker import DeterministicLMInvoker
from llama_index.core.indices.property_graph import DynamicLLMPathExtractor, ImplicitPathExtractor, SchemaLLMPathExtractor
from llama_index.core.indices.property_graph.transformations.schema_llm import (
    DEFAULT_ENTITIES,
    DEFAULT_RELATIONS,
    DEFAULT_VALIDATION_SCHEMA,
)

from kavo_ferrant.indexer.graph import LlamaIndexGraphRAGIndexer

FALLBACK = "strict_mode=True but no allowed_entity_types or kg_validation_schema provided. Falling back to non-strict mode."
ENTITIES = ["PERSON", "ORGANIZATION"]
RELATIONS = ["WORKS_AT"]
SCHEMA = {"PERSON": ["WORKS_AT"], "ORGANIZATION": []}
BROKEN_SCHEMA = {"PERSON": "WORKS_AT"}
DEFAULT = "library default"


@pytest.fixture
def store(tmp_path: Path) -> LlamaIndexLocalGraphRAGDataStore:
    return LlamaIndexLocalGraphRAGDataStore(tmp_path / "graph", lm_invoker=DeterministicLMInvoker("m", "m"))


def _schema_types(extractor: SchemaLLMPathExtractor) -> tuple[list[str], ...]:
    definitions = extractor.kg_schema_cls.model_json_schema()["$defs"]
    types = [definitions[name]["properties"]["type"] for name in ("Entity", "Relation")]
    return tuple(found.get("enum") or [found["const"]] for found in types)  # one type is a "const"


def _described(extractor: Any) -> dict[str, Any]:
    """What the language-model extractor was built with; the dynamic one keeps absent hints as []."""
    if isinstance(extractor, DynamicLLMPathExtractor):
        return {"kind": "dynamic", "entities": extractor.allowed_entity_types, "relations": extractor.allowed_relation_types}
    entities, relations = _schema_types(extractor)
    return {
        "kind": "schema",
        "entities": DEFAULT if entities == list(typing.get_args(DEFAULT_ENTITIES)) else entities,
        "relations": DEFAULT if relations == list(typing.get_args(DEFAULT_RELATIONS)) else relations,
        "schema": DEFAULT if extractor.kg_validation_schema == {"relationships": DEFAULT_VALIDATION_SCHEMA} else extractor.kg_validation_schema,
        "strict": extractor.strict,
    }


@pytest.mark.parametrize(
    ("settings", "strict", "warned", "extractor"),
    [
        pytest.param({}, False, False, {"kind": "dynamic", "entities": [], "relations": []}, id="default-dynamic"),
        pytest.param(
            {"allowed_entity_types": ENTITIES, "allowed_relation_types": RELATIONS, "kg_validation_schema": BROKEN_SCHEMA},
            False, False, {"kind": "dynamic", "entities": ENTITIES, "relations": RELATIONS}, id="not-strict-hints-schema-unchecked",
        ),
        pytest.param(
            {"strict_mode": True, "allowed_relation_types": RELATIONS},
            False, True, {"kind": "dynamic", "entities": [], "relations": RELATIONS}, id="strict-relations-only-falls-back",
        ),
        pytest.param(
            {"strict_mode": True, "allowed_entity_types": [], "kg_validation_schema": {}},
            False, True, {"kind": "dynamic", "entities": [], "relations": []}, id="strict-empty-lists-fall-back",
        ),
        pytest.param(
            {"strict_mode": True, "allowed_entity_types": ENTITIES},
            True, False, {"kind": "schema", "entities": ENTITIES, "relations": DEFAULT, "schema": DEFAULT, "strict": True},
            id="strict-entities-only",
        ),
        pytest.param(
            {"strict_mode": True, "kg_validation_schema": SCHEMA},
            True, False, {"kind": "schema", "entities": DEFAULT, "relations": DEFAULT, "schema": SCHEMA, "strict": True},
            id="strict-schema-only",
        ),
        pytest.param(
            {"strict_mode": True, "allowed_entity_types": ENTITIES, "allowed_relation_types": RELATIONS, "kg_validation_schema": SCHEMA},
            True, False, {"kind": "schema", "entities": ENTITIES, "relations": RELATIONS, "schema": SCHEMA, "strict": True},
            id="strict-everything",
        ),
    ],
)
def test_extractor_choice(
    store: Any, caplog: pytest.LogCaptureFixture, settings: dict[str, Any], strict: bool, warned: bool, extractor: dict[str, Any]
) -> None:
    with caplog.at_level(logging.WARNING):
        indexer = LlamaIndexGraphRAGIndexer(store, num_workers=2, max_triplets_per_chunk=3, **settings)

    chain = indexer._index._kg_extractors
    assert [type(item) for item in chain][0] is ImplicitPathExtractor and len(chain) == 2
    assert _described(chain[1]) == extractor
    assert (chain[1].num_workers, chain[1].max_triplets_per_chunk, chain[1].llm) == (2, 3, store.llm)
    assert indexer._strict_mode is strict
    assert [record.getMessage() for record in caplog.records] == ([FALLBACK] if warned else [])


@pytest.mark.parametrize(
    ("settings", "error", "message"),
    [
        pytest.param({"kg_validation_schema": BROKEN_SCHEMA}, TypeError, "Relationship values must be lists, got str for entity 'PERSON'", id="broken-schema"),
        pytest.param(
            {"kg_validation_schema": SCHEMA, "allowed_entity_types": ["PERSON"]},
            ValueError, r"entity types not in allowed_entity_types: \['ORGANIZATION'\]", id="schema-outside-allow-list",
        ),
        pytest.param({"kg_validation_schema": SCHEMA, "allowed_relation_types": []}, ValueError, r"relation types not in allowed_relation_types: \['WORKS_AT'\]", id="no-relations-allowed"),
    ],
)
def test_strict_mode_validates_the_schema(store: Any, settings: dict[str, Any], error: type[Exception], message: str) -> None:
    with pytest.raises(error, match=message):
        LlamaIndexGraphRAGIndexer(store, strict_mode=True, **settings)


def test_a_callers_chain_is_used_unchanged_and_the_fallback_still_applies(store: Any, caplog: pytest.LogCaptureFixture) -> None:
    chain = [ImplicitPathExtractor()]
    with caplog.at_level(logging.WARNING):
        indexer = LlamaIndexGraphRAGIndexer(store, strict_mode=True, kg_validation_schema={}, kg_extractors=chain)
    assert indexer._index._kg_extractors is chain
    assert indexer._strict_mode is False
    assert [record.getMessage() for record in caplog.records] == [FALLBACK]

    unchecked = LlamaIndexGraphRAGIndexer(store, strict_mode=True, kg_validation_schema=BROKEN_SCHEMA, kg_extractors=chain)
    assert unchecked._strict_mode is True


@pytest.mark.parametrize(("with_embedder", "embedded"), [(False, False), (True, True)])
def test_knowledge_graph_nodes_are_embedded_only_with_an_embedding_model(
    tmp_path: Path, em_invoker: Any, with_embedder: bool, embedded: bool
) -> None:
    store = LlamaIndexLocalGraphRAGDataStore(tmp_path, em_invoker=em_invoker if with_embedder else None)
    indexer = LlamaIndexGraphRAGIndexer(store, kg_extractors=[ImplicitPathExtractor()])
    assert indexer._index._embed_kg_nodes is embedded


def test_a_failed_insertion_logs_and_reports(store: Any, caplog: pytest.LogCaptureFixture) -> None:
    class Refusing(ImplicitPathExtractor):
        def __call__(self, nodes: Any, **kwargs: Any) -> Any:
            raise RuntimeError("graph is read-only")

    indexer = LlamaIndexGraphRAGIndexer(store, kg_extractors=[Refusing()])
    with caplog.at_level(logging.ERROR):
        result = indexer.index_file_chunks([element("Pasal 1", "c1", "f")], "f")
    assert result == {"success": False, "error_message": "graph is read-only", "total": 0}
    assert [record.getMessage() for record in caplog.records] == ["Failed to insert nodes: graph is read-only"]
