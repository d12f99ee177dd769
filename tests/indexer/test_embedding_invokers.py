from __future__ import annotations

import math

import httpx
import pytest
from indexer_helpers import EMBEDDING_KEY
from kavo_core.concurrency import syncify
from kavo_inference import build_em_invoker


def remote(url: str, key: str = EMBEDDING_KEY):
    return build_em_invoker(model_id="openai-compatible/text-embedder", credentials=key, config={"base_url": f"{url}/v1"})


def test_remote_embeddings_come_back_in_input_order(embeddings_service):
    invoker = remote(embeddings_service.url)
    vectors = syncify(invoker.invoke)(["alpha", "beta", "alpha"])
    assert len(vectors) == 3 and vectors[0] == vectors[2] != vectors[1]
    assert embeddings_service.requests == [
        {"model": "text-embedder", "input": ["alpha", "beta", "alpha"], "encoding_format": "float"}
    ]
    assert syncify(invoker.invoke)([]) == [] and len(embeddings_service.requests) == 1
    assert EMBEDDING_KEY not in repr(invoker)


def test_remote_failures_surface_as_httpx_and_value_errors(embeddings_service, closed_port_url):
    with pytest.raises(httpx.HTTPStatusError, match="401"):
        syncify(remote(embeddings_service.url, key="wrong").invoke)(["x"])
    embeddings_service.pending_faults.append({"drop_one": True})
    with pytest.raises(ValueError, match="answered with 1 embeddings for 2 inputs"):
        syncify(remote(embeddings_service.url).invoke)(["x", "y"])
    with pytest.raises(httpx.ConnectError):
        syncify(remote(closed_port_url).invoke)(["x"])


def test_the_deterministic_embedder_gives_stable_unit_vectors():
    invoker = build_em_invoker(model_id="deterministic/hash-64", config={"dimensions": 64})
    same, other, close, empty = syncify(invoker.invoke)(["Pasal 1 ayat 2", "pasal 1 AYAT 2", "tax rate", ""])
    assert same == other
    assert all(math.isclose(sum(x * x for x in v), 1.0) for v in (same, close, empty))
    again = syncify(build_em_invoker(model_id="deterministic/hash-64", config={"dimensions": 64}).invoke)(["tax rate"])
    assert again == [close]


@pytest.mark.parametrize(
    ("model_id", "config", "message"),
    [
        pytest.param("no-provider", None, "write it as 'provider/model name'", id="no-slash"),
        pytest.param("cloud/model", None, "Unknown embedding provider 'cloud'", id="unknown-provider"),
        pytest.param("openai-compatible/m", {}, "set config\\['base_url'\\]", id="no-base-url"),
        pytest.param("deterministic/m", {"dimensions": 0}, "positive whole number of dimensions", id="bad-dimensions"),
    ],
)
def test_bad_invoker_settings_say_what_to_do(model_id, config, message):
    with pytest.raises(ValueError, match=message):
        build_em_invoker(model_id=model_id, config=config)
