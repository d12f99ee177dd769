from __future__ import annotations

import logging
from typing import Any

import pytest
from conftest import RecordingCapability, run
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability
from neo4j.exceptions import ClientError

from kavo_ferrant.indexer.graph.regulation.schema_utils.neo4j_schema import (
    OWNED_RELATION_MATCH,
    WRITABLE_NODE_LABELS,
    ensure_deletion_schema,
    ensure_writer_schema,
    escape_identifier,
)

RESERVED_INDEXES = {
    "kavo_ferrant_chunk_file": ("NODE", ["Chunk"], ["index_name", "file_id"]),
    "kavo_ferrant_chunk_id": ("NODE", ["Chunk"], ["index_name", "id"]),
    "kavo_ferrant_cites_chunk": ("RELATIONSHIP", ["CITES"], ["chunk_id"]),
    "kavo_ferrant_contains_obligation_chunk": ("RELATIONSHIP", ["CONTAINS_OBLIGATION"], ["chunk_id"]),
    "kavo_ferrant_mentions_concept_chunk": ("RELATIONSHIP", ["MENTIONS_CONCEPT"], ["chunk_id"]),
}


def indexes(capability: Neo4jGraphCapability) -> dict[str, tuple[str, list[str], list[str]]]:
    rows = run(capability, "SHOW INDEXES YIELD name, type, entityType, labelsOrTypes, properties WHERE type = 'RANGE' RETURN *")
    return {row["name"]: (row["entityType"], row["labelsOrTypes"], row["properties"]) for row in rows}


def unique_id_labels(capability: Neo4jGraphCapability) -> set[str]:
    rows = run(capability, "SHOW CONSTRAINTS YIELD type, labelsOrTypes, properties RETURN *")
    return {row["labelsOrTypes"][0] for row in rows if row["type"] == "UNIQUENESS" and row["properties"] == ["id"]}


@pytest.mark.parametrize(
    ("identifier", "expected"),
    [("Chunk", "`Chunk`"), ("a`b", "`a``b`"), ("", "``"), ("Käse Art", "`Käse Art`")],
    ids=["plain", "backtick", "empty", "blank-and-umlaut"],
)
def test_escape_identifier(identifier, expected):
    assert escape_identifier(identifier) == expected


def test_escape_identifier_refuses_a_backslash():
    with pytest.raises(ValueError, match="backslash"):
        escape_identifier("X\\u0060) DETACH DELETE m //")


def test_owned_relation_match_is_sorted_and_escaped():
    assert OWNED_RELATION_MATCH == "`CITES`|`CONTAINS_OBLIGATION`|`MENTIONS_CONCEPT`"


def test_writer_schema_on_an_empty_database_then_reuse(bare_graph):
    recording = RecordingCapability(bare_graph)
    ensure_writer_schema(recording)

    assert unique_id_labels(bare_graph) == set(WRITABLE_NODE_LABELS)
    assert indexes(bare_graph).items() >= RESERVED_INDEXES.items()
    constraint_statements = recording.statements[:13]
    assert [statement.split("`")[1] for statement in constraint_statements] == list(WRITABLE_NODE_LABELS)
    assert recording.statements[13].startswith("SHOW INDEXES")
    assert [statement.split("`")[1] for statement in recording.statements[14:]] == list(RESERVED_INDEXES)

    recording.statements.clear()
    ensure_deletion_schema(recording)
    assert len(recording.statements) == 1 and recording.statements[0].startswith("SHOW INDEXES")


def test_an_equivalent_index_under_another_name_is_reused(bare_graph):
    run(bare_graph, "CREATE INDEX chunk_by_file FOR (c:Chunk) ON (c.index_name, c.file_id)")
    ensure_deletion_schema(bare_graph)
    found = indexes(bare_graph)
    assert "kavo_ferrant_chunk_file" not in found
    assert found["chunk_by_file"] == RESERVED_INDEXES["kavo_ferrant_chunk_file"]
    assert set(RESERVED_INDEXES) - {"kavo_ferrant_chunk_file"} <= set(found)


