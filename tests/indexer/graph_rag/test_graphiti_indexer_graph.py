"""The Graphiti indexer end to end: the scripted model extracts, Neo4j keeps the group's episodes."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest
from graph_rag_helpers import element
from kavo_core.concurrency import syncify
from kavo_datastore.graph_data_store.graphiti_graph_rag_data_store import GraphitiGraphRAGDataStore

from kavo_ferrant.indexer.graph.graphiti_graph_rag_indexer import GraphitiGraphRAGIndexer

# Outside pytest, Graphiti sends telemetry and writes an id under the home folder unless told not to.
OUTSIDE_PYTEST = """
import json, sys
sys.path.insert(0, sys.argv[1])
from graph_rag_helpers import OutsideConnectionGuard
from kavo_core.concurrency import syncify
from kavo_datastore.graph_data_store.graphiti_graph_rag_data_store import GraphitiGraphRAGDataStore
from kavo_inference.builder import build_em_invoker
from kavo_inference.lm_invoker.deterministic_lm_invoker import DeterministicLMInvoker

settings = json.load(sys.stdin)
with OutsideConnectionGuard() as guard:
    store = GraphitiGraphRAGDataStore(**settings, lm_invoker=DeterministicLMInvoker("m", "m"),
                                      em_invoker=build_em_invoker("deterministic/hash-8", config={"dimensions": 8}))
    syncify(store.delete_by_document_id)(document_id="none")
    syncify(store.close)()
