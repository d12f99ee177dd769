"""The indexer's road on the real database, over a small regulation in the generator's shape."""

from __future__ import annotations

import copy
import logging

import pytest
from conftest import RecordingCapability, run
from regulation_graph import FILE_A, FILE_B, chunk, node, regulation_a, regulation_b, stored_ids, stored_relations

from kavo_ferrant.indexer.graph import GraphIndexer

IDX = "regs"
OTHER = "regs-staging"


def ns(raw: str, index_name: str = IDX) -> str:
    return f"{index_name}:{raw}"


@pytest.fixture
def indexer(graph) -> GraphIndexer:
    return GraphIndexer(graph, IDX)


@pytest.fixture
def indexed(indexer) -> GraphIndexer:
    """Both files in the main index, file A also in a second index."""
    assert indexer.index_file_chunks(regulation_a(), FILE_A)["success"]
    assert indexer.index_file_chunks(regulation_b(), FILE_B)["success"]
    assert GraphIndexer(indexer.graph_capability, OTHER).index_file_chunks(regulation_a(), FILE_A)["success"]
    return indexer


def test_index_file_chunks_writes_the_namespaced_graph(indexer, graph, caplog):
    result = indexer.index_file_chunks(regulation_a(), FILE_A)

    assert result == {"success": True, "error_message": "", "total": 2, "nodes_written": 8, "edges_written": 17, "edges_skipped": 0}
    assert stored_ids(graph, IDX) == {
        ns(i) for i in ("uu-1-2024", "uu-1-2024/pasal-1", "uu-1-2024/pasal-1/ayat-1", "concept:data-pribadi",
                        "uu-1-2024/pasal-2", "uu-1-2024/pasal-2/ayat-1", "uu1-pasal-1", "uu1-pasal-2")
    }
    assert (ns("uu-1-2024/pasal-2"), "IMPLEMENTS", ns("uu-1-2024")) in stored_relations(graph, IDX)
    chunk_rows = run(graph, "MATCH (c:Chunk {id: $id}) RETURN c.chunk_id AS chunk_id, c.order AS order", id=ns("uu1-pasal-2"))
    assert chunk_rows == [{"chunk_id": "uu1-pasal-2", "order": 1}]
    assert "Skipped" not in caplog.text


def test_reads_return_the_chunk_as_given_with_raw_ids(indexed):
    given = regulation_a()[1]
    stored = indexed.get_chunk("uu1-pasal-2", FILE_A)
    assert (stored["text"], stored["structure"]) == (given["text"], "article")
    assert stored["metadata"]["nodes"][-1]["properties"] == {"id": "uu1-pasal-2", "chunk_id": "uu1-pasal-2", "file_id": FILE_A}
    assert {key: value for key, value in stored["metadata"].items() if key not in ("nodes", "edges")} == {
        "chunk_id": "uu1-pasal-2", "file_id": FILE_A, "order": 1, "source": FILE_A
    }
    assert stored["metadata"]["edges"] == given["metadata"]["edges"]


def test_pages_follow_the_order_and_count_only_chunks_with_payload(indexer, graph):
    chunks = [
        chunk(f"c{i}", FILE_A, nodes=[node(f"n{i}", "Article", f"c{i}", FILE_A)], edges=[], mentions={f"n{i}": "Article"}, order=24 - i)
        for i in range(25)
    ]
    assert indexer.index_file_chunks(chunks, FILE_A)["success"]
    run(graph, "CREATE (:Chunk {id: 'legacy', file_id: $file, index_name: $idx, order: -1})", file=FILE_A, idx=IDX)

    pages = [indexer.get_file_chunks(FILE_A, page, 10) for page in range(4)]
    assert [[c["metadata"]["chunk_id"] for c in p["chunks"]] for p in pages] == [
        [f"c{i}" for i in range(24, 14, -1)], [f"c{i}" for i in range(14, 4, -1)], [f"c{i}" for i in range(4, -1, -1)], []
    ]
    assert [p["pagination"] for p in (pages[0], pages[3])] == [
        {"page": 0, "size": 10, "total_chunks": 25, "total_pages": 3, "has_next": True, "has_previous": False},
        {"page": 3, "size": 10, "total_chunks": 25, "total_pages": 3, "has_next": False, "has_previous": True},
    ]
    assert len(indexer.get_file_chunks(FILE_A)["chunks"]) == 20


