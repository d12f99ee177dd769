from __future__ import annotations

import sys
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest
from kavo_core.concurrency import syncify
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

sys.path.insert(0, str(Path(__file__).resolve().parent))


def run(capability: Neo4jGraphCapability, statement: str, **params: Any) -> list[dict[str, Any]]:
    return syncify(capability.query)(statement, params)


class RecordingCapability(Neo4jGraphCapability):
    """The real capability sharing the driver of another, recording every statement and its rows."""

    def __init__(self, real: Neo4jGraphCapability) -> None:
        self.__dict__.update(real.__dict__)
        self.statements: list[str] = []
        self.row_counts: list[int] = []
        self.params: list[dict[str, Any]] = []

    async def query(self, query: str, params: dict[str, Any] | None = None) -> list[dict[str, Any]]:
        self.statements.append(query)
        self.row_counts.append(len((params or {}).get("rows", [])))
        self.params.append(params or {})
        return await super().query(query, params)


def drop_schema(capability: Neo4jGraphCapability) -> None:
    for row in run(capability, "SHOW CONSTRAINTS YIELD name RETURN name"):
        run(capability, f"DROP CONSTRAINT `{row['name']}`")
    for row in run(capability, "SHOW INDEXES YIELD name, type WHERE type <> 'LOOKUP' RETURN name"):
        run(capability, f"DROP INDEX `{row['name']}` IF EXISTS")


@pytest.fixture(scope="session")
def neo4j_capability(neo4j_server: Any) -> Iterator[Neo4jGraphCapability]:
    capability = Neo4jGraphCapability(neo4j_server.uri, neo4j_server.user, neo4j_server.password)
    yield capability
    capability.close()


@pytest.fixture
def graph(neo4j_capability: Neo4jGraphCapability) -> Neo4jGraphCapability:
    """The test database, emptied of data (the schema stays)."""
    run(neo4j_capability, "MATCH (n) DETACH DELETE n")
    return neo4j_capability


@pytest.fixture
def bare_graph(graph: Neo4jGraphCapability) -> Iterator[Neo4jGraphCapability]:
    """The empty test database without constraints or indexes; emptied again afterwards."""
    drop_schema(graph)
    yield graph
    drop_schema(graph)
