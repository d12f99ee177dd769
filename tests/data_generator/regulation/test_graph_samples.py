"""The four sample regulations through the regulation chunker and the graph generator, and into Neo4j."""

from __future__ import annotations

import copy
from collections import Counter
from functools import cache
from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.data_generator import IDRegulationGraphDataGenerator
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

from .regulation_chunks import reg_chunk

SAMPLES = Path(__file__).parents[2] / "fixtures" / "regulations"
SAMPLE_NAMES = ("uu-8-2019", "pp-1-2021", "uu-10-2020", "perpres-161-2024")
HIERARCHY = {"HAS_CHAPTER", "HAS_PART", "HAS_PARAGRAPH", "HAS_SUBPARAGRAPH", "HAS_ARTICLE"}


@cache
def sample_chunks(name: str) -> tuple[dict[str, Any], ...]:
    loaded = PyMuPDFLoader().load(str(SAMPLES / f"{name}.pdf"))
    return tuple(IDRegulationChunker().chunk(VIVarizareruVeveza().parse(loaded)))


def graph(name: str) -> tuple[list[dict[str, Any]], list[dict[str, Any]]]:
    chunks = copy.deepcopy(list(sample_chunks(name)))
    before = copy.deepcopy(chunks)
    out = IDRegulationGraphDataGenerator().generate(chunks)
    assert chunks == before
    assert IDRegulationGraphDataGenerator().generate(chunks) == out
    return chunks, out


@pytest.mark.parametrize("name", SAMPLE_NAMES)
def test_sample_graph_holds_together(name):
    chunks, out = graph(name)
    assert chunks[0]["metadata"]["regulation_id"]
    nodes = [n for c in out for n in c["metadata"]["nodes"]]
    ids = Counter(n["id"] for n in nodes)
    assert [i for i, count in ids.items() if count > 1] == []
    for chunk in out:
        assert chunk["metadata"]["nodes"][-1]["type"] == "Chunk"
        assert chunk["metadata"]["nodes"][-1]["id"] == chunk["metadata"]["chunk_id"]
    for chunk in out:
        for edge in chunk["metadata"]["edges"]:
            if edge["type"] in {"MENTIONS", "HAS_VERSION", "HAS_CLAUSE"} | HIERARCHY:
                assert edge["target"] in ids, edge
            if edge["type"] in HIERARCHY | {"HAS_VERSION", "HAS_CLAUSE"}:
                assert edge["source"] in ids, edge
    body = [c["metadata"] for c in chunks if c["metadata"]["section_type"] == "body"]
    by_type = Counter(n["type"] for n in nodes)
    assert by_type["Article"] == by_type["ArticleVersion"] == len(body)
    versions = {n["id"]: n for n in nodes if n["type"] == "ArticleVersion"}
    clause_edges = Counter(e["source"] for c in out for e in c["metadata"]["edges"] if e["type"] == "HAS_CLAUSE")
    reg_id = chunks[0]["metadata"]["regulation_id"]
    for meta in body:
        version_id = f"article_version:{reg_id}:{meta['article']}:{meta['version_tag']}"
        assert version_id in versions
        assert clause_edges[version_id] == len(meta["clauses"])


def test_hand_made_chunks_have_the_chunker_keys():
    real = sample_chunks("uu-10-2020")[1]["metadata"]
    assert list(reg_chunk()["metadata"]) == [key for key in real if key != "original_file_metadata"]


@pytest.fixture
def neo4j_graph(neo4j_server):
    from kavo_core.concurrency import syncify
    from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability

    capability = Neo4jGraphCapability(neo4j_server.uri, neo4j_server.user, neo4j_server.password)
    syncify(capability.query)("MATCH (n) DETACH DELETE n", {})
    yield capability
    syncify(capability.query)("MATCH (n) DETACH DELETE n", {})
    capability.close()


def test_generated_sample_graph_indexes_into_neo4j(neo4j_graph):
    from kavo_core.concurrency import syncify

    from kavo_ferrant.indexer.graph import GraphIndexer

    _, out = graph("uu-10-2020")
    file_id = out[0]["metadata"]["file_id"]
    result = GraphIndexer(neo4j_graph, "regs").index_file_chunks(out, file_id)
    assert result["success"], result
    assert result["edges_skipped"] == 0
    rows = syncify(neo4j_graph.query)("MATCH (n) RETURN count(n) AS n", {})
    assert rows[0]["n"] == sum(len(c["metadata"]["nodes"]) for c in out)
