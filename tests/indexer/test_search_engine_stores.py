"""Both indexers on the Elasticsearch and OpenSearch stores: conflicts, missing indices, refused connections."""

from __future__ import annotations

import json
import logging
import uuid

import pytest
from elasticsearch import ConnectionError as ESConnectionError
from indexer_helpers import DETERMINISTIC, SEARCH_PASSWORD, chunk_dicts
from opensearchpy import ConnectionError as OSConnectionError

from kavo_ferrant.indexer.fulltext import FulltextDBIndexer
from kavo_ferrant.indexer.vector import VectorDBIndexer

ENGINES = ["elasticsearch", "opensearch"]


@pytest.fixture(params=ENGINES)
def engine_settings(request, search_engine):
    config = {"index_name": f"chunks-{uuid.uuid4().hex}", "url": search_engine.url}
    if request.param == "opensearch":
        config |= {"username": "admin", "password": SEARCH_PASSWORD}
    return {"db_engine": request.param, "db_config": config}


@pytest.fixture(params=["vector", "fulltext"])
def indexer_and_settings(request, engine_settings):
    if request.param == "vector":
        return VectorDBIndexer(), {"em_invoker_kwargs": DETERMINISTIC, **engine_settings}
    return FulltextDBIndexer(), engine_settings


def conflicts(server, count: int, times: int) -> None:
    server.pending_conflicts += [count] * times


def test_a_missing_index_has_nothing_to_delete(indexer_and_settings, caplog):
    indexer, settings = indexer_and_settings
    caplog.set_level(logging.INFO)
    assert indexer.delete_file_chunks("f1", **settings) == {"success": True, "error_message": ""}
    assert indexer.delete_chunk("c1", "f1", **settings) == {"success": True, "error_message": ""}
    assert "Index not found for file_id 'f1'" in caplog.text
    assert indexer.index_file_chunks(chunk_dicts("f1", 2), "f1", **settings)["total"] == 2


def test_file_deletes_retry_version_conflicts_then_fail(indexer_and_settings, search_engine, caplog):
    indexer, settings = indexer_and_settings
    indexer.index_file_chunks(chunk_dicts("f1", 5), "f1", **settings)
    conflicts(search_engine, 2, times=1)
    assert indexer.delete_file_chunks("f1", **settings)["success"]
    assert "Delete attempt 1/4 for file_id 'f1' had 2 version conflict(s) (deleted=3); retrying..." in caplog.text

    indexer.index_file_chunks(chunk_dicts("f1", 5), "f1", **settings)
    conflicts(search_engine, 2, times=4)
    result = indexer.index_file_chunks(chunk_dicts("f1", 1), "f1", **{**settings, "max_retries": 0})
    assert result == {
        "success": False,
        "error_message": "Delete for file_id 'f1' still had 2 version conflict(s) after 4 attempt(s).",
        "total": 0,
    }
    page = indexer.get_file_chunks("f1", **settings)
    assert [c["text"] for c in page["chunks"]] == ["chunk text 1", "chunk text 2"]


def test_a_chunk_skipped_for_a_conflict_is_reported(indexer_and_settings, search_engine):
    indexer, settings = indexer_and_settings
    element = chunk_dicts("f1", 1)[0]
    indexer.index_chunk(element, **settings)
    conflicts(search_engine, 1, times=1)
    chunk_id = element["metadata"]["chunk_id"]
    assert indexer.delete_chunk(chunk_id, "f1", **settings) == {
        "success": False,
        "error_message": f"Delete skipped for chunk '{chunk_id}' in file_id 'f1' due to 1 version conflict(s); "
        "the chunk was concurrently modified and not deleted. Try again in a few seconds.",
    }
    assert indexer.get_chunk(chunk_id, "f1", **settings) is not None


def test_deletes_send_exact_terms_and_proceed_past_conflicts(indexer_and_settings, search_engine):
    indexer, settings = indexer_and_settings
    index = settings["db_config"]["index_name"]
    indexer.index_file_chunks(chunk_dicts("f1", 1), "f1", **settings)
    indexer.delete_chunk("c*", "f1", **settings)
    deletes = [r for r in search_engine.requests if r["path"] == f"/{index}/_delete_by_query"]
    assert {r["query"]["conflicts"] for r in deletes} == {"proceed"}
    assert json.loads(deletes[-1]["body"])["query"] == {
        "bool": {"filter": [{"term": {"metadata.chunk_id": {"value": "c*"}}}, {"term": {"metadata.file_id": {"value": "f1"}}}]}
    }


@pytest.mark.parametrize(("engine", "error"), [("elasticsearch", ESConnectionError), ("opensearch", OSConnectionError)])
def test_refused_connections_are_retried_then_reported(engine, error, closed_port_url, caplog):
    settings = {"db_engine": engine, "db_config": {"index_name": "chunks", "url": closed_port_url}}
    result = VectorDBIndexer().index_chunk(chunk_dicts("f1", 1)[0], em_invoker_kwargs=DETERMINISTIC, **settings)
    assert result["success"] is False and result["chunk_id"] is None
    assert caplog.text.count("failed with error") == 3

    fulltext = FulltextDBIndexer()
    with pytest.raises(error):
        fulltext.index_chunks(chunk_dicts("f1", 1), max_retries=2, **settings)
    assert caplog.text.count("for batch #1 failed") == 3


def test_store_passwords_stay_out_of_logs(search_engine, caplog):
    caplog.set_level(logging.DEBUG)
    settings = {
        "db_engine": "opensearch",
        "db_config": {"index_name": f"chunks-{uuid.uuid4().hex}", "url": search_engine.url, "username": "admin",
                      "password": SEARCH_PASSWORD},
    }
    indexer = FulltextDBIndexer()
    indexer.index_file_chunks(chunk_dicts("f1", 2), "f1", **settings)
    indexer.update_chunk(chunk_dicts("f1", 2)[1], **settings)
    assert SEARCH_PASSWORD not in caplog.text
    assert all(SEARCH_PASSWORD not in str(c) for c in indexer.get_file_chunks("f1", **settings)["chunks"])