@pytest.mark.parametrize(
    ("size", "page", "message"),
    [(0, -1, "size must be greater than 0"), (5, -1, "page must be greater than or equal to 0")],
)
def test_bad_page_arguments_raise_before_reading(indexer, size, page, message):
    with pytest.raises(ValueError, match=message):
        indexer.get_file_chunks(FILE_A, page, size)
    assert indexer._chunk_reader is None


def test_deleting_a_chunk_keeps_content_that_another_chunk_mentions(indexed, graph):
    result = indexed.delete_chunk("uu1-pasal-2")

    assert result == {"success": True, "error_message": "", "chunk_id": "uu1-pasal-2", "nodes_deleted": 2, "edges_deleted": 0, "chunks_deleted": 1}
    remaining = stored_ids(graph, IDX)
    assert ns("uu-1-2024/pasal-2") not in remaining and ns("uu1-pasal-2") not in remaining
    assert {ns("uu-1-2024"), ns("uu-1-2024/pasal-1"), ns("concept:data-pribadi")} <= remaining
    assert stored_ids(graph, OTHER) == {ns(i, OTHER) for i in _all_file_a_ids()}


def test_deleting_a_file_keeps_what_another_file_mentions(indexed, graph):
    result = indexed.delete_file_chunks(FILE_A)

    assert result == {"success": True, "error_message": "", "file_id": FILE_A, "nodes_deleted": 4, "edges_deleted": 0, "chunks_deleted": 2}
    assert stored_ids(graph, IDX) == {
        ns(i) for i in ("pp-2-2024", "pp-2-2024/pasal-1", "pp2-pasal-1", "uu-1-2024/pasal-1", "concept:data-pribadi")
    }
    assert (ns("pp-2-2024/pasal-1"), "CITES", ns("uu-1-2024/pasal-1")) in stored_relations(graph, IDX)
    assert len(stored_ids(graph, OTHER)) == 8


def test_deleting_a_list_removes_content_shared_only_within_it(indexed, graph):
    deleter = indexed._get_chunk_deleter()
    counts = deleter.delete_chunks_subgraph(["uu1-pasal-1", "uu1-pasal-2", "pp2-pasal-1"], IDX)
    assert counts == (8, 0, 3)
    assert stored_ids(graph, IDX) == set()
    assert deleter.delete_chunks_subgraph([], IDX) == (0, 0, 0)


def test_one_chunk_under_both_ids_is_one_chunk_when_deleted(indexer, graph):
    """A chunk written before and after ids were namespaced leaves no orphaned content."""
    raw = GraphIndexer(graph, IDX, use_namespaced_id=False)
    only = chunk("c1", FILE_A, nodes=[node("only-c1", "Concept", "c1", FILE_A)], edges=[], mentions={"only-c1": "Concept"}, order=0)
    assert indexer.index_chunks([copy.deepcopy(only)])["success"]
    assert raw.index_chunk(copy.deepcopy(only))["success"]
    assert stored_ids(graph, IDX) == {"c1", "only-c1", ns("c1"), ns("only-c1")}
    run(graph, "MATCH (c:Chunk {id: 'c1'}), (e {id: $e}) CREATE (c)-[:MENTIONS]->(e)", e=ns("only-c1"))
    run(graph, "MATCH (c:Chunk {id: $c}), (e {id: 'only-c1'}) CREATE (c)-[:MENTIONS]->(e)", c=ns("c1"))

    result = indexer.delete_chunk("c1")

    assert (result["nodes_deleted"], result["chunks_deleted"]) == (2, 2)
    assert stored_ids(graph, IDX) == set()


