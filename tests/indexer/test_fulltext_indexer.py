from __future__ import annotations

import logging
import uuid

import pytest
from elasticsearch import ConnectionTimeout
from indexer_helpers import chunk_dicts
from kavo_core.schema import Chunk
from kavo_datastore.data_store.base import BaseFulltextCapability

from kavo_ferrant.indexer.fulltext import FulltextDBIndexer


@pytest.fixture
def indexer() -> FulltextDBIndexer:
    return FulltextDBIndexer()


def stored_texts(indexer, file_id, settings):
    return [chunk["text"] for chunk in indexer.get_file_chunks(file_id, size=100, **settings)["chunks"]]


def test_replace_page_update_and_delete(indexer, store):
    assert indexer.index_file_chunks(chunk_dicts("f1", 30), "f1", **store)["total"] == 30
    assert indexer.index_file_chunks(chunk_dicts("f1", 45), "f1", **store) == {
        "success": True, "error_message": "", "total": 45
    }
    page = indexer.get_file_chunks("f1", page=1, **store)
    assert page["pagination"] == {
        "page": 1, "size": 20, "total_chunks": 45, "total_pages": 3, "has_next": True, "has_previous": True
    }
    assert [c["metadata"]["order"] for c in page["chunks"]] == [float(n) for n in range(21, 41)]

    element = chunk_dicts("f1", 45)[0]
    chunk_id = element["metadata"]["chunk_id"]
    element["text"] = "rewritten"
    assert indexer.update_chunk(element, **store) == {"success": True, "error_message": "", "chunk_id": chunk_id}
    assert indexer.update_chunk_metadata(chunk_id, "f1", {"page_number": 9, "file_id": "x"}, **store)["success"]
    chunk = indexer.get_chunk(chunk_id, "f1", **store)
    assert (chunk["text"], chunk["metadata"]["page_number"], chunk["metadata"]["file_id"]) == ("rewritten", 9, "f1")
    assert "em_invoker_kwargs" not in chunk["metadata"]

    assert indexer.delete_chunk(chunk_id, "f1", **store) == {"success": True, "error_message": ""}
    assert indexer.get_chunk(chunk_id, "f1", **store) is None
    assert indexer.delete_file_chunks("f1", **store)["success"]
    assert indexer.get_file_chunks("f1", **store)["pagination"]["total_chunks"] == 0


@pytest.mark.parametrize(
    ("page", "size", "orders", "total_pages", "has_next"),
    [
        pytest.param(5, 8, range(41, 46), 6, False, id="last-short-page-5-of-45"),
        pytest.param(2, 20, range(41, 46), 3, False, id="last-short-page-2"),
        pytest.param(6, 8, range(0), 6, False, id="past-the-end"),
        pytest.param(4, 8, range(33, 41), 6, True, id="full-page-4"),
    ],
)
def test_a_later_page_counts_all_of_the_files_chunks(indexer, store, page, size, orders, total_pages, has_next):
    indexer.index_file_chunks(chunk_dicts("f1", 45), "f1", **store)
    result = indexer.get_file_chunks("f1", page=page, size=size, **store)
    assert [c["metadata"]["order"] for c in result["chunks"]] == [float(n) for n in orders]
    assert result["pagination"] == {
        "page": page, "size": size, "total_chunks": 45, "total_pages": total_pages,
        "has_next": has_next, "has_previous": True,
    }


def test_a_bad_element_raises_and_leaves_the_stored_chunks_in_place(indexer, store):
    indexer.index_file_chunks(chunk_dicts("f1", 3), "f1", **store)
    bad = chunk_dicts("f1", 2)
    del bad[0]["metadata"]["chunk_id"]
    with pytest.raises(AttributeError, match="Missing required metadata field: 'chunk_id'"):
        indexer.index_file_chunks(bad, "f1", **store)
    assert stored_texts(indexer, "f1", store) == ["chunk text 1", "chunk text 2", "chunk text 3"]


def test_absent_chunks_and_empty_patches(indexer, store, caplog):
    caplog.set_level(logging.INFO)
    element = chunk_dicts("f1", 1)[0]
    chunk_id = element["metadata"]["chunk_id"]
    not_found = f"Chunk not found for chunk_id '{chunk_id}' and file_id 'f1'"
    assert indexer.update_chunk(element, **store) == {"success": False, "error_message": not_found, "chunk_id": chunk_id}
    assert indexer.update_chunk_metadata(chunk_id, "f1", {}, **store) == {"success": False, "error_message": not_found}
    indexer.index_chunk(element, **store)
    assert indexer.update_chunk_metadata(chunk_id, "f1", {"chunk_id": "x", "file_id": "y"}, **store)["success"]
    assert "nothing to update" in caplog.text


