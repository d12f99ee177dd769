"""The graph RAG indexers on 200 generated regulation chunks, each against its library called directly.

Every run goes through the same store kind on the embedded Neo4j of services/neo4j/ and the same
instantly answering model (a local invoker that extracts the chunk's two named bodies), so the
indexers' own share is the conversion of element dicts. Floors, measured in the same run:
- LightRAG: the engine's `insert` on the same texts and ids, plus the store's file mapping;
- Graphiti: the store's `insert` with the same chunks;
- LlamaIndex (Neo4j store): the index's `insert_nodes` with equal nodes.
Each round indexes into a fresh workspace, group or document; the best of the rounds counts, after
a small warm-up round.
Target: every ratio at most 1.05.
"""

from __future__ import annotations

import json
import logging
import re
import secrets
import sys
import tempfile
import time
from collections.abc import Callable, Sequence
from pathlib import Path
from typing import Any

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "services"))

from _figures import report  # noqa: E402
from kavo_core.concurrency import syncify  # noqa: E402
from kavo_core.schema import Chunk  # noqa: E402
from kavo_datastore.graph_data_store.graphiti_graph_rag_data_store import GraphitiGraphRAGDataStore  # noqa: E402
from kavo_datastore.graph_data_store.light_rag_data_store import BaseLightRAGDataStore  # noqa: E402
from kavo_datastore.graph_data_store.llama_index_neo4j_graph_rag_data_store import (  # noqa: E402
    LlamaIndexNeo4jGraphRAGDataStore,
)
from kavo_inference.builder import build_em_invoker  # noqa: E402
from kavo_inference.lm_invoker import BaseLMInvoker  # noqa: E402
from kavo_inference.schema import Attachment, LMOutput  # noqa: E402
from lightrag.lightrag import always_get_an_event_loop  # noqa: E402
from neo4j_launcher import Neo4jLauncher  # noqa: E402

from kavo_ferrant.indexer.graph import LightRAGGraphRAGIndexer, LlamaIndexGraphRAGIndexer  # noqa: E402
from kavo_ferrant.indexer.graph.graphiti_graph_rag_indexer import GraphitiGraphRAGIndexer  # noqa: E402
from kavo_ferrant.model.element import Element  # noqa: E402

CHUNKS = 200
WARM_UP = 20
# A LlamaIndex run takes under a second, the others near twenty: more rounds where noise weighs more.
ROUNDS = {"LightRAG": 3, "Graphiti": 3, "LlamaIndex": 9}
TARGET = 1.05
DIMENSIONS = 32
FILE_ID = "perda-12-2024.pdf"
BODIES = re.compile(r"(Dinas Wilayah \d+|Peraturan Daerah Nomor \d+)")
LIGHTRAG = ("<|#|>", "<|COMPLETE|>")


def regulation_chunks() -> list[dict[str, Any]]:
    """Articles of a generated regional regulation, each naming an office and a regulation it applies."""
    chunks = []
    for i in range(CHUNKS):
        text = (
            f"Pasal {i + 1}\n(1) Dinas Wilayah {i % 40} melaksanakan Peraturan Daerah Nomor {i // 5} "
            f"dalam urusan pemerintahan bidang {['pendidikan', 'kesehatan', 'pekerjaan umum'][i % 3]}.\n"
            f"(2) Pelaksanaan sebagaimana dimaksud pada ayat (1) dilaporkan setiap {i % 12 + 1} bulan."
        )
        metadata = {
            "source": FILE_ID, "source_type": "pdf", "loaded_datetime": "2026-01-05T10:00:00", "file_id": FILE_ID,
            "chunk_id": f"perda-12-2024-pasal-{i + 1}", "page": i // 4 + 1, "coordinates": [[72, 90], [520, 180]],
        }  # fmt: skip
        chunks.append({"text": text, "structure": "article", "metadata": metadata})
    return chunks


class InstantModel(BaseLMInvoker):
    """Answers each library's extraction prompts at once, from the named bodies of the current text."""

    async def invoke(self, system_prompt: str, user_prompt: str, attachments: Sequence[Attachment] | None = None) -> LMOutput:
        prompt = user_prompt
        if "---Input Text---" in prompt:
            return LMOutput(text=_lightrag_rows(_section(prompt, "---Input Text---", "---Output---")))
        if "Based on the last extraction task" in prompt:
            return LMOutput(text=LIGHTRAG[1])
        if "INITIAL ONTOLOGY" in prompt:
            return LMOutput(text=_llama_triplets(prompt.rsplit("Text:", 1)[-1]))
        title = re.search(r'"title": "(\w+)", "type": "object"}\s*$', prompt)
        if title is None:
            return LMOutput(text="A body named in the regulation.")
        return LMOutput(text="", structured_output=_graphiti_answer(title.group(1), prompt))


