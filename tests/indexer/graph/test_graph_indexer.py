"""Construction, preparation and the paths that need no database."""

from __future__ import annotations

import json
from typing import Any

import pytest
from kavo_datastore.core.capabilities.graph_capability import BaseGraphCapability
from regulation_graph import FILE_A, chunk, node, regulation_a

from kavo_ferrant.indexer.graph import GraphIndexer


class OtherStore(BaseGraphCapability):
    """A graph store that is not Neo4j and must never be called."""

    async def query(self, query: str, params: dict[str, Any] | None = None) -> list[dict[str, Any]]:
        raise AssertionError("called")

    async def retrieve(self, query: str, params: dict[str, Any] | None = None, max_results: int | None = None) -> list[dict[str, Any]]:
        raise AssertionError("called")

    async def upsert_node(self, node: Any) -> Any:
        raise AssertionError("called")

    async def upsert_relationship(self, edge: Any) -> Any:
        raise AssertionError("called")


@pytest.fixture
def indexer() -> GraphIndexer:
    return GraphIndexer(OtherStore(), "regs")


@pytest.mark.parametrize("name", [None, "", "   \t"], ids=["none", "empty", "blank"])
def test_index_name_must_not_be_blank(name):
    with pytest.raises(ValueError, match="`index_name` must be a non-empty, non-whitespace string"):
        GraphIndexer(OtherStore(), name)


@pytest.mark.parametrize(
    ("use_namespaced_id", "requires", "expected"),
    [(True, None, None), (False, None, False), (False, True, True), (True, False, False)],
)
def test_construction_resolves_nothing(use_namespaced_id, requires, expected):
    indexer = GraphIndexer(OtherStore(), " regs ", use_namespaced_id, requires)
    assert indexer.index_name == " regs "
    assert indexer._requires_id_namespacing is expected
    assert (indexer._chunk_writer, indexer._chunk_deleter, indexer._chunk_reader) == (None, None, None)


@pytest.mark.parametrize(
    ("metadata", "message"),
    [
        (None, "Missing required metadata field: 'chunk_id'"),
        ({"file_id": "", "nodes": [], "edges": []}, "Missing required metadata field: 'chunk_id'"),
        ({"chunk_id": "c1", "nodes": [], "edges": []}, "Missing required metadata field: 'file_id'"),
        (
            {"chunk_id": "c1", "file_id": "f", "nodes": []},
            "Chunk is missing 'nodes' or 'edges' metadata. Ensure IDRegulationGraphDataGenerator ran before indexing. chunk_id=c1",
        ),
    ],
    ids=["no-metadata", "no-chunk-id", "no-file-id", "no-edges"],
)
def test_validation(indexer, metadata, message):
    element = {"text": "t"} if metadata is None else {"text": "t", "metadata": metadata}
    with pytest.raises(ValueError) as raised:
        indexer._validate_and_parse(element)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    ("extra", "expected_order"),
    [({"chunk_index": 0, "order": 5}, 0), ({"chunk_index": None, "order": 5}, 5), ({}, None)],
    ids=["chunk-index-wins", "order", "none"],
)
def test_payload_and_order_on_the_chunk_node(indexer, extra, expected_order):
    element = chunk("c1", FILE_A, nodes=[node("a1", "Article", "c1", FILE_A)], edges=[], mentions={"a1": "Article"}, order=0, text="Pasal 1 — ayat")
    del element["structure"]
    del element["metadata"]["order"]
    element["metadata"].update(extra)

    meta = indexer._validate_and_parse(element)
    properties = meta["nodes"][-1]["properties"]
    payload = properties["element_json"]

    assert "—" in payload and payload.startswith('{"text": "Pasal 1 — ayat", "structure": "uncategorized", "metadata": {')
    assert json.loads(payload)["metadata"]["nodes"][-1]["properties"] == {"id": "c1", "chunk_id": "c1", "file_id": FILE_A}
    assert properties.get("order") == expected_order
    indexer._validate_and_parse(element)
    assert properties["element_json"] == payload


def test_an_earlier_order_stays_when_the_chunk_names_none(indexer):
    element = chunk("c1", FILE_A, nodes=[], edges=[], mentions={}, order=0)
    del element["metadata"]["order"]
    element["metadata"]["nodes"][-1]["properties"]["order"] = 4
    assert indexer._validate_and_parse(element)["nodes"][-1]["properties"]["order"] == 4