from graphiti_core.telemetry.telemetry import is_telemetry_enabled
print(json.dumps({"attempts": guard.attempts, "telemetry": is_telemetry_enabled(), "pytest": "pytest" in sys.modules}))
"""

FILE_A, FILE_B = "perda-7-2024", "perwali-3-2025"
CHUNKS = {
    "c1": (FILE_A, "Dinas Pendidikan berkantor di Kota Bandung.", ["Dinas Pendidikan", "Kota Bandung"], "LOCATED_IN"),
    "c2": (FILE_A, "Walikota Bandung memimpin Pemerintah Kota.", ["Walikota Bandung", "Pemerintah Kota"], "LEADS"),
    "c3": (FILE_B, "Sekolah Rakyat dibina Kementerian Sosial.", ["Sekolah Rakyat", "Kementerian Sosial"], "GUIDED_BY"),
}


def _schema(name: str) -> str:
    return f'"title": "{name}"'


def _script(lm: Any) -> None:
    for _, text, (head, tail), relation in CHUNKS.values():
        entities = [{"name": name, "entity_type_id": 0} for name in (head, tail)]
        # Earlier episodes come along as context: match the text as the current message.
        lm.add_rule(contains=[_schema("ExtractedEntities"), f"<TEXT>\n{text}"], json={"extracted_entities": entities})
        edge = {"source_entity_name": head, "target_entity_name": tail, "relation_type": relation, "fact": text}
        lm.add_rule(contains=[_schema("ExtractedEdges"), f"<CURRENT_MESSAGE>\n{text}"], json={"edges": [edge]})
        resolutions = [{"id": number, "name": name, "duplicate_candidate_id": -1} for number, name in enumerate((head, tail))]
        lm.add_rule(contains=[_schema("NodeResolutions"), f'"name": "{head}"'], json={"entity_resolutions": resolutions})
    lm.add_rule(contains=_schema("EdgeTimestamps"), json={"valid_at": None, "invalid_at": None})
    lm.add_rule(contains=_schema("SummarizedEntities"), json={"summaries": []})
    lm.add_rule(contains=_schema("EdgeDuplicate"), json={"duplicate_facts": [], "contradicted_facts": []})


def _elements(*chunk_ids: str) -> list[dict[str, Any]]:
    return [element(CHUNKS[chunk_id][1], chunk_id, CHUNKS[chunk_id][0]) for chunk_id in chunk_ids]


def _group(session: Any, group_id: str) -> dict[str, Any]:
    def values(query: str) -> set[Any]:
        return {tuple(record.values()) if len(record) > 1 else record[0] for record in session.run(query, group_id=group_id)}

    return {
        "episodes": values(
            "MATCH (e:Episodic {group_id: $group_id}) RETURN e.name, e.kavo_chunk_id, e.kavo_document_id"
        ),
        "entities": values("MATCH (n:Entity {group_id: $group_id}) RETURN n.name"),
        "relations": values("MATCH (:Entity {group_id: $group_id})-[r:RELATES_TO]->(:Entity) RETURN r.name"),
    }


@pytest.fixture
def store(index_name: str, neo4j_connection: dict[str, str], lm_invoker: Any, em_invoker: Any) -> Iterator[GraphitiGraphRAGDataStore]:
    store = GraphitiGraphRAGDataStore(index_name, **neo4j_connection, lm_invoker=lm_invoker, em_invoker=em_invoker)
    yield store
    syncify(store.close)()


def test_adds_episodes_then_deletes_by_chunk_id_and_by_file(
    store: GraphitiGraphRAGDataStore, lm: Any, index_name: str, neo4j_session: Any
) -> None:
    _script(lm)
    indexer = GraphitiGraphRAGIndexer(store)

    assert indexer.index(_elements("c1", "c2"), file_id=FILE_A) == {"success": True, "error_message": "", "total": 2}
    assert indexer.index_chunks(_elements("c3")) == {"success": True, "error_message": "", "total": 1}
    assert _group(neo4j_session, index_name) == {
        "episodes": {("c1", "c1", FILE_A), ("c2", "c2", FILE_A), ("c3", "c3", FILE_B)},
        "entities": {name for _, _, names, _ in CHUNKS.values() for name in names},
        "relations": {"LOCATED_IN", "LEADS", "GUIDED_BY"},
    }

    assert indexer.delete(chunk_id="c2") == {"success": True, "error_message": ""}
    graph = _group(neo4j_session, index_name)
    assert graph["episodes"] == {("c1", "c1", FILE_A), ("c3", "c3", FILE_B)}
    assert graph["entities"] == {"Dinas Pendidikan", "Kota Bandung", "Sekolah Rakyat", "Kementerian Sosial"}

    assert indexer.delete(file_id=FILE_A) == {"success": True, "error_message": ""}
    assert _group(neo4j_session, index_name) == {
        "episodes": {("c3", "c3", FILE_B)},
        "entities": {"Sekolah Rakyat", "Kementerian Sosial"},
        "relations": {"GUIDED_BY"},
    }

    assert indexer.delete_file_chunks(FILE_B) == {"success": True, "error_message": ""}
    assert _group(neo4j_session, index_name) == {"episodes": set(), "entities": set(), "relations": set()}


@pytest.mark.parametrize(
    ("refused_group", "elements", "message"),
    [
        pytest.param("group one!", _elements("c1"), "group_id", id="refused-group-id"),
        pytest.param(None, [*_elements("c1"), element("Pasal 2", None, FILE_A)], "Element must have metadata with 'chunk_id' field", id="no-chunk-id"),
        pytest.param(None, [{"text": "Pasal 1"}], "metadata", id="no-metadata"),
    ],
)
def test_refused_input_gives_the_failure_dict_and_adds_nothing(
    lm: Any,
    neo4j_session: Any,
    index_name: str,
    neo4j_connection: dict[str, str],
    lm_invoker: Any,
    em_invoker: Any,
    refused_group: str | None,
    elements: list[dict[str, Any]],
    message: str,
) -> None:
    _script(lm)
    group = refused_group or index_name
    store = GraphitiGraphRAGDataStore(group, **neo4j_connection, lm_invoker=lm_invoker, em_invoker=em_invoker)
    try:
        result = GraphitiGraphRAGIndexer(store).index_file_chunks(elements, FILE_A)
    finally:
        syncify(store.close)()

    assert result["success"] is False and result["total"] == 0
    assert message in result["error_message"]
    assert lm.requests == []
    assert _group(neo4j_session, group) == {"episodes": set(), "entities": set(), "relations": set()}


def test_telemetry_is_off_outside_pytest(tmp_path: Path, index_name: str, neo4j_connection: dict[str, str]) -> None:
    environment = {key: value for key, value in os.environ.items() if key != "GRAPHITI_TELEMETRY_ENABLED"}
    outside = subprocess.run(
        [sys.executable, "-c", OUTSIDE_PYTEST, str(Path(__file__).parent)],
        input=json.dumps({"index_name": index_name, **neo4j_connection}),
        capture_output=True,
        text=True,
        timeout=300,
        cwd=tmp_path,
        env={**environment, "HOME": str(tmp_path)},
    )

    assert outside.returncode == 0, outside.stderr[-2000:]
    assert json.loads(outside.stdout.strip().splitlines()[-1]) == {"attempts": [], "telemetry": False, "pytest": False}
    assert list(tmp_path.iterdir()) == []