def _section(prompt: str, start: str, end: str) -> str:
    return prompt.split(start, 1)[-1].split(end, 1)[0]


def _bodies(text: str) -> list[str]:
    return list(dict.fromkeys(BODIES.findall(text)))


def _lightrag_rows(text: str) -> str:
    bodies = _bodies(text)
    delimiter, complete = LIGHTRAG
    rows = [f"entity{delimiter}{name}{delimiter}Organization{delimiter}{name} is named in the regulation." for name in bodies]
    if len(bodies) == 2:
        rows.append(f"relation{delimiter}{bodies[0]}{delimiter}{bodies[1]}{delimiter}melaksanakan{delimiter}{bodies[0]} melaksanakan {bodies[1]}.")
    return "\n".join([*rows, complete])


def _llama_triplets(text: str) -> str:
    bodies = _bodies(text)
    if len(bodies) < 2:
        return "[]"
    return json.dumps([{"head": bodies[0], "head_type": "ORGANIZATION", "relation": "IMPLEMENTS", "tail": bodies[1], "tail_type": "REGULATION"}])


def _graphiti_answer(schema: str, prompt: str) -> dict[str, Any]:
    if schema == "ExtractedEntities":
        bodies = _bodies(_section(prompt, "<TEXT>", "</TEXT>"))
        return {"extracted_entities": [{"name": name, "entity_type_id": 0} for name in bodies]}
    if schema == "ExtractedEdges":
        bodies = _bodies(_section(prompt, "<CURRENT_MESSAGE>", "</CURRENT_MESSAGE>"))
        fact = f"{bodies[0]} melaksanakan {bodies[1]}." if len(bodies) == 2 else ""
        edges = [{"source_entity_name": bodies[0], "target_entity_name": bodies[1], "relation_type": "IMPLEMENTS", "fact": fact}] if fact else []
        return {"edges": edges}
    if schema == "NodeResolutions":
        count = int(re.search(r"ENTITIES contains (\d+) entities", prompt).group(1))  # type: ignore[union-attr]
        return {"entity_resolutions": [{"id": i, "name": "", "duplicate_candidate_id": -1} for i in range(count)]}
    nothing_more = {
        "EdgeTimestamps": {"valid_at": None, "invalid_at": None},
        "EdgeDuplicate": {"duplicate_facts": [], "contradicted_facts": []},
        "SummarizedEntities": {"summaries": []},
    }
    return nothing_more.get(schema, {})


def timed(operation: Callable[[], Any]) -> float:
    started = time.perf_counter()
    operation()
    return time.perf_counter() - started


def measured(
    floor: Callable[[], Any], indexer: Callable[[], Any], indexer_first: bool, reset: Callable[[], Any] = lambda: None
) -> tuple[float, float]:
    """The floor's and the indexer's times, run in the given order (alternated between rounds),
    each after ``reset`` (not timed)."""
    order = [indexer, floor] if indexer_first else [floor, indexer]
    times = {}
    for operation in order:
        reset()
        times[operation] = timed(operation)
    return times[floor], times[indexer]


def _checked(result: dict[str, Any]) -> None:
    assert result["success"], result["error_message"]


def _run(awaitable: Any) -> None:
    always_get_an_event_loop().run_until_complete(awaitable)


def light_rag_round(
    name: str, chunks: list[dict[str, Any]], settings: dict[str, Any], folder: Path, indexer_first: bool
) -> tuple[float, float]:
    def store(kind: str) -> BaseLightRAGDataStore:
        built = BaseLightRAGDataStore(f"{kind}_{name}", folder / kind, **settings, embedding_dim=DIMENSIONS)
        _run(built.ensure_initialized())
        return built

    records = Element.from_list_dict(chunks)
    texts, ids = [record.text for record in records], [record.metadata.chunk_id for record in records]
    floor_store, indexer_store = store("floor"), store("indexer")

    def floor() -> None:
        floor_store.instance.insert(input=texts, ids=ids)
        _run(floor_store.map_file_id_to_chunk_ids_using_graph(FILE_ID, ids))

    indexer = LightRAGGraphRAGIndexer(indexer_store)
    try:
        return measured(floor, lambda: _checked(indexer.index_file_chunks(chunks, FILE_ID)), indexer_first)
    finally:
        for built in (floor_store, indexer_store):
            _run(built.close())


