"""GraphIndexer.index_file_chunks on a generated regulation of 2,000 chunks (about 30,000 nodes and
66,000 edges, with shared content and edges without endpoint types) against the floor: the driver's
own batched UNWIND MERGE of the same rows (the same statements, 1000 rows a batch), measured in one
run on the embedded Neo4j of services/neo4j/. Re-indexing the same file (delete, then write) is
measured against the floor's file delete plus write."""

from __future__ import annotations

import copy
import secrets
import statistics
import sys
import tempfile
import time
from pathlib import Path
from typing import Any

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "services"))

from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability  # noqa: E402
from neo4j_launcher import Neo4jLauncher  # noqa: E402

from _figures import report  # noqa: E402

from kavo_ferrant.indexer.graph import GraphIndexer  # noqa: E402
from kavo_ferrant.indexer.graph.regulation.chunk_deletion.neo4j_chunk_subgraph_deleter import (  # noqa: E402
    _DELETE_FILE_SUBGRAPH_QUERY,
)
from kavo_ferrant.indexer.graph.regulation.chunk_write.neo4j_chunk_subgraph_writer import (  # noqa: E402
    _MERGE_EDGES_QUERY,
    _MERGE_NODES_QUERY,
    _build_label_match,
)
from kavo_ferrant.indexer.graph.regulation.schema_utils.neo4j_schema import escape_identifier  # noqa: E402

CHUNKS = 2000
CLAUSES = 6
BATCH = 1000
ROUNDS = 3
TIME_TARGET = 1.3
FILE_ID = "uu-99-2024.pdf"
REGULATION = "uu-99-2024"


def node(node_id: str, node_type: str, chunk_id: str, **properties: Any) -> dict[str, Any]:
    return {"id": node_id, "type": node_type, "properties": {"id": node_id, "chunk_id": chunk_id, "file_id": FILE_ID, **properties}}


def edge(relation: str, source: str, target: str, types: tuple[str, str] | None, **properties: Any) -> dict[str, Any]:
    found = {"type": relation, "source": source, "target": target, "properties": properties}
    if types is not None:
        found["source_type"], found["target_type"] = types
    return found


def regulation_chunk(i: int) -> dict[str, Any]:
    chunk_id = f"{REGULATION}-chunk-{i}"
    article = f"{REGULATION}/pasal-{i}"
    concept = f"concept:{i}"
    shared_concept = f"concept:{i // 7}"
    cited = f"{REGULATION}/pasal-{i // 3}"
    nodes = [] if i else [node(REGULATION, "Regulation", chunk_id, title="Undang-Undang 99/2024")]
    nodes += [node(article, "Article", chunk_id, number=i + 1), node(concept, "Concept", chunk_id, label=f"konsep {i}")]
    untyped = i % 4 == 0
    edges = [edge("HAS_ARTICLE", REGULATION, article, None if untyped else ("Regulation", "Article"))]
    mentions: dict[str, str] = {REGULATION: "Regulation", article: "Article", concept: "Concept", shared_concept: "Concept", cited: "Article"}
    for c in range(CLAUSES):
        clause, obligation = f"{article}/ayat-{c + 1}", f"{article}/ayat-{c + 1}/kewajiban"
        nodes += [node(clause, "Clause", chunk_id, text=f"Ayat {c + 1} pasal {i + 1}"), node(obligation, "Obligation", chunk_id, subject="setiap orang")]
        edges += [
            edge("HAS_CLAUSE", article, clause, None if untyped else ("Article", "Clause")),
            edge("CONTAINS_OBLIGATION", clause, obligation, ("Clause", "Obligation"), chunk_id=chunk_id),
        ]
        mentions |= {clause: "Clause", obligation: "Obligation"}
    first_clause = f"{article}/ayat-1"
    edges += [
        edge("MENTIONS_CONCEPT", first_clause, concept, ("Clause", "Concept"), chunk_id=chunk_id),
        edge("MENTIONS_CONCEPT", first_clause, shared_concept, ("Clause", "Concept"), chunk_id=chunk_id),
        edge("CITES", first_clause, cited, ("Clause", "Article"), chunk_id=chunk_id),
    ]
    nodes.append({"id": chunk_id, "type": "Chunk", "properties": {"id": chunk_id, "chunk_id": chunk_id, "file_id": FILE_ID}})
    edges += [edge("MENTIONS", chunk_id, target, ("Chunk", target_type)) for target, target_type in mentions.items()]
    text = " ".join(f"Ayat {c + 1} pasal {i + 1} mengatur kewajiban setiap orang." for c in range(CLAUSES))
    return {"text": text, "structure": "article", "metadata": {"chunk_id": chunk_id, "file_id": FILE_ID, "chunk_index": i, "nodes": nodes, "edges": edges}}


