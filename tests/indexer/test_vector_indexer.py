from __future__ import annotations

import logging
from typing import Any

import pytest
from indexer_helpers import DETERMINISTIC, EMBEDDING_KEY, chunk_dicts
from kavo_datastore.data_store import ChromaDataStore

from kavo_ferrant.indexer.exceptions import MissingSettingError
from kavo_ferrant.indexer.fulltext import FulltextDBIndexer
from kavo_ferrant.indexer.vector import VectorDBIndexer
from kavo_ferrant.indexer.vector.vector_db_indexer import DEFAULT_RETRYABLE_EXCEPTIONS


@pytest.fixture
def indexer() -> VectorDBIndexer:
    return VectorDBIndexer()


@pytest.fixture
def settings(store: dict[str, Any]) -> dict[str, Any]:
    return {"em_invoker_kwargs": DETERMINISTIC, **store}


@pytest.fixture
def remote(chroma_config, embeddings_service) -> dict[str, Any]:
    """Settings that embed through the embeddings stand-in, with its key as credentials."""
    return {
        "em_invoker_kwargs": {
            "model_id": "openai-compatible/text-embedder",
            "credentials": EMBEDDING_KEY,
            "config": {"base_url": f"{embeddings_service.url}/v1"},
        },
        "db_engine": "chroma",
        "db_config": chroma_config,
    }


def stored_ids(indexer: VectorDBIndexer, file_id: str, settings: dict[str, Any]) -> list[str]:
    page = indexer.get_file_chunks(file_id, size=1000, **settings)
    return [chunk["metadata"]["chunk_id"] for chunk in page["chunks"]]


def test_replacing_a_file_pages_and_reads_chunks_in_order(indexer, settings):
    assert indexer.index_file_chunks(chunk_dicts("f1", 50), "f1", **settings)["total"] == 50
    result = indexer.index_file_chunks(chunk_dicts("f1", 45), "f1", **settings)
    assert result == {"success": True, "error_message": "", "total": 45}

    pages = [indexer.get_file_chunks("f1", page=page, **settings) for page in (0, 1, 2, 5)]
    assert [len(page["chunks"]) for page in pages] == [20, 20, 5, 0]
    assert [(p["pagination"]["has_next"], p["pagination"]["has_previous"]) for p in pages] == [
        (True, False),
        (True, True),
        (False, True),
        (False, True),
    ]
    assert {p["pagination"]["total_chunks"] for p in pages} == {45}
    assert {p["pagination"]["total_pages"] for p in pages} == {3}
    assert [c["metadata"]["order"] for c in pages[1]["chunks"]] == [float(n) for n in range(21, 41)]

    chunk = indexer.get_chunk(pages[0]["chunks"][0]["metadata"]["chunk_id"], "f1", **settings)
    assert chunk == pages[0]["chunks"][0]
    assert chunk["structure"] == "uncategorized"
    assert chunk["metadata"]["em_invoker_kwargs"] == DETERMINISTIC


def test_a_file_without_chunks_reads_as_an_empty_page(indexer, settings):
    assert indexer.get_file_chunks("nothing", **settings) == {
        "chunks": [],
        "pagination": {
            "page": 0,
            "size": 20,
            "total_chunks": 0,
            "total_pages": 0,
            "has_next": False,
            "has_previous": False,
        },
    }


def test_chunks_are_written_under_their_own_file_id(indexer, settings):
    indexer.index_file_chunks(chunk_dicts("old", 3), "old", **settings)
    assert indexer.index_file_chunks(chunk_dicts("other", 2), "old", **settings)["total"] == 2
    assert stored_ids(indexer, "old", settings) == []
    assert len(stored_ids(indexer, "other", settings)) == 2


def test_a_bad_element_leaves_the_stored_chunks_in_place(indexer, settings):
    indexer.index_file_chunks(chunk_dicts("f1", 3), "f1", **settings)
    bad = chunk_dicts("f1", 2)
    del bad[1]["metadata"]["chunk_id"]
    result = indexer.index_file_chunks(bad, "f1", **settings)
    assert result == {"success": False, "error_message": "Missing required metadata field: 'chunk_id'", "total": 0}
    assert len(stored_ids(indexer, "f1", settings)) == 3


