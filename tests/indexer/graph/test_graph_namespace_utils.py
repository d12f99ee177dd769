from __future__ import annotations

import copy

import pytest

from kavo_ferrant.utils.graph_namespace_utils import (
    build_cypher_chunk_id_match,
    build_namespaced_edge_dict,
    build_namespaced_id,
    build_namespaced_node_dict,
)


@pytest.mark.parametrize(
    ("raw_id", "index_name", "expected"),
    [
        ("a7", None, "a7"),
        ("a7", "idx", "idx:a7"),
        ("idx:a7", "idx", "idx:a7"),
        ("idx2:a7", "idx", "idx:idx2:a7"),
        ("idxa7", "idx", "idx:idxa7"),
        ("a7", "", ":a7"),
        ("a7", "tenant:x", "tenant:x:a7"),
    ],
    ids=["no-namespace", "prefixed", "already-prefixed", "other-prefix", "name-without-separator", "empty-name", "name-with-colon"],
)
def test_namespaced_id(raw_id, index_name, expected):
    assert build_namespaced_id(raw_id, index_name) == expected


@pytest.mark.parametrize(
    ("node", "expected"),
    [
        (
            {"id": "v1", "type": "ArticleVersion", "properties": {"id": "v1", "article_id": "a1", "chunk_id": "c1", "file_id": "f"}},
            {"id": "idx:v1", "type": "ArticleVersion", "properties": {"id": "idx:v1", "article_id": "idx:a1", "chunk_id": "c1", "file_id": "f"}},
        ),
        ({"id": "r1", "type": "Regulation"}, {"id": "idx:r1", "type": "Regulation"}),
        ({"id": "r1", "properties": {}}, {"id": "idx:r1", "properties": {}}),
        ({"id": "idx:r1", "properties": {"id": "idx:r1"}}, {"id": "idx:r1", "properties": {"id": "idx:r1"}}),
    ],
    ids=["id-references", "no-properties", "empty-properties", "twice"],
)
def test_namespaced_node_dict_leaves_its_input_alone(node, expected):
    before = copy.deepcopy(node)
    assert build_namespaced_node_dict(node, "idx") == expected
    assert node == before


def test_node_properties_without_id_references_are_shared():
    node = {"id": "c", "type": "Concept", "properties": {"label": "data"}}
    assert build_namespaced_node_dict(node, "idx")["properties"] is node["properties"]
    assert build_namespaced_node_dict(node, None) == node


def test_namespaced_edge_dict_rewrites_only_its_endpoints():
    edge = {"type": "CITES", "source": "s", "target": "idx:t", "source_type": "Clause", "target_type": None, "properties": {"chunk_id": "c1"}}
    namespaced = build_namespaced_edge_dict(edge, "idx")
    assert namespaced == {**edge, "source": "idx:s", "target": "idx:t"}
    assert namespaced["properties"] is edge["properties"]
    assert edge["source"] == "s"


@pytest.mark.parametrize(
    ("chunk_id", "use_namespaced_id", "expected"),
    [
        ("c1", False, ("(c.id = $chunk_id)", {"chunk_id": "c1", "index_name": "idx"})),
        (
            "c1",
            True,
            ("(c.id = $namespaced_chunk_id OR c.id = $chunk_id)", {"chunk_id": "c1", "index_name": "idx", "namespaced_chunk_id": "idx:c1"}),
        ),
        (
            "idx:c1",
            True,
            ("(c.id = $namespaced_chunk_id OR c.id = $chunk_id)", {"chunk_id": "idx:c1", "index_name": "idx", "namespaced_chunk_id": "idx:c1"}),
        ),
    ],
    ids=["raw", "dual", "dual-already-prefixed"],
)
def test_chunk_id_match(chunk_id, use_namespaced_id, expected):
    assert build_cypher_chunk_id_match(chunk_id, "idx", use_namespaced_id) == expected


def test_chunk_id_match_defaults_to_dual():
    assert build_cypher_chunk_id_match("c1", "idx")[0] == "(c.id = $namespaced_chunk_id OR c.id = $chunk_id)"