def test_reindexing_a_file_drops_what_the_new_batch_no_longer_produces(indexed, graph):
    first, second = regulation_a(text_a2="Pasal 2 diubah")
    second["metadata"]["nodes"] = [n for n in second["metadata"]["nodes"] if n["id"] != "uu-1-2024/pasal-2/ayat-1"]
    second["metadata"]["edges"] = [
        e for e in second["metadata"]["edges"] if "uu-1-2024/pasal-2/ayat-1" not in (e["source"], e["target"])
    ]
    result = indexed.index_file_chunks([first, second], FILE_A)

    assert result["success"] and result["edges_skipped"] == 0
    assert ns("uu-1-2024/pasal-2/ayat-1") not in stored_ids(graph, IDX)
    assert not any(r == "CITES" and a.startswith(ns("uu-1-2024")) for a, r, _ in stored_relations(graph, IDX))
    assert indexed.get_chunk("uu1-pasal-2", FILE_A)["text"] == "Pasal 2 diubah"
    assert indexed.get_file_chunks(FILE_B)["pagination"]["total_chunks"] == 1


def test_a_file_with_chunks_of_another_file_deletes_nothing(indexed, graph):
    before = stored_ids(graph, IDX)
    chunks = regulation_a() + regulation_b()
    result = indexed.index_file_chunks(chunks, FILE_A)
    assert result["error_message"] == f"All chunks must have file_id='{FILE_A}'; mismatched chunk_ids: ['pp2-pasal-1']"
    assert (result["success"], result["total"]) == (False, 0)
    assert stored_ids(graph, IDX) == before


INJECTION = "X\\u0060) WITH n MATCH (m) DETACH DELETE m //"


@pytest.mark.parametrize("where", ["node type", "edge type", "target_type"])
def test_an_unsafe_graph_type_fails_the_call_and_deletes_nothing(indexed, graph, where):
    before = (stored_ids(graph, IDX), stored_ids(graph, OTHER))
    chunks = regulation_a()
    meta = chunks[1]["metadata"]
    if where == "node type":
        meta["nodes"][0]["type"] = INJECTION
    elif where == "edge type":
        meta["edges"][0]["type"] = INJECTION
    else:
        meta["edges"][0]["target_type"] = INJECTION

    for result in (indexed.index_file_chunks(chunks, FILE_A), indexed.index_chunk(chunks[1]), indexed.update_chunk(chunks[1])):
        assert result["success"] is False
        assert f"{where} {INJECTION!r} in chunk_id='uu1-pasal-2'" in result["error_message"]
    assert (stored_ids(graph, IDX), stored_ids(graph, OTHER)) == before


def test_a_malformed_node_fails_before_the_old_subgraph_is_deleted(indexed, graph):
    before = stored_ids(graph, IDX)
    chunks = regulation_a()
    del chunks[1]["metadata"]["nodes"][0]["id"]
    assert indexed.index_chunks(chunks)["success"] is False
    assert indexed.index_file_chunks(chunks, FILE_A)["success"] is False
    assert stored_ids(graph, IDX) == before


def test_index_chunk_logs_sibling_endpoints_at_info(indexer, graph, caplog):
    second = regulation_a()[1]
    with caplog.at_level(logging.INFO):
        result = indexer.index_chunk(second)
    assert (result["chunk_id"], result["edges_skipped"]) == ("uu1-pasal-2", 7)
    summary = [r for r in caplog.records if r.getMessage().startswith("Skipped 7 of")]
    assert [r.levelno for r in summary] == [logging.INFO]


def test_update_chunk_replaces_an_existing_chunk_and_refuses_a_missing_one(indexed, graph):
    updated = regulation_a(text_a2="Pasal 2 baru")[1]
    result = indexed.update_chunk(updated)
    assert (result["success"], result["chunk_id"], result["nodes_written"]) == (True, "uu1-pasal-2", 3)
    assert indexed.get_chunk("uu1-pasal-2", FILE_A)["text"] == "Pasal 2 baru"

    missing = chunk("nope", FILE_A, nodes=[], edges=[], mentions={}, order=9)
    result = indexed.update_chunk(missing)
    assert result == {
        "success": False,
        "error_message": f"Chunk not found for chunk_id 'nope' and file_id '{FILE_A}'",
        "chunk_id": "nope",
        "nodes_written": 0,
        "edges_written": 0,
        "edges_skipped": 0,
    }
    assert ns("nope") not in stored_ids(graph, IDX)