def floor_statements(capability: Neo4jGraphCapability, index_name: str, chunks: list[dict[str, Any]]) -> list[tuple[str, list[dict[str, Any]]]]:
    """The writer's statements and row groups for the chunks, built outside the timing."""
    preparer = GraphIndexer(capability, index_name)
    nodes, edges = preparer._stamp_subgraph([preparer._validate_and_parse(chunk) for chunk in chunks])
    node_groups: dict[str, list[dict[str, Any]]] = {}
    for item in nodes:
        node_groups.setdefault(item.type, []).append({"id": item.id, "properties": dict(item.metadata)})
    edge_groups: dict[tuple[str, str | None, str | None], list[dict[str, Any]]] = {}
    for item in edges:
        row = {"source": item.source_id, "target": item.target_id, "properties": dict(item.metadata)}
        edge_groups.setdefault((item.type, item.source_type, item.target_type), []).append(row)
    statements = [(_MERGE_NODES_QUERY.format(label=escape_identifier(label)), rows) for label, rows in node_groups.items()]
    statements += [
        (
            _MERGE_EDGES_QUERY.format(
                source_match=_build_label_match("a", source), target_match=_build_label_match("b", target), relation=escape_identifier(relation)
            ),
            rows,
        )
        for (relation, source, target), rows in edge_groups.items()
    ]
    return statements


def run_floor(driver: Any, statements: list[tuple[str, list[dict[str, Any]]]], delete_for: str | None = None) -> float:
    started = time.perf_counter()
    with driver.session() as session:
        if delete_for is not None:
            session.execute_write(lambda tx: tx.run(_DELETE_FILE_SUBGRAPH_QUERY, file_id=FILE_ID, index_name=delete_for).consume())
        for query, rows in statements:
            for start in range(0, len(rows), BATCH):
                session.execute_write(lambda tx, batch=rows[start : start + BATCH]: tx.run(query, rows=batch).consume())
    return time.perf_counter() - started


def run_indexer(indexer: GraphIndexer, chunks: list[dict[str, Any]]) -> tuple[float, dict[str, Any]]:
    started = time.perf_counter()
    result = indexer.index_file_chunks(chunks, FILE_ID)
    elapsed = time.perf_counter() - started
    assert result["success"], result["error_message"]
    return elapsed, result


def wipe(driver: Any) -> None:
    with driver.session() as session:
        session.run("MATCH (n) CALL { WITH n DETACH DELETE n } IN TRANSACTIONS OF 5000 ROWS").consume()


def main() -> int:
    chunks = [regulation_chunk(i) for i in range(CHUNKS)]
    with tempfile.TemporaryDirectory() as folder:
        server = Neo4jLauncher(Path(folder), password=secrets.token_urlsafe(18), heap="2g").start()
        capability = Neo4jGraphCapability(server.uri, server.user, server.password, notifications_min_severity="OFF")
        driver = capability._driver
        try:
            GraphIndexer(capability, "warm-up").index_file_chunks(copy.deepcopy(chunks), FILE_ID)
            wipe(driver)
            first, again, floor_first, floor_again = [], [], [], []
            for round_number in range(ROUNDS):
                floor_index, indexer_index = f"floor-{round_number}", f"graph-{round_number}"
                statements = floor_statements(capability, floor_index, copy.deepcopy(chunks))
                floor_first.append(run_floor(driver, statements))
                floor_again.append(run_floor(driver, statements, delete_for=floor_index))
                indexer = GraphIndexer(capability, indexer_index)
                elapsed, result = run_indexer(indexer, copy.deepcopy(chunks))
                first.append(elapsed)
                again.append(run_indexer(indexer, copy.deepcopy(chunks))[0])
                wipe(driver)
        finally:
            capability.close()
            server.stop()
    print(
        f"graph indexing of {CHUNKS} chunks: {result['nodes_written']} nodes, {result['edges_written']} edges "
        f"({result['edges_skipped']} skipped)"
    )
    met = True
    for name, mine, floor in (("into an empty index", first, floor_first), ("re-indexing the file", again, floor_again)):
        ours, base = statistics.median(mine), statistics.median(floor)
        print(f"  {name}: index_file_chunks {ours:.2f} s, floor {base:.2f} s, ratio {ours / base:.2f} (target {TIME_TARGET})")
        met &= report("graph_indexing", f"index_file_chunks {name} / batched UNWIND MERGE", ours / base, "<=", TIME_TARGET)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