def test_a_failing_embedding_leaves_the_stored_chunks_in_place(indexer, remote, embeddings_service):
    indexer.index_file_chunks(chunk_dicts("f1", 3), "f1", **remote)
    stored = stored_ids(indexer, "f1", remote)
    embeddings_service.pending_faults.append({"status": 500})
    result = indexer.index_file_chunks(chunk_dicts("f1", 5), "f1", **remote)
    assert not result["success"] and "500" in result["error_message"]
    embeddings_service.pending_faults.append({"drop_one": True})
    element = chunk_dicts("f1", 3)[1]
    element["text"] = "changed"
    result = indexer.update_chunk(element, **remote)
    assert result["success"] is False and result["chunk_id"] is None
    assert stored_ids(indexer, "f1", remote) == stored
    assert indexer.get_chunk(element["metadata"]["chunk_id"], "f1", **remote)["text"] == "chunk text 2"


def test_credentials_stay_out_of_stored_metadata_and_logs(indexer, remote, embeddings_service, caplog):
    kwargs = remote
    caplog.set_level(logging.DEBUG)
    assert indexer.index_file_chunks(chunk_dicts("f1", 3), "f1", **kwargs)["success"]
    assert indexer.update_chunk(chunk_dicts("f1", 3)[0], **kwargs)["success"]
    stored = indexer.get_file_chunks("f1", **kwargs)["chunks"]
    redacted = {"model_id": "openai-compatible/text-embedder", "config": {"base_url": f"{embeddings_service.url}/v1"}}
    assert [chunk["metadata"]["em_invoker_kwargs"] for chunk in stored] == [redacted] * 3
    assert EMBEDDING_KEY not in caplog.text
    assert kwargs["em_invoker_kwargs"]["credentials"] == EMBEDDING_KEY
    assert len(embeddings_service.requests) == 2


def test_update_replaces_the_chunk_and_patch_keeps_the_rest(indexer, settings):
    indexer.index_file_chunks(chunk_dicts("f1", 2), "f1", **settings)
    element = chunk_dicts("f1", 2)[0]
    chunk_id = element["metadata"]["chunk_id"]
    del element["metadata"]["page_number"]
    element["text"] = "new text"
    assert indexer.update_chunk(element, **settings) == {"success": True, "error_message": "", "chunk_id": chunk_id}
    updated = indexer.get_chunk(chunk_id, "f1", **settings)
    assert updated["text"] == "new text" and "page_number" not in updated["metadata"]

    patch = {"page_number": 7, "file_id": "elsewhere", "chunk_id": "other"}
    assert indexer.update_chunk_metadata(chunk_id, "f1", patch, **settings)["success"]
    patched = indexer.get_chunk(chunk_id, "f1", **settings)
    assert patched["metadata"] == {**updated["metadata"], "page_number": 7}
    assert patched["text"] == "new text"


@pytest.mark.parametrize(
    ("operation", "expected"),
    [
        pytest.param(
            lambda ix, s: ix.update_chunk(chunk_dicts("f1", 1)[0], **s),
            {"success": False, "error_message": "Chunk not found for chunk_id 'f1-StructuredElementChunker-1000-0-1' "
             "and file_id 'f1'", "chunk_id": None},
            id="update_chunk",
        ),
        pytest.param(
            lambda ix, s: ix.update_chunk_metadata("f1-StructuredElementChunker-1000-0-1", "f1", {}, **s),
            {"success": False, "error_message": "Chunk not found for chunk_id 'f1-StructuredElementChunker-1000-0-1' "
             "and file_id 'f1'"},
            id="update_chunk_metadata",
        ),
        pytest.param(
            lambda ix, s: ix.delete_chunk("absent", "f1", **s), {"success": True, "error_message": ""}, id="delete_chunk"
        ),
    ],
)
def test_operations_on_an_absent_chunk(indexer, settings, operation, expected):
    assert operation(indexer, settings) == expected


def test_a_chunk_is_only_found_under_its_own_file(indexer, settings):
    element = chunk_dicts("f1", 1)[0]
    assert indexer.index_chunk(element, **settings)["success"]
    assert indexer.get_chunk(element["metadata"]["chunk_id"], "f2", **settings) is None
    assert indexer.delete_chunk(element["metadata"]["chunk_id"], "f2", **settings)["success"]
    assert indexer.delete_chunk(element["metadata"]["chunk_id"], "f1", **settings)["success"]
    assert indexer.get_chunk(element["metadata"]["chunk_id"], "f1", **settings) is None