def test_metadata_patch_merges_into_the_payload_and_reorders(indexed):
    result = indexed.update_chunk_metadata("uu1-pasal-1", FILE_A, {"source": "Käse", "order": 5, "chunk_id": "x"})
    assert result == {"success": True, "error_message": "", "chunk_id": "uu1-pasal-1", "nodes_written": 0, "edges_written": 0, "edges_skipped": 0}
    stored = indexed.get_chunk("uu1-pasal-1", FILE_A)
    assert list(stored["metadata"])[:4] == ["chunk_id", "file_id", "order", "source"]
    assert (stored["metadata"]["source"], stored["metadata"]["order"], stored["metadata"]["chunk_id"]) == ("Käse", 5, "uu1-pasal-1")
    assert [c["metadata"]["chunk_id"] for c in indexed.get_file_chunks(FILE_A)["chunks"]] == ["uu1-pasal-2", "uu1-pasal-1"]


def test_graph_patch_keeps_the_rest_of_the_stored_metadata(indexed, graph):
    stored = indexed.get_chunk("uu1-pasal-1", FILE_A)
    nodes = [n for n in stored["metadata"]["nodes"] if n["type"] != "Concept"]
    edges = [e for e in stored["metadata"]["edges"] if e["target"] != "concept:data-pribadi"]
    expected_nodes = copy.deepcopy(nodes)

    result = indexed.update_chunk_metadata("uu1-pasal-1", FILE_A, {"nodes": nodes, "edges": edges})

    assert result["success"], result
    after = indexed.get_chunk("uu1-pasal-1", FILE_A)
    assert (after["metadata"]["order"], after["metadata"]["source"], after["text"]) == (0, FILE_A, stored["text"])
    assert after["metadata"]["nodes"] == expected_nodes
    assert (ns("uu-1-2024/pasal-1/ayat-1"), "MENTIONS_CONCEPT", ns("concept:data-pribadi")) not in stored_relations(graph, IDX)
    assert ns("concept:data-pribadi") in stored_ids(graph, IDX)


@pytest.mark.parametrize("only", ["nodes", "edges"])
def test_a_graph_patch_naming_one_graph_field_fails_and_leaves_the_chunk(indexed, graph, only):
    stored = indexed.get_chunk("uu1-pasal-1", FILE_A)
    relations = stored_relations(graph, IDX)

    result = indexed.update_chunk_metadata("uu1-pasal-1", FILE_A, {only: stored["metadata"][only]})

    assert not result["success"]
    assert result["error_message"].startswith("Chunk is missing 'nodes' or 'edges' metadata.")
    assert indexed.get_chunk("uu1-pasal-1", FILE_A) == stored
    assert stored_relations(graph, IDX) == relations


def test_a_graph_patch_replaces_the_stored_edges_so_its_nodes_stay_owned(indexed, graph):
    """Stored edges pointing at removed nodes must not stand in for the patch's own."""
    patch = chunk("uu1-pasal-1", FILE_A, nodes=[node("uu-1-2024/pasal-1a", "Article", "uu1-pasal-1", FILE_A)], edges=[],
                  mentions={"uu-1-2024/pasal-1a": "Article"}, order=0)
    graph_patch = {key: patch["metadata"][key] for key in ("nodes", "edges")}

    result = indexed.update_chunk_metadata("uu1-pasal-1", FILE_A, graph_patch)

    assert result["success"] and (result["edges_written"], result["edges_skipped"]) == (1, 0), result
    after = indexed.get_chunk("uu1-pasal-1", FILE_A)
    assert (after["metadata"]["edges"], after["metadata"]["source"]) == (graph_patch["edges"], FILE_A)
    assert (ns("uu1-pasal-1"), "MENTIONS", ns("uu-1-2024/pasal-1a")) in stored_relations(graph, IDX)
    assert indexed.delete_chunk("uu1-pasal-1")["success"]
    assert ns("uu-1-2024/pasal-1a") not in stored_ids(graph, IDX)


def test_a_label_outside_the_plain_names_is_written_quoted(indexer, graph):
    element = chunk("c1", FILE_A, nodes=[node("term:data", "Legal-Term", "c1", FILE_A)], edges=[],
                    mentions={"term:data": "Legal-Term"}, order=0)
    result = indexer.index_chunk(element)
    assert result["success"] and (result["nodes_written"], result["edges_written"]) == (2, 1), result
    assert run(graph, "MATCH (t:`Legal-Term`) RETURN t.id AS id") == [{"id": ns("term:data")}]


