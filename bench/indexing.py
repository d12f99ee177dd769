"""10,000 chunks with precomputed vectors into the embedded Chroma store through VectorDBIndexer.

The floor is chromadb's own ``collection.add`` of the same records in batches of the same size,
measured in the same run; the target is a ratio of at most 1.3. Each side runs in a fresh
folder, best of three.
"""

from __future__ import annotations

import logging
import random
import sys
import tempfile
import time
from pathlib import Path
from typing import Any

import chromadb
from chromadb.config import Settings

from _figures import report

from kavo_ferrant.indexer.vector import VectorDBIndexer

CHUNKS = 10_000
DIMENSIONS = 384
BATCH_SIZE = 100
ROUNDS = 3
TARGET_RATIO = 1.3


class PrecomputedVectorIndexer(VectorDBIndexer):
    """Takes each chunk's vector from a table instead of an embedding model."""

    def __init__(self, vectors: dict[str, list[float]]) -> None:
        super().__init__()
        self.vectors = vectors

    def _embed_inputs(self, vector_capability: Any, inputs: list[str]) -> list[list[float]]:
        return [self.vectors[text] for text in inputs]


def make_records() -> tuple[list[dict[str, Any]], dict[str, list[float]]]:
    rng = random.Random(7)
    elements, vectors = [], {}
    for n in range(1, CHUNKS + 1):
        text = f"Pasal {n}. Setiap orang berhak atas pekerjaan dan penghidupan yang layak, bagian {n}."
        vectors[text] = [rng.random() for _ in range(DIMENSIONS)]
        elements.append(
            {
                "text": text,
                "structure": "uncategorized",
                "metadata": {
                    "source": "regulation.pdf",
                    "source_type": "pdf",
                    "loaded_datetime": "2025-01-01 09:00:00",
                    "page_number": n // 3 + 1,
                    "file_id": "bench-file",
                    "chunk_id": f"bench-file-StructuredElementChunker-1000-0-{n}",
                    "previous_chunk": f"bench-file-StructuredElementChunker-1000-0-{n - 1}" if n > 1 else None,
                    "next_chunk": f"bench-file-StructuredElementChunker-1000-0-{n + 1}" if n < CHUNKS else None,
                    "order": float(n),
                },
            }
        )
    return elements, vectors


def time_indexer(elements: list[dict[str, Any]], vectors: dict[str, list[float]], folder: Path) -> float:
    indexer = PrecomputedVectorIndexer(vectors)
    settings = {
        "em_invoker_kwargs": {"model_id": "deterministic/unused", "config": {"dimensions": DIMENSIONS}},
        "db_engine": "chroma",
        "db_config": {"collection_name": "bench-indexer", "persist_directory": str(folder)},
        "batch_size": BATCH_SIZE,
    }
    start = time.perf_counter()
    result = indexer.index_file_chunks(elements, "bench-file", **settings)
    elapsed = time.perf_counter() - start
    if result != {"success": True, "error_message": "", "total": CHUNKS}:
        sys.exit(f"indexing failed: {result}")
    return elapsed


def time_floor(elements: list[dict[str, Any]], vectors: dict[str, list[float]], folder: Path) -> float:
    client = chromadb.PersistentClient(path=str(folder), settings=Settings(anonymized_telemetry=False))
    collection = client.get_or_create_collection("bench-floor", embedding_function=None)
    ids = [e["metadata"]["chunk_id"] for e in elements]
    documents = [e["text"] for e in elements]
    metadatas = [{k: v for k, v in e["metadata"].items() if v is not None} for e in elements]
    embeddings = [vectors[text] for text in documents]
    start = time.perf_counter()
    for at in range(0, CHUNKS, BATCH_SIZE):
        end = at + BATCH_SIZE
        collection.add(ids=ids[at:end], embeddings=embeddings[at:end], documents=documents[at:end],
                       metadatas=metadatas[at:end])
    elapsed = time.perf_counter() - start
    if collection.count() != CHUNKS:
        sys.exit(f"floor wrote {collection.count()} records")
    return elapsed


def main() -> None:
    logging.disable(logging.INFO)
    elements, vectors = make_records()
    indexer_times, floor_times = [], []
    with tempfile.TemporaryDirectory() as root:
        for round_number in range(ROUNDS):
            floor_times.append(time_floor(elements, vectors, Path(root) / f"floor-{round_number}"))
            indexer_times.append(time_indexer(elements, vectors, Path(root) / f"indexer-{round_number}"))
    floor, ours = min(floor_times), min(indexer_times)
    ratio = ours / floor
    print(f"chromadb collection.add (floor): {floor:.2f} s for {CHUNKS} chunks")
    print(f"VectorDBIndexer.index_file_chunks: {ours:.2f} s for {CHUNKS} chunks")
    print(f"ratio {ratio:.2f} (target <= {TARGET_RATIO})")
    if not report("indexing", "vector indexer / store floor", ratio, "<=", TARGET_RATIO):
        sys.exit(1)


if __name__ == "__main__":
    main()
