"""The LightRAG indexer end to end: the scripted model extracts, Neo4j keeps the workspace's graph."""

from __future__ import annotations

import json
import os
import subprocess
import sys
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest
from graph_rag_helpers import DIMENSIONS, MODEL, MODEL_KEY, element
from kavo_datastore.graph_data_store.light_rag_data_store import BaseLightRAGDataStore
from lightrag.lightrag import always_get_an_event_loop

from kavo_ferrant.indexer.graph import LightRAGGraphRAGIndexer

DELIMITER = "<|#|>"
COMPLETE = "<|COMPLETE|>"
FILE = "perda-7-2024"
CHUNKS = {
    "c1": (
        "Dinas Pendidikan menetapkan Kurikulum Daerah.",
        [("Dinas Pendidikan", "Organization"), ("Kurikulum Daerah", "Concept")],
        [("Dinas Pendidikan", "Kurikulum Daerah", "menetapkan")],
    ),
    "c2": ("Kurikulum Daerah berlaku di Kota Bandung.", [("Kurikulum Daerah", "Concept"), ("Kota Bandung", "Location")], []),
    "c3": ("Walikota Bandung mengawasi sekolah.", [("Walikota Bandung", "Person")], []),
}
# A later process: a new store over the same folder and workspace deletes the file, with nothing
# beyond loopback reachable. LightRAG reads a ".env" of the current folder at import: it runs in an
# empty one.
LATER_PROCESS = """
import json, sys
sys.path.insert(0, sys.argv[1])
from graph_rag_helpers import OutsideConnectionGuard
from kavo_datastore.graph_data_store.light_rag_data_store import BaseLightRAGDataStore
from kavo_inference.builder import build_em_invoker
from kavo_inference.lm_invoker import build_lm_invoker
from kavo_ferrant.indexer.graph import LightRAGGraphRAGIndexer

settings = json.load(sys.stdin)
with OutsideConnectionGuard() as guard:
    lm = build_lm_invoker(settings.pop("model"), credentials=settings.pop("key"), config={"base_url": settings.pop("base_url")})
    em = build_em_invoker(f"deterministic/hash-{settings['embedding_dim']}", config={"dimensions": settings["embedding_dim"]})
    file_id = settings.pop("file_id")
    result = LightRAGGraphRAGIndexer(BaseLightRAGDataStore(**settings, lm_invoker=lm, em_invoker=em)).delete_file_chunks(file_id)
print(json.dumps({"result": result, "attempts": guard.attempts, "tiktoken": "tiktoken" in sys.modules}))
"""


def _extraction(entities: list[tuple[str, str]], relations: list[tuple[str, str, str]]) -> str:
    rows = [f"entity{DELIMITER}{name}{DELIMITER}{kind}{DELIMITER}{name} is named in the regulation." for name, kind in entities]
    rows += [
        f"relation{DELIMITER}{head}{DELIMITER}{tail}{DELIMITER}{keyword}{DELIMITER}{head} {keyword} {tail}."
        for head, tail, keyword in relations
    ]
    return "\n".join([*rows, COMPLETE])


def _script(lm: Any, chunk_ids: tuple[str, ...] = tuple(CHUNKS)) -> None:
    lm.add_rule(contains="Based on the last extraction task", text=COMPLETE)
    for chunk_id in chunk_ids:
        text, entities, relations = CHUNKS[chunk_id]
        lm.add_rule(contains=text, text=_extraction(entities, relations))


def _elements(*chunk_ids: str) -> list[dict[str, Any]]:
    return [element(CHUNKS[chunk_id][0], chunk_id, FILE) for chunk_id in chunk_ids]


def _graph(session: Any, workspace: str) -> tuple[set[str], set[tuple[str, ...]]]:
    nodes = {record["id"] for record in session.run(f"MATCH (n:`{workspace}`) RETURN n.entity_id AS id")}
    edges = {
        tuple(sorted((record["a"], record["b"])))
        for record in session.run(f"MATCH (a:`{workspace}`)-[]-(b:`{workspace}`) RETURN a.entity_id AS a, b.entity_id AS b")
    }
    return nodes, edges


def _recorded_chunk_ids(session: Any, workspace: str) -> list[list[str]]:
    query = "MATCH (f:KavoLightRAGFile {workspace: $workspace}) RETURN f.chunk_ids AS ids"
    return [record["ids"] for record in session.run(query, workspace=workspace)]


@pytest.fixture
def settings(tmp_path: Path, index_name: str, neo4j_connection: dict[str, str]) -> dict[str, Any]:
    return {"index_name": index_name, "working_dir": str(tmp_path / "rag"), **neo4j_connection, "embedding_dim": DIMENSIONS}