@pytest.mark.parametrize("hostile", ["*", "f1*", "f1 OR f2", '{"match_all": {}}', ""])
def test_file_ids_are_matched_as_exact_terms(indexer, settings, hostile):
    indexer.index_file_chunks(chunk_dicts("f1", 2), "f1", **settings)
    assert indexer.delete_file_chunks(hostile, **settings)["success"]
    assert len(stored_ids(indexer, "f1", settings)) == 2


@pytest.mark.parametrize(
    ("element_change", "message"),
    [
        pytest.param({"chunk_id": ""}, "Missing required metadata field: 'chunk_id'", id="empty-chunk-id"),
        pytest.param({"file_id": None}, "Missing required metadata field: 'file_id'", id="no-file-id"),
    ],
)
def test_chunk_writes_need_both_ids(indexer, settings, element_change, message):
    elements = chunk_dicts("f1", 2)
    elements[1]["metadata"].update(element_change)
    assert indexer.index_chunks(elements, **settings) == {"success": False, "error_message": message, "total": 0}
    assert indexer.index_chunk(elements[1], **settings) == {"success": False, "error_message": message, "chunk_id": None}
    assert stored_ids(indexer, "f1", settings) == []


@pytest.mark.parametrize(
    ("kwargs", "error", "message"),
    [
        pytest.param({"db_engine": "chroma", "db_config": {"x": 1}}, KeyError, "em_invoker_kwargs", id="no-em-kwargs"),
        pytest.param({"em_invoker_kwargs": DETERMINISTIC, "db_config": {"x": 1}}, KeyError, "db_engine", id="no-engine"),
        pytest.param({"em_invoker_kwargs": DETERMINISTIC, "db_engine": "chroma"}, KeyError, "db_config", id="no-config"),
        pytest.param(
            {"em_invoker_kwargs": {}, "db_engine": "", "db_config": {"x": 1}},
            ValueError, "em_invoker_kwargs is required", id="empty-em-kwargs-first",
        ),
        pytest.param(
            {"em_invoker_kwargs": DETERMINISTIC, "db_engine": "Chroma", "db_config": {"x": 1}},
            ValueError, "Unsupported vector db engine: Chroma", id="engine-case",
        ),
        pytest.param(
            {"em_invoker_kwargs": DETERMINISTIC, "db_engine": "chroma", "db_config": {"x": 1}, "batch_size": 0,
             "max_retries": -1},
            ValueError, "batch_size must be greater than 0", id="batch-before-retries",
        ),
        pytest.param(
            {"em_invoker_kwargs": DETERMINISTIC, "db_engine": "chroma", "db_config": {"x": 1}, "max_retries": -1},
            ValueError, "max_retries must be greater than or equal to 0", id="negative-retries",
        ),
        pytest.param(
            {"em_invoker_kwargs": DETERMINISTIC, "db_engine": "chroma", "db_config": {"collection_name": "kavo", "x": 1}},
            ValueError, "Invalid parameters for ChromaDataStore or with_vector(): {'x'}", id="unknown-store-setting",
        ),
    ],
)
def test_settings_errors_are_raised_before_any_work(indexer, kwargs, error, message):
    with pytest.raises(error, match=message.replace("(", r"\(").replace(")", r"\)")):
        indexer.index_file_chunks(chunk_dicts("f1", 1), "f1", **kwargs)


@pytest.mark.parametrize(
    ("indexer_class", "message"),
    [
        pytest.param(
            VectorDBIndexer,
            "em_invoker_kwargs is required: VectorDBIndexer reads it from the keyword arguments of every operation "
            "(the embedding model's settings: its model_id, and the credentials and config it needs).",
            id="vector",
        ),
        pytest.param(
            FulltextDBIndexer,
            "db_engine is required: FulltextDBIndexer reads it from the keyword arguments of every operation "
            "(the store's engine, one of 'chroma', 'elasticsearch', 'opensearch').",
            id="fulltext",
        ),
    ],
)
@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda ix: ix.index_file_chunks(chunk_dicts("f1", 2), "f1"), id="index-file-chunks"),
        pytest.param(lambda ix: ix.get_chunk("f1-1", "f1"), id="get-chunk"),
        pytest.param(lambda ix: ix.delete_file_chunks("f1"), id="delete-file-chunks"),
    ],
)
def test_an_operation_without_settings_says_which_one_is_missing_and_what_it_holds(indexer_class, message, call):
    with pytest.raises(MissingSettingError) as raised:
        call(indexer_class())
    assert str(raised.value) == message
    assert isinstance(raised.value, KeyError) and raised.value.code == "KAVO-XRN-MISSING-SETTING"


