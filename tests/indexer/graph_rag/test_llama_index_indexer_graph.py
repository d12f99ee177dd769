"""The LlamaIndex indexer end to end: the scripted model extracts, the stores keep the graph."""

from __future__ import annotations

import json
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest
from graph_rag_helpers import element
from kavo_datastore.graph_data_store.llama_index_local_graph_rag_data_store import LlamaIndexLocalGraphRAGDataStore
from kavo_datastore.graph_data_store.llama_index_neo4j_graph_rag_data_store import LlamaIndexNeo4jGraphRAGDataStore
from llama_index.core.graph_stores.types import ChunkNode

from kavo_ferrant.indexer.graph import LlamaIndexGraphRAGIndexer


def _script(lm: Any, person: str, office: str) -> None:
    lm.add_rule(
        contains="INITIAL ONTOLOGY",
        json=[{"head": person, "head_type": "PERSON", "relation": "WORKS_AT", "tail": office, "tail_type": "ORGANIZATION"}],
    )
    lm.add_rule(
        contains="KGSchema",
        json={
            "triplets": [
                {
                    "subject": {"name": person, "type": "PERSON"},
                    "relation": {"type": "WORKS_AT"},
                    "object": {"name": office, "type": "ORGANIZATION"},
                }
            ]
        },
    )


def _chunks(store: Any, document_id: str) -> list[ChunkNode]:
    return [node for node in store.get(properties={"document_id": document_id}) if isinstance(node, ChunkNode)]


@pytest.fixture(params=["local", "neo4j"])
def store(request: pytest.FixtureRequest, tmp_path: Path, lm_invoker: Any, em_invoker: Any) -> Iterator[Any]:
    if request.param == "local":
        yield LlamaIndexLocalGraphRAGDataStore(tmp_path / "graph", lm_invoker=lm_invoker, em_invoker=em_invoker)
        return
    connection = request.getfixturevalue("neo4j_connection")
    store = LlamaIndexNeo4jGraphRAGDataStore(**connection, lm_invoker=lm_invoker, em_invoker=em_invoker)
    yield store
    store.close()


@pytest.mark.parametrize(
    "mode",
    [
        pytest.param({}, id="dynamic"),
        pytest.param(
            {"strict_mode": True, "allowed_entity_types": ["PERSON", "ORGANIZATION"], "allowed_relation_types": ["WORKS_AT"],
             "kg_validation_schema": {"PERSON": ["WORKS_AT"], "ORGANIZATION": []}},
            id="strict",
        ),
    ],
)
def test_extracts_then_deletes_by_file(store: Any, lm: Any, index_name: str, mode: dict[str, Any]) -> None:
    person, office = f"Sari {index_name}", f"Dinas {index_name}"
    _script(lm, person, office)
    indexer = LlamaIndexGraphRAGIndexer(store, num_workers=1, **mode)
    file_a, file_b = f"{index_name}-a", f"{index_name}-b"

    first = indexer.index_file_chunks(
        [element(f"{person} works at {office}.", "c1", file_a), element(f"{person} leads a team.", "c2", file_a)], file_a
    )
    second = indexer.index_file_chunks([element(f"{person} visits {office}.", "c3", file_b)], file_b)

    assert first == {"success": True, "error_message": "", "total": 2}
    assert second["success"] is True
    assert indexer._strict_mode is bool(mode)
    assert len(_chunks(store, file_a)) == 2
    assert len(store.get(ids=[person, office])) == 2
    assert any(relation.label == "WORKS_AT" for _, relation, _ in store.get_triplets(entity_names=[person]))

    assert indexer.delete_file_chunks(file_a) == {"success": True, "error_message": ""}
    assert _chunks(store, file_a) == []
    assert [chunk.text for chunk in _chunks(store, file_b)] == [f"{person} visits {office}."]
    assert len(store.get(ids=[person, office])) == 2  # still mentioned by file b


@pytest.mark.parametrize("count", [1, 2])
def test_chunk_id_keyword_names_a_single_node(tmp_path: Path, em_invoker: Any, count: int) -> None:
    from llama_index.core.indices.property_graph import ImplicitPathExtractor

    store = LlamaIndexLocalGraphRAGDataStore(tmp_path / "graph", em_invoker=em_invoker)
    indexer = LlamaIndexGraphRAGIndexer(store, kg_extractors=[ImplicitPathExtractor()])
    elements = [element(f"Pasal {n}", f"c{n}", "f") for n in range(count)]

    result = indexer.index_file_chunks(elements, "f", chunk_id="fixed")

    chunks = _chunks(store, "f")
    if count == 1:
        assert result == {"success": True, "error_message": "", "total": 1}
        assert [chunk.id for chunk in chunks] == ["fixed"]
    else:
        assert result["success"] is False and result["total"] == 0
        assert "2 elements" in result["error_message"]
        assert chunks == []
