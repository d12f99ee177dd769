from __future__ import annotations

import logging
from typing import Any

import httpx
import pytest
from indexer_helpers import DETERMINISTIC, chunk_dicts
from kavo_core.schema import Chunk
from kavo_datastore.data_store.base import BaseVectorCapability
from kavo_inference.em_invoker import DeterministicEMInvoker

from kavo_ferrant.indexer.vector import VectorDBIndexer


class ScriptedCapability(BaseVectorCapability):
    """A vector capability whose writes fail with the scripted errors first."""

    def __init__(self, failures: list[Exception] | None = None, vectors_short_by: int = 0) -> None:
        super().__init__(DeterministicEMInvoker("test", dimensions=4))
        self.failures = list(failures or [])
        self.vectors_short_by = vectors_short_by
        self.written: list[list[tuple[Chunk, Any]]] = []
        self.embed_calls = 0
        original = self.em_invoker.invoke

        async def counting_invoke(inputs: list[str]) -> list[list[float]]:
            self.embed_calls += 1
            vectors = await original(inputs)
            return vectors[: len(vectors) - self.vectors_short_by]

        self.em_invoker.invoke = counting_invoke

    async def create_from_vector(self, chunk_vectors):
        if self.failures:
            raise self.failures.pop(0)
        self.written.append(list(chunk_vectors))

    async def delete(self, filters):
        return None

    async def update(self, update_values, filters):
        return None


def chunks(count: int) -> list[Chunk]:
    return [Chunk(id=f"c{n}", content=f"text {n}", metadata={}) for n in range(count)]


@pytest.fixture
def indexer() -> VectorDBIndexer:
    return VectorDBIndexer()


def test_batches_are_written_in_order_and_counted(indexer):
    capability = ScriptedCapability()
    batches = indexer._split_into_batches(chunks(250), 100)
    assert [len(batch) for batch in batches] == [100, 100, 50]
    assert indexer._process_batches(batches, capability) == 250
    assert [[chunk.id for chunk, _ in batch][0] for batch in capability.written] == ["c0", "c100", "c200"]
    assert indexer._split_into_batches([], 100) == []


def test_retryable_failures_are_retried_at_once_without_embedding_again(indexer, caplog):
    capability = ScriptedCapability([httpx.ConnectTimeout("slow"), httpx.ConnectTimeout("slow")])
    assert indexer._process_batches([chunks(100)], capability) == 100
    warnings = [r.getMessage() for r in caplog.records if r.levelno == logging.WARNING]
    assert warnings == [
        "Attempt 1 for batch #1 (size: 100) failed with error: slow",
        "Attempt 2 for batch #1 (size: 100) failed with error: slow",
    ]
    assert capability.embed_calls == 1


@pytest.mark.parametrize(("max_retries", "attempts"), [(3, 3), (5, 5), (1, 1), (0, 1), (-1, 1)])
def test_max_retries_bounds_the_attempts(indexer, max_retries, attempts):
    capability = ScriptedCapability([httpx.ConnectError("refused")] * 10)
    with pytest.raises(httpx.ConnectError):
        indexer._write_chunks_with_retry(chunks(1), capability, max_retries, "chunk 'c0'")
    assert len(capability.failures) == 10 - attempts


def test_other_write_errors_are_not_retried(indexer, caplog):
    capability = ScriptedCapability([RuntimeError("disk full")])
    with pytest.raises(RuntimeError, match="disk full"):
        indexer._process_batches([chunks(2), chunks(2)], capability)
    errors = [r for r in caplog.records if r.levelno == logging.ERROR]
    assert [r.getMessage() for r in errors] == ["Exception during batch processing: RuntimeError: disk full"]
    assert errors[0].exc_info is not None
    assert capability.written == []


def test_short_embeddings_fail_before_any_write(indexer, caplog):
    capability = ScriptedCapability(vectors_short_by=1)
    with pytest.raises(ValueError, match="returned 99 vectors for 100 chunks"):
        indexer._write_chunks_with_retry(chunks(100), capability, 3, "batch #1")
    assert capability.written == [] and caplog.records == []


class SkippingIndexer(VectorDBIndexer):
    def _build_write_payload(self, chunks, vector_capability):
        return []


class DoublingIndexer(VectorDBIndexer):
    def _build_write_payload(self, chunks, vector_capability):
        return 2 * super()._build_write_payload(chunks, vector_capability)


def test_payload_overrides_show_in_the_totals(chroma_config, caplog):
    settings = {"em_invoker_kwargs": DETERMINISTIC, "db_engine": "chroma", "db_config": chroma_config}
    doubled = DoublingIndexer()
    assert doubled._process_batches([chunks(3)], ScriptedCapability()) == 6

    skipping = SkippingIndexer()
    assert skipping.index_file_chunks(chunk_dicts("f1", 7), "f1", **settings)["total"] == 0
    assert "Wrote 0 records from 7 chunks: every chunk was skipped." in caplog.text
    element = chunk_dicts("f1", 1)[0]
    expected = f"The write payload for chunk '{element['metadata']['chunk_id']}' is empty, so nothing was indexed."
    assert skipping.index_chunk(element, **settings) == {"success": False, "error_message": expected, "chunk_id": None}
    assert VectorDBIndexer().get_chunk(element["metadata"]["chunk_id"], "f1", **settings) is None
    assert VectorDBIndexer().index_chunk(element, **settings)["success"]
    assert skipping.update_chunk(element, **settings)["error_message"] == expected
    assert VectorDBIndexer().get_chunk(element["metadata"]["chunk_id"], "f1", **settings) is not None
