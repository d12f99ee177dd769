"""Graph capability over Neo4j through the official synchronous driver.

The driver is thread-safe and pools its connections, so every operation runs its statement on a
worker thread and awaits it: each call works from whatever event loop runs it, and operations
gathered on one loop overlap.
"""

from __future__ import annotations

import asyncio
import re
from typing import Any

import neo4j
from kavo_core.schema.graph import Edge, Node

from kavo_datastore.core.capabilities.graph_capability import BaseGraphCapability

__all__ = ["Neo4jGraphCapability"]

_PLAIN_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*")


class Neo4jGraphCapability(BaseGraphCapability):
    """Statements on one Neo4j database; write statements in write transactions, reads in read ones."""

    def __init__(
        self, uri: str, user: str, password: str, database: str = "neo4j", **driver_options: Any
    ) -> None:
        self.uri = uri
        self.user = user
        self.database = database
        self._driver = neo4j.GraphDatabase.driver(uri, auth=(user, password), **driver_options)

    def __repr__(self) -> str:
        return f"{type(self).__name__}(uri={self.uri!r}, user={self.user!r}, database={self.database!r})"

    def close(self) -> None:
        self._driver.close()

    def verify_connectivity(self) -> None:
        self._driver.verify_connectivity()

    async def query(self, query: str, params: dict[str, Any] | None = None) -> list[dict[str, Any]]:
        return await asyncio.to_thread(self._run, query, params or {}, True, None)

    async def retrieve(
        self, query: str, params: dict[str, Any] | None = None, max_results: int | None = None
    ) -> list[dict[str, Any]]:
        return await asyncio.to_thread(self._run, query, params or {}, False, max_results)

    async def upsert_node(self, node: Node) -> Any:
        statement = f"MERGE (n:{_label(node.type or 'Node')} {{id: $id}}) SET n += $properties RETURN n.id AS id"
        rows = await self.query(statement, {"id": node.id, "properties": dict(node.metadata)})
        return rows[0]["id"] if rows else None

    async def upsert_relationship(self, edge: Edge) -> Any:
        statement = (
            f"MATCH (a{_optional_label(edge.source_type)} {{id: $source}}) "
            f"MATCH (b{_optional_label(edge.target_type)} {{id: $target}}) "
            f"MERGE (a)-[r:{_label(edge.type)}]->(b) SET r += $properties RETURN count(r) AS written"
        )
        params = {"source": edge.source_id, "target": edge.target_id, "properties": dict(edge.metadata)}
        rows = await self.query(statement, params)
        written = rows[0]["written"] if rows else 0
        return written or None

    def _run(
        self, query: str, params: dict[str, Any], write: bool, max_results: int | None
    ) -> list[dict[str, Any]]:
        def work(tx: neo4j.ManagedTransaction) -> list[dict[str, Any]]:
            records: list[dict[str, Any]] = []
            for record in tx.run(query, params):
                if max_results is not None and len(records) >= max_results:
                    break
                records.append(record.data())
            return records

        with self._driver.session(database=self.database) as session:
            return session.execute_write(work) if write else session.execute_read(work)


def _label(name: str) -> str:
    if not isinstance(name, str) or not _PLAIN_NAME.fullmatch(name):
        raise ValueError(f"Graph label or relationship type {name!r} is not a plain name (letters, digits, _)")
    return f"`{name}`"


def _optional_label(name: str | None) -> str:
    return f":{_label(name)}" if name else ""
