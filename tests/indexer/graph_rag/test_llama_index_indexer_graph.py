"""The LlamaIndex indexer end to end: the scripted model extracts, the stores keep the graph."""

from __future__ import annotations

import importlib.util
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest
from graph_rag_helpers import element
from kavo_datastore.graph_data_store.llama_index_local_graph_rag_data_store import LlamaIndexLocalGraphRAGDataStore
from kavo_datastore.graph_data_store.llama_index_neo4j_graph_rag_data_store import LlamaIndexNeo4jGraphRAGDataStore
from llama_index.core.graph_stores.types import ChunkNode

from kavo_ferrant.indexer.graph import LlamaIndexGraphRAGIndexer


def _regulation_chunks() -> Any:
    """The regulation graph tests' chunks, loaded by path so that no other test folder joins the path."""
    path = Path(__file__).resolve().parents[1] / "graph" / "regulation_graph.py"
    spec = importlib.util.spec_from_file_location("regulation_graph_chunks", path)
    module = importlib.util.module_from_spec(spec)  # type: ignore[arg-type]
    spec.loader.exec_module(module)  # type: ignore[union-attr]
    return module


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

    assert indexer.delete_file_chunks(file_b) == {"success": True, "error_message": ""}  # a second call, a new loop
    assert _chunks(store, file_b) == []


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


def test_chunk_nodes_live_beside_the_regulation_graphs(neo4j_connection: dict[str, str], neo4j_session: Any, em_invoker: Any, index_name: str) -> None:
    from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability
    from llama_index.core.indices.property_graph import ImplicitPathExtractor
    regulation_graph = _regulation_chunks()
    FILE_A, regulation_a = regulation_graph.FILE_A, regulation_graph.regulation_a  # noqa: N806

    from kavo_ferrant.indexer.graph import GraphIndexer

    capability = Neo4jGraphCapability(neo4j_connection["uri"], neo4j_connection["user"], neo4j_connection["password"])
    store = LlamaIndexNeo4jGraphRAGDataStore(**neo4j_connection, em_invoker=em_invoker)
    try:
        regulation = GraphIndexer(capability, index_name)
        llama = LlamaIndexGraphRAGIndexer(store, kg_extractors=[ImplicitPathExtractor()])
        # The same chunks of the same file go to both graphs.
        chunks = regulation_a()
        for chunk in chunks:
            chunk["metadata"].update(source_type="pdf", loaded_datetime="2026-01-05T10:00:00")
        texts = sorted(chunk["text"] for chunk in chunks)

        def regulation_texts() -> list[str]:
            return sorted(chunk["text"] for chunk in regulation.get_file_chunks(FILE_A)["chunks"])

        def llama_texts() -> list[str]:
            return sorted(chunk.text for chunk in _chunks(store, FILE_A))

        indexed = regulation.index_file_chunks(chunks, FILE_A)
        assert indexed["success"] is True, indexed
        inserted = llama.index_file_chunks(chunks, FILE_A)
        assert inserted["success"] is True, inserted
        labelled = neo4j_session.run("MATCH (c:Chunk) WHERE c.index_name = $index OR c.document_id = $file RETURN count(c) AS n",
                                     index=index_name, file=FILE_A).single()["n"]
        assert labelled == 4
        assert regulation_texts() == texts and llama_texts() == texts

        assert llama.delete_file_chunks(FILE_A)["success"] is True
        assert (regulation_texts(), llama_texts()) == (texts, [])

        assert llama.index_file_chunks(chunks, FILE_A)["success"] is True
        assert regulation.delete_file_chunks(FILE_A)["success"] is True
        assert (regulation_texts(), llama_texts()) == ([], texts)
    finally:
        store.close()
        capability.close()


PLAIN = {"source": "f.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-05T10:00:00", "file_id": "f", "chunk_id": "c1", "page": 3}


@pytest.mark.parametrize(
    ("extra", "keywords", "file_id", "expected"),
    [
        pytest.param({"coordinates": [1, 2], "media": [{"k": 1}], "tags": {"a"}}, {}, "doc-1",
                     {"structure": "paragraph", "document_id": "doc-1", **PLAIN}, id="nested-values-dropped"),
        pytest.param({"document_id": "own-doc"}, {}, "doc-1", {"structure": "paragraph", "document_id": "own-doc", **PLAIN},
                     id="element-document-id-wins"),
        pytest.param({}, {"include_metadata": False}, "doc-1", {}, id="without-metadata"),
    ],
)
def test_node_metadata_on_neo4j(
    neo4j_connection: dict[str, str], em_invoker: Any, index_name: str, extra: dict[str, Any], keywords: dict[str, Any],
    file_id: str, expected: dict[str, Any],
) -> None:
    from llama_index.core.indices.property_graph import ImplicitPathExtractor

    store = LlamaIndexNeo4jGraphRAGDataStore(**neo4j_connection, em_invoker=em_invoker)
    try:
        indexer = LlamaIndexGraphRAGIndexer(store, kg_extractors=[ImplicitPathExtractor()])
        node_id = f"{index_name}-node"
        result = indexer.index_file_chunks([element("Pasal 1", "c1", "f", page=3, **extra)], file_id, chunk_id=node_id, **keywords)
        assert result["success"] is True, result
        (stored,) = store.get(ids=[node_id])
        metadata_keys = {*PLAIN, *extra, "structure", "document_id"}
        assert {key: value for key, value in stored.properties.items() if key in metadata_keys} == expected
        if not expected:  # no document id is kept, so no file deletion reaches the node
            assert indexer.delete_file_chunks("None")["success"] is True
            assert len(store.get(ids=[node_id])) == 1
        store.delete(ids=[node_id])
    finally:
        store.close()


def test_without_a_file_id_each_node_gets_its_own_document_id(tmp_path: Path, em_invoker: Any) -> None:
    from llama_index.core.indices.property_graph import ImplicitPathExtractor

    store = LlamaIndexLocalGraphRAGDataStore(tmp_path / "graph", em_invoker=em_invoker)
    indexer = LlamaIndexGraphRAGIndexer(store, kg_extractors=[ImplicitPathExtractor()])
    assert indexer.index_file_chunks([element("Pasal 1", "c1"), element("Pasal 2", "c2")], "")["success"] is True
    document_ids = [node.properties["document_id"] for node in store.graph.nodes.values() if isinstance(node, ChunkNode)]
    assert len(set(document_ids)) == 2 and all(len(value) == 36 for value in document_ids)