@pytest.fixture
def store(settings: dict[str, Any], lm_invoker: Any, em_invoker: Any) -> Iterator[BaseLightRAGDataStore]:
    store = BaseLightRAGDataStore(**settings, lm_invoker=lm_invoker, em_invoker=em_invoker)
    yield store
    always_get_an_event_loop().run_until_complete(store.close())


def test_indexes_a_file_then_deletes_a_chunk_then_the_file_from_a_later_process(
    store: BaseLightRAGDataStore, settings: dict[str, Any], lm: Any, index_name: str, neo4j_session: Any, tmp_path: Path
) -> None:
    _script(lm)
    current_folder = set(os.listdir())
    indexer = LightRAGGraphRAGIndexer(store)

    assert indexer.index_file_chunks(_elements("c1", "c2", "c3"), FILE) == {"success": True, "error_message": "", "total": 3}
    assert set(os.listdir()) == current_folder
    assert [path.name for path in tmp_path.iterdir()] == ["rag"]
    nodes, edges = _graph(neo4j_session, index_name)
    assert nodes == {"Dinas Pendidikan", "Kurikulum Daerah", "Kota Bandung", "Walikota Bandung"}
    assert edges == {("Dinas Pendidikan", "Kurikulum Daerah")}
    assert _recorded_chunk_ids(neo4j_session, index_name) == [["c1", "c2", "c3"]]

    assert indexer.delete_chunk("c3", "another-file") == {"success": True, "error_message": ""}
    assert _graph(neo4j_session, index_name)[0] == {"Dinas Pendidikan", "Kurikulum Daerah", "Kota Bandung"}
    assert _recorded_chunk_ids(neo4j_session, index_name) == [["c1", "c2"]]

    empty_folder = tmp_path / "later"
    empty_folder.mkdir()
    later = subprocess.run(
        [sys.executable, "-c", LATER_PROCESS, str(Path(__file__).parent)],
        input=json.dumps({**settings, "file_id": FILE, "model": MODEL, "key": MODEL_KEY, "base_url": f"{lm.url}/v1"}),
        capture_output=True,
        text=True,
        timeout=300,
        cwd=empty_folder,
    )
    assert later.returncode == 0, later.stderr[-2000:]
    assert json.loads(later.stdout.strip().splitlines()[-1]) == {
        "result": {"success": True, "error_message": ""},
        "attempts": [],
        "tiktoken": False,  # the engine counts tokens locally and never loads a downloaded encoding
    }
    assert list(empty_folder.iterdir()) == []
    assert _graph(neo4j_session, index_name) == (set(), set())
    assert _recorded_chunk_ids(neo4j_session, index_name) == []


def test_a_failed_extraction_is_reported_and_can_be_indexed_again(
    store: BaseLightRAGDataStore, lm: Any, index_name: str, neo4j_session: Any
) -> None:
    indexer = LightRAGGraphRAGIndexer(store)  # no rule: the model answers 422

    failed = indexer.index_file_chunks(_elements("c3"), FILE)

    assert failed["success"] is False and failed["total"] == 0
    assert "failed to index 1 of 1 chunks: c3" in failed["error_message"]
    assert "no scripted answer" in failed["error_message"]
    assert _recorded_chunk_ids(neo4j_session, index_name) == []

    _script(lm, ("c3",))
    assert indexer.index_file_chunks(_elements("c3"), FILE)["success"] is True
    assert _graph(neo4j_session, index_name)[0] == {"Walikota Bandung"}


MISSING_METADATA = {"text": "Pasal 1"}
NO_SOURCE = {"text": "Pasal 1", "metadata": {"source_type": "pdf", "loaded_datetime": "2026-01-05", "chunk_id": "c9"}}


@pytest.mark.parametrize(
    ("elements", "message"),
    [
        pytest.param([*_elements("c1"), element("Pasal 2", None, FILE)], "chunk_id", id="no-chunk-id"),
        pytest.param([MISSING_METADATA], "metadata", id="no-metadata"),
        pytest.param([NO_SOURCE], "source", id="no-source"),
    ],
)
def test_malformed_chunks_fail_before_anything_is_inserted(
    store: BaseLightRAGDataStore, lm: Any, index_name: str, neo4j_session: Any, elements: list[dict[str, Any]], message: str
) -> None:
    indexer = LightRAGGraphRAGIndexer(store)

    result = indexer.index_file_chunks(elements, FILE)

    assert result["success"] is False and result["total"] == 0
    assert message in result["error_message"]
    assert lm.requests == []
    assert _recorded_chunk_ids(neo4j_session, index_name) == []
    assert indexer.index_file_chunks([], FILE) == {"success": True, "error_message": "", "total": 0}
