from __future__ import annotations

import logging

import pytest

from kavo_ferrant.indexer import BaseIndexer
from kavo_ferrant.indexer.utils import dict_to_hashable, filter_kwargs_by_signature, hashable_to_dict
from kavo_ferrant.indexer.vector.utils import create_datastore_instance, redact_em_invoker_kwargs


def test_frozen_settings_ignore_key_order_at_any_depth():
    first = dict_to_hashable({"a": 1, "b": [1, {"c": 2}]})
    second = dict_to_hashable({"b": [1, {"c": 2}], "a": 1})
    assert first == second and hash(first) == hash(second)
    assert dict(first)["b"] == (1, frozenset({("c", 2)}))
    assert hashable_to_dict(dict_to_hashable({})) == {}
    assert hashable_to_dict(dict_to_hashable({"t": (1, 2), "n": {"x": [3]}})) == {"t": [1, 2], "n": {"x": [3]}}
    with pytest.raises(TypeError):
        hash(dict_to_hashable({"a": ({"b": 1},)}))


class Store:
    def __init__(self, index_name, timeout=None):
        pass

    def with_vector(self, em_invoker, *, dims, **kwargs):
        pass


@pytest.mark.parametrize(
    ("target", "kwargs", "expected"),
    [
        pytest.param(Store, {"index_name": "i", "extra": 1}, {"index_name": "i"}, id="class"),
        pytest.param(Store(1).with_vector, {"em_invoker": 1, "dims": 2, "kwargs": 3, "other": 4},
                     {"em_invoker": 1, "dims": 2, "kwargs": 3}, id="bound-method-with-variadics"),
    ],
)
def test_keywords_are_filtered_by_signature(target, kwargs, expected):
    assert filter_kwargs_by_signature(target, kwargs) == expected


@pytest.mark.parametrize(
    ("target", "kwargs", "message"),
    [
        pytest.param(Store, {"extra": 1}, "Missing required parameters: {'index_name'}. Required parameters: "
                     "{'index_name'}, Provided: {'extra'}", id="provided-shown"),
        pytest.param(Store, {}, "Provided: set()", id="empty"),
        pytest.param(Store(1).with_vector, {"em_invoker": 1}, "Missing required parameters: {'dims'}", id="keyword-only"),
    ],
)
def test_missing_required_parameters_are_named(target, kwargs, message):
    with pytest.raises(ValueError) as raised:
        filter_kwargs_by_signature(target, kwargs)
    assert message in str(raised.value)


def test_redaction_drops_top_level_credentials_only():
    settings = {"model_id": "m", "credentials": "secret", "config": {"k": 1}}
    redacted = redact_em_invoker_kwargs(settings)
    assert redacted == {"model_id": "m", "config": {"k": 1}} and redacted["config"] is settings["config"]
    assert settings["credentials"] == "secret"
    plain = {"model_id": "m"}
    assert redact_em_invoker_kwargs(plain) == plain and redact_em_invoker_kwargs(plain) is not plain


class RecordingStore:
    calls: list = []

    def __init__(self, p, q):
        self.calls = [("init", p, q)]

    def with_vector(self, em_invoker, q):
        self.calls.append(("with_vector", em_invoker, q))

    def with_fulltext(self, q):
        self.calls.append(("with_fulltext", q))


class OpenStore(RecordingStore):
    def __init__(self, p, q, **kwargs):
        super().__init__(p, q)


def test_settings_are_divided_between_the_store_and_its_capabilities():
    config = {"p": 1, "q": 2, "em_invoker": "ignored"}
    store = create_datastore_instance("invoker", config, RecordingStore)
    assert store.calls == [("init", 1, 2), ("with_vector", "invoker", 2), ("with_fulltext", 2)]
    assert config == {"p": 1, "q": 2, "em_invoker": "ignored"}


def test_unknown_settings_are_refused_unless_the_store_takes_any(caplog):
    caplog.set_level(logging.DEBUG)
    with pytest.raises(ValueError, match=r"Invalid parameters for RecordingStore or with_vector\(\): \{'r'\}"):
        create_datastore_instance("invoker", {"p": 1, "q": 2, "r": 3}, RecordingStore)
    assert create_datastore_instance("invoker", {"p": 1, "q": 2, "r": 3}, OpenStore).calls[0] == ("init", 1, 2)
    assert "Data store class OpenStore or with_vector() method accepts **kwargs" in caplog.text
    with pytest.raises(ValueError, match="^NoVector must have a 'with_vector' method$"):
        create_datastore_instance("invoker", {"p": 1}, type("NoVector", (), {}))


def test_an_indexer_must_provide_every_operation():
    operations = [
        "index_file_chunks", "get_file_chunks", "delete_file_chunks", "index_chunks", "index_chunk",
        "get_chunk", "update_chunk", "update_chunk_metadata", "delete_chunk",
    ]
    assert sorted(BaseIndexer.__abstractmethods__) == sorted(operations)
    partial = type("Partial", (BaseIndexer,), {name: lambda self, *a, **k: None for name in operations[:-1]})
    with pytest.raises(TypeError):
        partial()
