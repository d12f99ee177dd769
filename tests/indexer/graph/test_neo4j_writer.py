from __future__ import annotations

import logging
from typing import Any

import pytest
from conftest import RecordingCapability, run
from kavo_core.schema.graph import Edge, Node
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

from kavo_ferrant.indexer.graph.regulation.chunk_write import (
    GenericChunkSubgraphWriter,
    Neo4jChunkSubgraphWriter,
    get_chunk_writer,
)

IDX = "writer-test"


def article(node_id: str, node_type: str | None = "Article") -> Node:
    return Node(id=node_id, type=node_type, metadata={"id": node_id, "index_name": IDX})


def link(relation: str, source: str, target: str, source_type: str | None, target_type: str | None) -> Edge:
    return Edge(
        type=relation,
        source_id=source,
        target_id=target,
        source_type=source_type,
        target_type=target_type,
        metadata={"index_name": IDX},
    )


def count(capability: Neo4jGraphCapability, statement: str) -> int:
    return run(capability, statement)[0]["n"]


@pytest.fixture
def writer(graph) -> Neo4jChunkSubgraphWriter:
    return Neo4jChunkSubgraphWriter(graph)


def test_nodes_go_out_in_runs_of_at_most_1000_rows(graph, writer):
    recording = RecordingCapability(graph)
    writer.capability = recording
    nodes = [article(f"a{i}") for i in range(2_500)] + [article("r1", "Regulation")]

    assert writer.upsert_subgraph(nodes, []) == (2_501, 0)
    assert recording.row_counts == [1000, 1000, 500, 1]
    assert count(graph, "MATCH (n:Article) RETURN count(n) AS n") == 2_500
    assert count(graph, "MATCH (n:Regulation) RETURN count(n) AS n") == 1


def test_a_failing_batch_is_logged_and_raised_and_earlier_batches_stay(graph, writer, caplog):
    class FailsOnSecondRun(RecordingCapability):
        async def query(self, query: str, params: dict[str, Any] | None = None) -> list[dict[str, Any]]:
            if len(self.statements) == 1:
                self.statements.append(query)
                raise RuntimeError("connection reset")
            return await super().query(query, params)

    writer.capability = FailsOnSecondRun(graph)
    with pytest.raises(RuntimeError, match="connection reset"):
        writer.upsert_subgraph([article(f"a{i}") for i in range(2_500)], [link("CITES", "a1", "a2", "Article", "Article")])
    assert "Failed to write batch (offset=1000, size=1000) for query=UNWIND $rows" in caplog.text
    assert count(graph, "MATCH (n:Article) RETURN count(n) AS n") == 1000
    assert count(graph, "MATCH ()-[r]->() RETURN count(r) AS n") == 0


def test_edges_to_missing_endpoints_are_skipped_and_reported_once(graph, writer, caplog):
    nodes = [article("p1"), article("p2"), article("p3"), article("r1", "Regulation"), article("k1", "Clause")]
    cites = [link("CITES", "k1", target, "Clause", "Article") for target in ("p1", "p2", "p3", "gone1", "gone2")]
    untyped = [link("IMPLEMENTS", "p1", "r1", None, None), link("IMPLEMENTS", "p2", "gone3", None, None)]
    with caplog.at_level(logging.INFO):
        counts = writer.upsert_subgraph(nodes, cites + untyped, skip_log_level=logging.INFO)

    assert counts == (5, 4)
    assert count(graph, "MATCH (:Clause)-[r:CITES]->(:Article) RETURN count(r) AS n") == 3
    assert count(graph, "MATCH (:Article {id: 'p1'})-[r:IMPLEMENTS]->(:Regulation) RETURN count(r) AS n") == 1
    summaries = [record for record in caplog.records if record.getMessage().startswith("Skipped")]
    assert [(record.levelno, record.getMessage()) for record in summaries] == [
        (
            logging.INFO,
            "Skipped 3 of 7 edge(s), endpoint node not found: CITES (Clause->Article) 2/5; IMPLEMENTS (None->None) 1/2",
        )
    ]


def test_untyped_nodes_merge_as_node_and_identical_edges_make_one_relationship(graph, writer, caplog):
    nodes = [article("x1", None), article("x2", ""), article("x3", "Custom_Label")]
    edges = [link("RELATES", "x1", "x2", None, None)] * 2

    assert writer.upsert_subgraph(nodes, edges) == (3, 2)
    assert count(graph, "MATCH (n:Node) RETURN count(n) AS n") == 2
    assert count(graph, "MATCH (n:Custom_Label) RETURN count(n) AS n") == 1
    assert count(graph, "MATCH ()-[r:RELATES]->() RETURN count(r) AS n") == 1
    assert "Skipped" not in caplog.text