def graphiti_round(name: str, chunks: list[dict[str, Any]], settings: dict[str, Any], indexer_first: bool) -> tuple[float, float]:
    floor_store = GraphitiGraphRAGDataStore(f"floor_{name}", **settings)
    indexer_store = GraphitiGraphRAGDataStore(f"indexer_{name}", **settings)
    records = Element.from_list_dict(chunks)
    same = [Chunk(id=record.metadata.chunk_id, content=record.text, metadata={"document_id": FILE_ID}) for record in records]
    indexer = GraphitiGraphRAGIndexer(indexer_store)
    try:
        for built in (floor_store, indexer_store):  # the schema is built once per store, outside the timing
            syncify(built.insert)(chunks=[])
        return measured(
            lambda: syncify(floor_store.insert)(chunks=same),
            lambda: _checked(indexer.index_file_chunks(chunks, FILE_ID)),
            indexer_first,
        )
    finally:
        for built in (floor_store, indexer_store):
            syncify(built.close)()


def llama_index_round(
    name: str, chunks: list[dict[str, Any]], store: LlamaIndexNeo4jGraphRAGDataStore, indexer_first: bool
) -> tuple[float, float]:
    indexer = LlamaIndexGraphRAGIndexer(store, num_workers=4)
    floor_document, indexer_document = f"floor-{name}", f"indexer-{name}"
    nodes = indexer._create_text_nodes(Element.from_list_dict(chunks), document_id=floor_document)
    return measured(
        lambda: indexer._index.insert_nodes(nodes),
        lambda: _checked(indexer.index_file_chunks(chunks, indexer_document)),
        indexer_first,
        reset=lambda: _empty_llama_graph(store),
    )


def _empty_llama_graph(store: LlamaIndexNeo4jGraphRAGDataStore) -> None:
    """Both runs merge the same entities: each starts from a graph without the other's."""
    store._driver.execute_query("MATCH (n:__Node__) DETACH DELETE n")


def main() -> None:
    logging.disable(logging.WARNING)
    chunks = regulation_chunks()
    model = InstantModel("instant")
    embedder = build_em_invoker(f"deterministic/hash-{DIMENSIONS}", config={"dimensions": DIMENSIONS})
    timings: dict[str, tuple[list[float], list[float]]] = {name: ([], []) for name in ROUNDS}

    def add(name: str, measured: tuple[float, float]) -> None:
        timings[name][0].append(measured[0])
        timings[name][1].append(measured[1])

    with tempfile.TemporaryDirectory() as root:
        server = Neo4jLauncher(Path(root) / "neo4j", password=secrets.token_urlsafe(18), heap="2g").start()
        connection = {"uri": server.uri, "user": server.user, "password": server.password}
        settings = {**connection, "lm_invoker": model, "em_invoker": embedder}
        llama_store = LlamaIndexNeo4jGraphRAGDataStore(**settings)
        try:
            warm_up = chunks[:WARM_UP]  # first connections and schemas, not counted
            light_rag_round("warm", warm_up, settings, Path(root) / "warm", False)
            graphiti_round("warm", warm_up, settings, False)
            for warm_round in range(3):  # sub-second runs: let Neo4j settle first
                llama_index_round(f"warm{warm_round}", chunks, llama_store, False)
            for round_number in range(max(ROUNDS.values())):
                name, indexer_first = f"r{round_number}", round_number % 2 == 1
                if round_number < ROUNDS["LightRAG"]:
                    add("LightRAG", light_rag_round(name, chunks, settings, Path(root) / name, indexer_first))
                if round_number < ROUNDS["Graphiti"]:
                    add("Graphiti", graphiti_round(name, chunks, settings, indexer_first))
                add("LlamaIndex", llama_index_round(name, chunks, llama_store, indexer_first))
        finally:
            llama_store.close()
            server.stop()
    met = True
    print(f"graph RAG indexing of {CHUNKS} regulation chunks (best of {ROUNDS} rounds)")
    for key, (floors, ours) in timings.items():
        ratio = min(ours) / min(floors)
        print(f"  {key}: index_file_chunks {min(ours):.2f} s, floor {min(floors):.2f} s, ratio {ratio:.3f} (target <= {TARGET})")
        met &= report("graph_rag_indexing", f"{key} indexer / library floor", ratio, "<=", TARGET)
    if not met:
        sys.exit(1)


if __name__ == "__main__":
    main()