@pytest.mark.parametrize(
    ("name", "statement"),
    [
        ("kavo_ferrant_chunk_file", "CREATE INDEX kavo_ferrant_chunk_file FOR (c:Chunk) ON (c.file_id, c.index_name)"),
        ("kavo_ferrant_chunk_id", "CREATE TEXT INDEX kavo_ferrant_chunk_id FOR (c:Chunk) ON (c.id)"),
    ],
    ids=["reversed-properties", "text-index"],
)
def test_a_different_index_under_a_reserved_name_is_a_conflict(bare_graph, caplog, name, statement):
    run(bare_graph, statement)
    with pytest.raises(ValueError, match=f"^Conflicting definition for index {name}$"):
        ensure_deletion_schema(bare_graph)
    assert "Failed to initialize regulation deletion indexes" in caplog.text
    assert not set(RESERVED_INDEXES) & set(indexes(bare_graph)) - {name}


@pytest.fixture(scope="module")
def equivalent_rule_error(neo4j_capability) -> ClientError:
    """A real refusal of an index that exists already."""
    run(neo4j_capability, "CREATE INDEX race_probe IF NOT EXISTS FOR (p:RaceProbe) ON (p.id)")
    try:
        run(neo4j_capability, "CREATE INDEX race_probe FOR (p:RaceProbe) ON (p.id)")
    except ClientError as error:
        return error
    finally:
        run(neo4j_capability, "DROP INDEX race_probe IF EXISTS")
    raise AssertionError("Neo4j accepted a second equivalent index")


class ScriptedCapability:
    """Answers listings from a script and refuses every index creation with one error."""

    def __init__(self, listings: list[list[dict[str, Any]]], creation_error: Exception) -> None:
        self.listings = listings
        self.creation_error = creation_error
        self.statements: list[str] = []

    async def query(self, query: str, params: dict[str, Any]) -> list[dict[str, Any]]:
        self.statements.append(query)
        if query.startswith("SHOW INDEXES"):
            return self.listings.pop(0)
        if query.startswith("CREATE INDEX"):
            raise self.creation_error
        return []


def listing_with(*names: str) -> list[dict[str, Any]]:
    return [
        {"name": name, "type": "RANGE", "entityType": entity, "labelsOrTypes": labels, "properties": properties}
        for name, (entity, labels, properties) in RESERVED_INDEXES.items()
        if name in names
    ]


def test_a_creation_race_lost_to_an_equivalent_index_succeeds(equivalent_rule_error):
    assert equivalent_rule_error.code == "Neo.ClientError.Schema.EquivalentSchemaRuleAlreadyExists"
    others = [name for name in RESERVED_INDEXES if name != "kavo_ferrant_chunk_id"]
    everything = listing_with(*RESERVED_INDEXES)
    capability = ScriptedCapability([listing_with(*others), everything], equivalent_rule_error)
    ensure_deletion_schema(capability)
    assert [s.split()[0] for s in capability.statements] == ["SHOW", "CREATE", "SHOW"]


def test_a_creation_race_without_an_equivalent_index_raises_the_refusal(equivalent_rule_error, caplog):
    others = [name for name in RESERVED_INDEXES if name != "kavo_ferrant_chunk_id"]
    capability = ScriptedCapability([listing_with(*others), listing_with(*others)], equivalent_rule_error)
    with pytest.raises(ClientError) as raised:
        ensure_deletion_schema(capability)
    assert raised.value is equivalent_rule_error
    assert "Failed to initialize regulation deletion indexes" in caplog.text


def test_another_refusal_of_a_creation_is_raised_without_a_second_listing(graph, caplog):
    try:
        run(graph, "CREATE INDEX FOR")
    except ClientError as error:
        syntax_error = error
    capability = ScriptedCapability([[]], syntax_error)
    with pytest.raises(ClientError) as raised:
        ensure_deletion_schema(capability)
    assert raised.value is syntax_error
    assert [s.split()[0] for s in capability.statements] == ["SHOW", "CREATE"]
    assert "Failed to initialize regulation deletion indexes" in caplog.text


def test_a_failed_constraint_stops_the_writer_schema(caplog):
    class Refusing:
        statements: list[str] = []

        async def query(self, query: str, params: dict[str, Any]) -> list[dict[str, Any]]:
            self.statements.append(query)
            raise RuntimeError("no schema rights")

    capability = Refusing()
    with caplog.at_level(logging.ERROR), pytest.raises(RuntimeError, match="no schema rights"):
        ensure_writer_schema(capability)
    assert len(capability.statements) == 1
    assert "Failed to ensure uniqueness constraint for label=Regulation: no schema rights" in caplog.text