def test_merging_again_updates_properties_and_keeps_the_others(graph, writer):
    writer.upsert_subgraph([Node(id="a1", type="Article", metadata={"id": "a1", "title": "old", "kept": 1})], [])
    writer.upsert_subgraph([Node(id="a1", type="Article", metadata={"id": "a1", "title": "new"})], [])
    assert run(graph, "MATCH (n:Article) RETURN n.title AS title, n.kept AS kept") == [{"title": "new", "kept": 1}]


def test_an_identifier_with_a_backslash_is_refused_before_any_statement(graph, writer):
    writer.upsert_subgraph([article("keep")], [])
    recording = RecordingCapability(graph)
    writer.capability = recording
    with pytest.raises(ValueError, match="backslash"):
        writer.upsert_subgraph([article("x", "X\\u0060) WITH n MATCH (m) DETACH DELETE m //")], [])
    assert recording.statements == []
    assert count(graph, "MATCH (n) RETURN count(n) AS n") == 1


def chunk_node(node_id: str) -> Node:
    return Node(id=node_id, type="Chunk", metadata={"id": node_id, "index_name": IDX, "order": 3, "element_json": "{}"})


@pytest.mark.parametrize(
    ("stored_id", "use_namespaced_id", "order", "expected"),
    [
        (f"{IDX}:c1", True, 7, {"matched": 1, "order": 7}),
        ("c1", True, 7, {"matched": 1, "order": 7}),
        ("c1", False, None, {"matched": 1, "order": None}),
        (f"{IDX}:c1", False, 7, {"matched": 0, "order": 3}),
        ("c2", True, 7, {"matched": 0, "order": 3}),
    ],
    ids=["namespaced", "raw-in-dual-mode", "order-none-clears", "raw-mode-misses-namespaced", "other-chunk"],
)
def test_patch_chunk_payload(graph, stored_id, use_namespaced_id, order, expected):
    writer = Neo4jChunkSubgraphWriter(graph, use_namespaced_id=use_namespaced_id)
    writer.upsert_subgraph([chunk_node(stored_id)], [])
    matched = writer.patch_chunk_payload("c1", IDX, '{"text": "neu"}', order)
    stored = run(graph, "MATCH (c:Chunk) RETURN c.order AS order, c.element_json AS payload")
    assert {"matched": matched, "order": stored[0]["order"]} == expected
    assert stored[0]["payload"] == ('{"text": "neu"}' if matched else "{}")


def test_generic_writer_on_any_capability(graph, caplog):
    writer = GenericChunkSubgraphWriter(graph)
    nodes = [article("p1"), article("p2")]
    edges = [link("CITES", "p1", "p2", "Article", "Article"), link("CITES", "p1", "gone", "Article", "Article")]

    assert writer.upsert_subgraph(nodes, edges) == (2, 1)
    assert count(graph, "MATCH (:Article)-[r:CITES]->(:Article) RETURN count(r) AS n") == 1
    assert "Skipped 1 of 2 edge(s), endpoint node not found: CITES (Article->Article) 1/2" in caplog.text
    with pytest.raises(NotImplementedError, match="GenericChunkSubgraphWriter cannot patch a chunk payload"):
        writer.patch_chunk_payload("p1", IDX, "{}", 1)


class Subclassed(Neo4jGraphCapability):
    pass


@pytest.mark.parametrize(
    ("requires", "expected_flag"), [(None, True), (True, True), (False, False)], ids=["default", "true", "false"]
)
def test_factory_gives_neo4j_capabilities_the_batched_writer(graph, requires, expected_flag):
    capability = Subclassed.__new__(Subclassed)
    capability.__dict__.update(graph.__dict__)
    writer = get_chunk_writer(capability, False, requires)
    assert type(writer) is Neo4jChunkSubgraphWriter
    assert (writer.requires_id_namespacing, writer.use_namespaced_id) == (expected_flag, False)


def test_factory_gives_other_capabilities_the_generic_writer():
    writer = get_chunk_writer(object(), True, True)
    assert type(writer) is GenericChunkSubgraphWriter
    assert writer.requires_id_namespacing is False