def test_the_count_is_skipped_when_the_first_page_holds_every_chunk(indexer, search_engine):
    index = f"chunks-{uuid.uuid4().hex}"
    settings = {"db_engine": "elasticsearch", "db_config": {"index_name": index, "url": search_engine.url}}
    counts = lambda: sum(r["path"] == f"/{index}/_count" for r in search_engine.requests)  # noqa: E731
    indexer.index_file_chunks(chunk_dicts("f1", 7), "f1", **settings)
    assert indexer.get_file_chunks("f1", **settings)["pagination"]["total_chunks"] == 7
    assert counts() == 0
    indexer.index_file_chunks(chunk_dicts("f1", 20), "f1", **settings)
    assert indexer.get_file_chunks("f1", **settings)["pagination"]["total_pages"] == 1
    assert counts() == 1


@pytest.mark.parametrize(
    ("call", "error", "message"),
    [
        pytest.param(lambda ix: ix.index_file_chunks([], "f1", db_engine="chroma"), KeyError, "db_config", id="no-config"),
        pytest.param(
            lambda ix: ix.index_file_chunks([], "f1", db_engine="chroma", db_config={"x": 1}, batch_size=0, max_retries=-1),
            ValueError, "batch_size must be greater than 0", id="batch-first",
        ),
        pytest.param(
            lambda ix: ix.delete_file_chunks("f1", db_engine="chroma", db_config={"x": 1}, max_retries=-1),
            ValueError, "max_retries must be non-negative", id="negative-retries",
        ),
        pytest.param(
            lambda ix: ix.get_chunk("c", "f", db_engine="Chroma", db_config={"x": 1}),
            ValueError, "Unsupported fulltext db engine: Chroma", id="engine-case",
        ),
        pytest.param(
            lambda ix: ix.get_chunk("c", "f", db_engine="chroma", db_config={"x": 1}),
            ValueError, "Missing required parameters: {'collection_name'}", id="store-setting-missing",
        ),
        pytest.param(
            lambda ix: ix.index_chunks([{"text": "t", "metadata": {"source": "s", "source_type": "t",
                                         "loaded_datetime": "d", "chunk_id": "c"}}],
                                       db_engine="chroma", db_config={"collection_name": "kavo-ft"}),
            ValueError, "Missing required metadata field: 'file_id'", id="no-file-id",
        ),
    ],
)
def test_errors_are_raised(indexer, call, error, message):
    with pytest.raises(error, match=message):
        call(indexer)


class FlakyFulltext(BaseFulltextCapability):
    def __init__(self, failures):
        self.failures = list(failures)
        self.created: list[list[Chunk]] = []

    async def create(self, chunks):
        if self.failures and self.failures[0] is not None:
            raise self.failures.pop(0)
        if self.failures:
            self.failures.pop(0)
        self.created.append(list(chunks))

    async def retrieve(self, filters=None, options=None):
        return []

    async def delete(self, filters):
        return None

    async def update(self, update_values, filters):
        return None


def batches(count):
    return [[Chunk(id=f"b{n}-c", content="t", metadata={})] for n in range(count)]


def test_batch_retries_are_immediate_and_bounded(indexer, caplog):
    timeout = ConnectionTimeout("timed out")
    flaky = FlakyFulltext([timeout, timeout])
    indexer._process_batches(batches(1), flaky, max_retries=3)
    assert len(flaky.created) == 1
    assert [r.getMessage() for r in caplog.records] == [
        f"Attempt 1 for batch #1 failed: {timeout}",
        f"Attempt 2 for batch #1 failed: {timeout}",
    ]
    with pytest.raises(ConnectionTimeout):
        indexer._process_batches(batches(1), FlakyFulltext([timeout]), max_retries=0)


def test_a_failing_batch_stops_the_later_ones(indexer, caplog):
    flaky = FlakyFulltext([None, ValueError("mapping refused")])
    with pytest.raises(ValueError, match="mapping refused"):
        indexer._process_batches(batches(3), flaky, max_retries=3)
    assert [batch[0].id for batch in flaky.created] == ["b0-c"]
    (record,) = [r for r in caplog.records if r.levelno == logging.ERROR]
    assert record.getMessage() == "Batch #2 failed: ValueError: mapping refused" and record.exc_info


def test_stores_are_cached_per_configuration(chroma_config, caplog):
    caplog.set_level(logging.DEBUG)
    indexer = FulltextDBIndexer()
    reordered = dict(reversed(list(chroma_config.items())))
    assert indexer._get_or_create_datastore_instance("chroma", chroma_config) is (
        indexer._get_or_create_datastore_instance("chroma", reordered)
    )
    assert caplog.text.count("Creating fulltext datastore instance with LRU cache") == 1
    small = FulltextDBIndexer(cache_size=1)
    other = {**chroma_config, "collection_name": "kavo-other"}
    first = small._get_or_create_datastore_instance("chroma", chroma_config)
    small._get_or_create_datastore_instance("chroma", other)
    assert small._get_or_create_datastore_instance("chroma", chroma_config) is not first