@pytest.mark.parametrize(
    ("field", "value"),
    [("node", 5), ("node", "Legal\\Term"), ("edge", ""), ("edge", None), ("edge", "CITES\\u0060"), ("target_type", "Article\\`)")],
)
def test_unsafe_types_are_refused_with_the_value_and_the_chunk_id(indexer, field, value):
    element = regulation_a()[1]
    if field == "node":
        element["metadata"]["nodes"][0]["type"] = value
    elif field == "edge":
        element["metadata"]["edges"][0]["type"] = value
    else:
        element["metadata"]["edges"][0]["target_type"] = value
    with pytest.raises(ValueError, match=r"chunk_id='uu1-pasal-2'") as raised:
        indexer._validate_and_parse(element)
    assert repr(value) in str(raised.value)


@pytest.mark.parametrize("value", ["Custom_Type_2", "Legal-Term", "a b", "Ärzte", "x`y", "Article)"])
def test_names_that_quoting_makes_safe_pass(indexer, value):
    element = regulation_a()[1]
    element["metadata"]["nodes"][0]["type"] = value
    element["metadata"]["edges"][0]["target_type"] = value
    element["metadata"]["edges"][1]["type"] = value
    element["metadata"]["nodes"].append({"id": "n", "type": "", "properties": {}})
    element["metadata"]["edges"].append({"type": "SEE_ALSO", "source": "a", "target": "b", "source_type": None})
    indexer._validate_and_parse(element)


def test_stamping_namespaces_ids_and_sets_the_index_name_on_copies():
    indexer = GraphIndexer(OtherStore(), "regs")
    meta = indexer._validate_and_parse(regulation_a()[1])
    nodes, edges = indexer._stamp_subgraph([meta])
    assert indexer._chunk_writer.requires_id_namespacing is False
    assert [n.id for n in nodes][:1] == ["uu-1-2024/pasal-2"]
    assert all(item.metadata["index_name"] == "regs" for item in [*nodes, *edges])
    untyped = next(e for e in edges if e.type == "IMPLEMENTS")
    assert (untyped.source_type, untyped.target_type) == (None, None)
    assert "index_name" not in meta["nodes"][0]["properties"]


def test_file_id_mismatch_names_at_most_ten_chunks(indexer):
    chunks = [chunk(f"c{i}", "other.pdf", nodes=[], edges=[], mentions={}, order=i) for i in range(12)]
    result = indexer.index_file_chunks(chunks, FILE_A)
    shown = [f"c{i}" for i in range(10)]
    assert result["error_message"] == f"All chunks must have file_id='{FILE_A}'; mismatched chunk_ids: {shown!r} (+2 more)"


DELETION_MSG = "GraphIndexer only supports Neo4jGraphCapability for chunk deletion; got OtherStore."
RETRIEVAL_MSG = "GraphIndexer only supports Neo4jGraphCapability for chunk retrieval; got OtherStore."


def test_other_stores_fail_every_path_without_writing(indexer):
    chunks = regulation_a()
    assert indexer.index_file_chunks(chunks, FILE_A)["error_message"] == DELETION_MSG
    assert indexer.index_chunks(chunks)["error_message"] == DELETION_MSG
    assert indexer.index_chunk(chunks[0])["error_message"] == DELETION_MSG
    assert indexer.update_chunk(chunks[0])["error_message"] == DELETION_MSG
    assert indexer.delete_chunk("c1")["error_message"] == DELETION_MSG
    assert indexer.delete_file_chunks(FILE_A) == {
        "success": False, "error_message": DELETION_MSG, "file_id": FILE_A, "nodes_deleted": 0, "edges_deleted": 0, "chunks_deleted": 0
    }
    assert indexer.update_chunk_metadata("c1", FILE_A, {"source": "x"})["error_message"] == RETRIEVAL_MSG
    with pytest.raises(TypeError, match=RETRIEVAL_MSG):
        indexer.get_chunk("c1", FILE_A)
    with pytest.raises(TypeError, match=RETRIEVAL_MSG):
        indexer.update_chunk_metadata("c1", FILE_A, {"nodes": [], "edges": []})
    assert (indexer._chunk_deleter, indexer._chunk_reader) == (None, None)


def test_index_chunk_without_metadata(indexer):
    assert indexer.index_chunk({"text": "t"}) == {
        "success": False, "error_message": "Missing required metadata field: 'chunk_id'", "chunk_id": "",
        "nodes_written": 0, "edges_written": 0, "edges_skipped": 0,
    }