def test_the_missing_store_settings_are_named_in_the_order_they_are_read():
    with pytest.raises(KeyError, match="^db_config is required: VectorDBIndexer reads it .* its collection or index name and its address"):
        VectorDBIndexer().index_chunks([], em_invoker_kwargs=DETERMINISTIC, db_engine="chroma")
    with pytest.raises(KeyError, match=r"^db_engine is required: .*one of 'chroma'\)\.$"):
        VectorDBIndexer(data_store_map={"chroma": ChromaDataStore}).index_chunks([], em_invoker_kwargs=DETERMINISTIC)


@pytest.mark.parametrize(
    "call",
    [
        pytest.param(lambda ix, settings: ix.index_file_chunks(chunk_dicts("f1", 3), "f1", **settings), id="index-file-chunks"),
        pytest.param(lambda ix, settings: ix.index_chunks(chunk_dicts("f1", 3), **settings), id="index-chunks"),
        pytest.param(lambda ix, settings: ix.index_chunk(chunk_dicts("f1", 3)[0], **settings), id="index-chunk"),
    ],
)
def test_an_unreachable_embedder_is_named_by_its_address_with_the_file(indexer, chroma_config, closed_port_url, call):
    host = closed_port_url.removeprefix("http://")
    settings = {
        "em_invoker_kwargs": {
            "model_id": "openai-compatible/text-embedder",
            "credentials": EMBEDDING_KEY,
            "config": {"base_url": f"http://kavo:url-secret@{host}/v1"},
        },
        "db_engine": "chroma",
        "db_config": chroma_config,
    }
    result = call(indexer, settings)
    count = 1 if "chunk_id" in result else 3
    assert result["success"] is False
    assert result["error_message"] == (
        f"Cannot reach the embedding service at {closed_port_url}/v1/embeddings (All connection attempts failed) "
        f"to embed {count} chunk(s) of file_id 'f1'. Check that the service runs there, or correct the base_url "
        "in the config of em_invoker_kwargs."
    )


def test_page_arguments_are_checked_first(indexer):
    with pytest.raises(ValueError, match="size must be greater than 0"):
        indexer.get_file_chunks("f1", page=-1, size=0)
    with pytest.raises(ValueError, match="page must be greater than or equal to 0"):
        indexer.get_file_chunks("f1", page=-1)


def test_stores_are_cached_per_settings_whatever_the_key_order(chroma_config, caplog):
    caplog.set_level(logging.DEBUG, logger="VectorDBIndexer")
    indexer = VectorDBIndexer()
    first = {"model_id": "deterministic/a", "config": {"dimensions": 16}}
    reordered = {"config": {"dimensions": 16}, "model_id": "deterministic/a"}
    a = indexer._get_or_create_datastore_instance(first, "chroma", chroma_config)
    b = indexer._get_or_create_datastore_instance(reordered, "chroma", dict(reversed(list(chroma_config.items()))))
    assert a is b
    assert caplog.text.count("Creating datastore instance with LRU cache") == 1

    uncached = VectorDBIndexer(cache_size=0)
    assert uncached._get_or_create_datastore_instance(first, "chroma", chroma_config) is not (
        uncached._get_or_create_datastore_instance(first, "chroma", chroma_config)
    )


def test_defaults_stand_for_empty_arguments():
    indexer = VectorDBIndexer(data_store_map={}, retryable_exceptions=())
    assert set(indexer.data_store_map) == {"chroma", "elasticsearch", "opensearch"}
    assert indexer.retryable_exceptions == DEFAULT_RETRYABLE_EXCEPTIONS
    assert len(DEFAULT_RETRYABLE_EXCEPTIONS) == 7
    only_chroma = VectorDBIndexer(data_store_map={"chroma": ChromaDataStore})
    with pytest.raises(ValueError, match="Unsupported vector db engine: elasticsearch"):
        only_chroma.delete_file_chunks("f1", em_invoker_kwargs=DETERMINISTIC, db_engine="elasticsearch",
                                       db_config={"x": 1})