def test_legacy_and_missing_chunks(indexed, graph):
    run(graph, "CREATE (:Chunk {id: 'legacy-1', file_id: $file, index_name: $idx})", file=FILE_A, idx=IDX)

    assert indexed.get_chunk("legacy-1", FILE_A) is None
    legacy = indexed.update_chunk_metadata("legacy-1", FILE_A, {"source": "x"})
    assert legacy["error_message"].startswith(f"Chunk 'legacy-1' (file_id '{FILE_A}') exists but has no retrievable payload")
    missing = indexed.update_chunk_metadata("nope", FILE_A, {"source": "x"})
    assert missing["error_message"] == f"Chunk not found for chunk_id 'nope' and file_id '{FILE_A}'"
    patch = chunk("legacy-1", FILE_A, nodes=[node("l1", "Article", "legacy-1", FILE_A)], edges=[], mentions={"l1": "Article"}, order=0)
    graph_patch = {key: patch["metadata"][key] for key in ("nodes", "edges")}
    assert indexed.update_chunk_metadata("legacy-1", FILE_A, graph_patch)["success"]
    rebuilt = indexed.get_chunk("legacy-1", FILE_A)
    assert (rebuilt["text"], rebuilt["structure"]) == ("uncategorized", "uncategorized")
    assert list(rebuilt["metadata"]) == ["nodes", "edges", "chunk_id", "file_id"]
    assert indexed.delete_chunk("nope") == {
        "success": True, "error_message": "", "chunk_id": "nope", "nodes_deleted": 0, "edges_deleted": 0, "chunks_deleted": 0
    }


def test_deleting_a_file_removes_its_legacy_chunk_and_the_relations_it_owns(indexed, graph):
    run(
        graph,
        "MATCH (a {id: $a}), (b {id: $b}) CREATE (:Chunk {id: 'legacy-1', file_id: $file, index_name: $idx})-[:MENTIONS]->(a), "
        "(a)-[:CITES {chunk_id: 'legacy-1', index_name: $idx}]->(b)",
        a=ns("uu-1-2024/pasal-1"), b=ns("concept:data-pribadi"), file=FILE_A, idx=IDX,
    )
    result = indexed.delete_file_chunks(FILE_A)
    assert (result["chunks_deleted"], result["edges_deleted"]) == (3, 1)
    assert "legacy-1" not in stored_ids(graph, IDX)
    assert (ns("uu-1-2024/pasal-1"), "CITES", ns("concept:data-pribadi")) not in stored_relations(graph, IDX)


def _all_file_a_ids() -> set[str]:
    return {
        "uu-1-2024", "uu-1-2024/pasal-1", "uu-1-2024/pasal-1/ayat-1", "concept:data-pribadi",
        "uu-1-2024/pasal-2", "uu-1-2024/pasal-2/ayat-1", "uu1-pasal-1", "uu1-pasal-2",
    }


def test_a_batch_reports_skipped_edges_in_one_warning(indexer, caplog):
    result = indexer.index_file_chunks(regulation_b(), FILE_B)
    assert result["edges_skipped"] == 2
    summaries = [r for r in caplog.records if r.getMessage().startswith("Skipped")]
    assert [(r.levelno, r.getMessage()) for r in summaries] == [
        (logging.WARNING, "Skipped 2 of 6 edge(s), endpoint node not found: CITES (Article->Article) 1/1; MENTIONS (Chunk->Article) 1/2")
    ]


def test_list_deletes_go_out_in_slices_of_1000_ids(indexer, graph):
    chunks = [chunk(f"c{i}", FILE_A, nodes=[], edges=[], mentions={}, order=i) for i in range(2_500)]
    assert indexer.index_chunks(chunks)["success"]
    deleter = indexer._get_chunk_deleter()
    recording = RecordingCapability(graph)
    deleter.capability = recording

    assert deleter.delete_chunks_subgraph([f"c{i}" for i in range(2_500)], IDX) == (0, 0, 2_500)
    assert [len(params["chunk_ids"]) for params in recording.params] == [1000, 1000, 500]
    assert recording.params[0]["all_chunk_ids"][1000] == ns("c0")
    assert stored_ids(graph, IDX) == set()
