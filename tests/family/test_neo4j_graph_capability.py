from __future__ import annotations

import logging

import neo4j.exceptions
import pytest
from kavo_core.concurrency import syncify
from kavo_core.schema.graph import Edge, Node
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability


@pytest.fixture
def capability(neo4j_server):
    capability = Neo4jGraphCapability(neo4j_server.uri, neo4j_server.user, neo4j_server.password)
    syncify(capability.query)("MATCH (n:CapabilityProbe) DETACH DELETE n", {})
    yield capability
    syncify(capability.query)("MATCH (n:CapabilityProbe) DETACH DELETE n", {})
    capability.close()


def test_query_writes_and_retrieve_reads_records_as_dicts(capability):
    rows = syncify(capability.query)("UNWIND $ids AS id CREATE (n:CapabilityProbe {id: id}) RETURN n.id AS id", {"ids": ["a", "b", "c"]})
    assert rows == [{"id": "a"}, {"id": "b"}, {"id": "c"}]
    read = syncify(capability.retrieve)("MATCH (n:CapabilityProbe) RETURN n.id AS id ORDER BY id", {}, max_results=2)
    assert read == [{"id": "a"}, {"id": "b"}]


def test_retrieve_runs_in_a_read_transaction(capability):
    with pytest.raises(neo4j.exceptions.ClientError):
        syncify(capability.retrieve)("CREATE (n:CapabilityProbe {id: 'x'})", {})
    assert syncify(capability.query)("MATCH (n:CapabilityProbe) RETURN count(n) AS n", {}) == [{"n": 0}]


def test_driver_errors_pass_unchanged(capability):
    with pytest.raises(neo4j.exceptions.CypherSyntaxError) as raised:
        syncify(capability.query)("CREATE INDEX FOR", {})
    assert raised.value.code == "Neo.ClientError.Statement.SyntaxError"


def test_upserts_and_a_missing_endpoint(capability):
    for node_id in ("a", "b"):
        syncify(capability.upsert_node)(node=Node(id=node_id, type="CapabilityProbe", metadata={"id": node_id}))
    written = Edge(type="LINKS", source_id="a", target_id="b", source_type="CapabilityProbe", target_type=None, metadata={"w": 1})
    missing = Edge(type="LINKS", source_id="a", target_id="gone", source_type=None, target_type=None, metadata={})
    assert syncify(capability.upsert_relationship)(edge=written) == 1
    assert syncify(capability.upsert_relationship)(edge=missing) is None
    with pytest.raises(ValueError, match="not a plain name"):
        syncify(capability.upsert_node)(node=Node(id="c", type="A`B", metadata={}))


def test_the_password_shows_nowhere(neo4j_server, caplog):
    capability = Neo4jGraphCapability(neo4j_server.uri, neo4j_server.user, "wrong-" + neo4j_server.password)
    with caplog.at_level(logging.DEBUG), pytest.raises(neo4j.exceptions.AuthError) as raised:
        syncify(capability.query)("RETURN 1", {})
    capability.close()
    assert neo4j_server.password not in repr(capability) + str(raised.value) + caplog.text
    assert neo4j_server.password not in (neo4j_server.data_dir / "launcher.out").read_text() + repr(neo4j_server)


def test_apoc_is_loaded_and_unrestricted(capability):
    assert syncify(capability.retrieve)("RETURN apoc.version() AS version", {}) == [{"version": "5.26.19"}]
    rows = syncify(capability.query)("CALL apoc.create.node(['CapabilityProbe'], {id: 'apoc'}) YIELD node RETURN node.id AS id", {})
    assert rows == [{"id": "apoc"}]
