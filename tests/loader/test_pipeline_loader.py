from __future__ import annotations

import asyncio
import logging
from enum import StrEnum
from pathlib import Path
from typing import Any

import pytest
from kavo_datastore.cache.hybrid_cache import hybrid_cache as hybrid_cache_module
from kavo_datastore.cache.hybrid_cache.hybrid_cache import BaseHybridCache, SQLiteHybridCache
from kavo_datastore.cache.hybrid_cache.utils import generate_cache_key

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.loader import BaseLoader, PipelineLoader
from kavo_ferrant.loader.csv import PandasLoader
from kavo_ferrant.loader.exceptions import UnreadableDelimitedTextError, UnsupportedFileExtensionError


class RecordingLoader(BaseLoader):
    """Appends its tag to what it is given and records every call.

    The record lives outside the instance, whose attributes enter the cache key.
    """

    records: dict[int, list[tuple[str, Any, dict[str, Any]]]] = {}

    def __init__(self, tag: str) -> None:
        self.tag = tag
        self.records[id(self)] = []

    @property
    def calls(self) -> list[tuple[str, Any, dict[str, Any]]]:
        return self.records[id(self)]

    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
        self.calls.append((source, loaded_elements, kwargs))
        return [*loaded_elements, {"text": self.tag}]


def elements(*tags: str) -> list[dict[str, str]]:
    return [{"text": tag} for tag in tags]


class NoneLoader(BaseLoader):
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
        return None


class MemoryCache(BaseHybridCache):
    def __init__(self, stored: dict[str, Any] | None = None) -> None:
        self.entries: dict[str, Any] = dict(stored or {})
        self.stores: list[tuple[str, Any, Any]] = []

    async def retrieve(self, key: str) -> Any:
        return self.entries.get(key)

    async def store(self, key: str, value: Any, ttl: float | None = None) -> None:
        self.stores.append((key, value, ttl))
        self.entries[key] = value


class FailingCache(MemoryCache):
    def __init__(self, fail_on: str) -> None:
        super().__init__()
        self.fail_on = fail_on

    async def retrieve(self, key: str) -> Any:
        if self.fail_on == "retrieve":
            raise ConnectionError("cache down")
        return await super().retrieve(key)

    async def store(self, key: str, value: Any, ttl: float | None = None) -> None:
        if self.fail_on == "store":
            raise ConnectionError("cache down")
        await super().store(key, value, ttl)


@pytest.fixture
def source(tmp_path: Path) -> str:
    path = tmp_path / "document.pdf"
    path.write_bytes(b"%PDF-1.7 content")
    return str(path)


def pipeline(*loaders: BaseLoader, cache: Any = None) -> PipelineLoader:
    chain = PipelineLoader(cache_data_store=cache)
    for loader in loaders:
        chain.add_loader(loader)
    return chain


def test_loaders_run_in_order_each_on_the_previous_output(source: str) -> None:
    first, second = RecordingLoader("a"), RecordingLoader("b")
    assert pipeline(first, second).load(source, hyperlink_as_markdown=False) == elements("a", "b")
    assert first.calls == [(source, [], {"hyperlink_as_markdown": False})]
    assert second.calls == [(source, elements("a"), {"hyperlink_as_markdown": False})]


def test_empty_chain_returns_an_empty_list_and_caches_it(source: str) -> None:
    cache = MemoryCache()
    assert pipeline(cache=cache).load(source) == []
    assert cache.stores == [(generate_cache_key(source, "_{}"), [], None)]


def test_a_loader_returning_none_hands_none_on(source: str) -> None:
    last = RecordingLoader("x")
    with pytest.raises(UnexpectedError):
        pipeline(NoneLoader(), last).load(source)
    assert last.calls == [(source, None, {})]
    assert pipeline(NoneLoader()).load(source) is None


def test_cache_hit_returns_the_stored_value_and_runs_nothing(source: str) -> None:
    loader = RecordingLoader("a")
    cache = MemoryCache()
    first = pipeline(loader, cache=cache).load(source, ttl=60)
    assert cache.stores == [(cache.stores[0][0], elements("a"), 60)]
    assert cache.stores[0][1] is first

    again = pipeline(loader, cache=cache).load(source, ttl=60)
    assert again is first
    assert len(loader.calls) == 1 and len(cache.stores) == 1


def test_a_stored_empty_list_is_a_miss(source: str) -> None:
    loader = RecordingLoader("a")
    cache = MemoryCache()
    chain = pipeline(loader, cache=cache)
    key = generate_cache_key(source, chain._get_pipeline_loader_cache_key_prefix())
    cache.entries[key] = []
    assert chain.load(source) == elements("a")
    assert cache.stores == [(key, elements("a"), None)]


@pytest.mark.parametrize(
    "cache",
    [
        pytest.param(FailingCache("retrieve"), id="retrieve-fails"),
        pytest.param(FailingCache("store"), id="store-fails"),
    ],
)
def test_a_failing_cache_never_fails_the_load(source: str, cache: MemoryCache, caplog) -> None:
    with caplog.at_level(logging.INFO, logger="PipelineLoader"):
        assert pipeline(RecordingLoader("a"), cache=cache).load(source) == elements("a")
    failures = [record for record in caplog.records if record.getMessage().startswith("Failed to")]
    assert [record.levelno for record in failures] == [logging.INFO]
    assert failures[0].getMessage().endswith("due to cache down")
    assert source in failures[0].getMessage()


def test_synchronous_cache_operations_are_logged_and_skipped(source: str, caplog) -> None:
    class SyncCache:
        def retrieve(self, key: str) -> Any:
            return ["stale"]

        def store(self, key: str, value: Any, ttl: Any) -> None:
            return None

    with caplog.at_level(logging.INFO, logger="PipelineLoader"):
        assert pipeline(RecordingLoader("a"), cache=SyncCache()).load(source) == elements("a")
    messages = [record.getMessage() for record in caplog.records]
    assert any(message.startswith("Failed to retrieve cache") for message in messages)
    assert any(message.startswith("Failed to store cache") for message in messages)


def test_inside_a_running_event_loop_the_load_runs_uncached(source: str, caplog) -> None:
    cache = MemoryCache()

    async def load_from_coroutine() -> Any:
        return pipeline(RecordingLoader("a"), cache=cache).load(source)

    with caplog.at_level(logging.INFO, logger="PipelineLoader"):
        assert asyncio.run(load_from_coroutine()) == elements("a")
    assert cache.stores == []
    assert sum(record.getMessage().startswith("Failed to") for record in caplog.records) == 2


@pytest.mark.parametrize(
    "make_source",
    [
        pytest.param(lambda tmp: "https://example.org/report.pdf", id="url"),
        pytest.param(lambda tmp: "raw document text", id="content"),
        pytest.param(lambda tmp: str(tmp / "missing.pdf"), id="missing-file"),
    ],
)
def test_a_key_that_cannot_be_built_loads_uncached(tmp_path: Path, make_source, caplog) -> None:
    cache = MemoryCache()
    loader = RecordingLoader("a")
    with caplog.at_level(logging.INFO, logger="PipelineLoader"):
        assert pipeline(loader, cache=cache).load(make_source(tmp_path)) == elements("a")
    assert cache.stores == [] and len(loader.calls) == 1
    [failure] = [record for record in caplog.records if record.getMessage().startswith("Failed to")]
    assert failure.levelno == logging.INFO
    assert failure.getMessage().startswith("Failed to generate cache key for ")


class SlottedLoader:
    __slots__ = ()

    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
        return ["loaded"]


@pytest.mark.parametrize(
    "make_loader",
    [
        pytest.param(lambda: SlottedLoader(), id="no-attribute-mapping"),
        pytest.param(lambda: Configured(mapping={1: "a", "b": 2}), id="unorderable-dict-keys"),
    ],
)
def test_a_prefix_that_cannot_be_built_loads_uncached(source: str, make_loader: Any, caplog) -> None:
    loader = make_loader()
    cache = MemoryCache()
    with caplog.at_level(logging.INFO, logger="PipelineLoader"):
        result = pipeline(loader, cache=cache).load(source)
    assert result == loader.load(source, [])
    assert cache.stores == []
    assert any(record.getMessage().startswith("Failed to generate cache key") for record in caplog.records)


def test_loader_errors_pass_coded_errors_and_wrap_others(source: str) -> None:
    class Rejecting(BaseLoader):
        def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
            raise UnsupportedFileExtensionError("nope")

    class Broken(BaseLoader):
        def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
            raise RuntimeError("boom")

    with pytest.raises(UnsupportedFileExtensionError, match="nope"):
        pipeline(Rejecting()).load(source)
    cache = MemoryCache()
    with pytest.raises(UnexpectedError) as raised:
        pipeline(RecordingLoader("a"), Broken(), cache=cache).load(source)
    assert raised.value.code == UnexpectedError.code
    assert raised.value.debug_info["component"] == "PipelineLoader"
    assert raised.value.debug_info["error_type"] == "RuntimeError"
    assert raised.value.debug_info["original_message"] == "boom"
    assert f"The loader Broken failed on {source!r}: RuntimeError: boom." in str(raised.value)
    assert isinstance(raised.value.__cause__, RuntimeError)
    assert cache.stores == []


def test_a_real_loader_failure_names_the_loader_the_file_and_the_cause(tmp_path: Path) -> None:
    source = tmp_path / "prices.csv"
    source.write_bytes(b"")

    with pytest.raises(UnreadableDelimitedTextError, match=r"The delimited text file '.*prices\.csv' .*EmptyDataError: No columns") as raised:
        pipeline(PandasLoader()).load(str(source))
    assert type(raised.value.__cause__).__name__ == "EmptyDataError"


def test_loaded_elements_keyword_clashes_with_the_pipeline_own(source: str) -> None:
    with pytest.raises(UnexpectedError):
        pipeline(RecordingLoader("a")).load(source, loaded_elements=[1])
    assert pipeline().load(source, loaded_elements=[1]) == []


class Mode(StrEnum):
    FAST = "fast"


class Settings:
    def __init__(self) -> None:
        self.x = 1
        self._y = 2
        self.logger = "ignored"


class Opaque:
    pass


class Labelled:
    def __str__(self) -> str:
        return "label"


class Configured(BaseLoader):
    def __init__(self, **attributes: Any) -> None:
        self.__dict__.update(attributes)

    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> Any:
        return loaded_elements


@pytest.mark.parametrize(
    ("attributes", "identifier"),
    [
        pytest.param({"b": 2, "a": "x", "logger": object()}, "{'a': 'x', 'b': '2'}", id="sorted-logger-dropped"),
        pytest.param({"_private": 1}, "{'_private': '1'}", id="private-kept-at-top"),
        pytest.param({"m": {"b": None, "a": 2}}, "{'m': '{a:2,b:None}'}", id="dict-sorted"),
        pytest.param({"l": [1, "1", (2.5, True)]}, "{'l': '[1,1,[2.5,True]]'}", id="list-tuple-scalars"),
        pytest.param({"s": {3, 4}}, "{'s': 'set'}", id="set-by-class"),
        pytest.param({"o": Settings()}, "{'o': 'Settings(x=1)'}", id="object-public-attributes"),
        pytest.param({"o": Opaque()}, "{'o': 'Opaque'}", id="address-like-repr"),
        pytest.param({"o": Labelled()}, "{'o': 'Labelled(label)'}", id="stable-str"),
        pytest.param({"a": Mode.FAST, "b": Mode.FAST}, "{'a': 'fast', 'b': '<circular_ref:Mode>'}", id="shared-enum-member"),
    ],
)
def test_loader_identifier(attributes: dict[str, Any], identifier: str) -> None:
    assert PipelineLoader()._get_loader_identifier(Configured(**attributes)) == identifier


def test_shared_and_self_containing_lists_are_marked() -> None:
    shared: list[Any] = [1]
    looped: list[Any] = []
    looped.append(looped)
    assert PipelineLoader()._get_loader_identifier(Configured(first=shared, second=shared, loop=looped)) == (
        "{'first': '[1]', 'loop': '[<circular_ref:list>]', 'second': '<circular_ref:list>'}"
    )


def test_prefix_follows_loader_order_and_keyword_values_not_keyword_order() -> None:
    one, two = Configured(v=1), Configured(v=2)
    chain = pipeline(one, two)
    prefix = chain._get_pipeline_loader_cache_key_prefix(b=1, a="x")
    assert prefix == "Configured:{'v': '1'}_Configured:{'v': '2'}_{'a': 'x', 'b': 1}"
    assert chain._get_pipeline_loader_cache_key_prefix(a="x", b=1) == prefix
    assert pipeline(two, one)._get_pipeline_loader_cache_key_prefix(a="x", b=1) != prefix
    assert chain._get_pipeline_loader_cache_key_prefix(a="x", b=1, ttl=5) != prefix


def test_sqlite_cache_serves_a_later_pipeline_and_is_isolated_from_changes(source: str, tmp_path: Path) -> None:
    folder = tmp_path / "cache"
    loader = RecordingLoader("a")
    result = pipeline(loader, cache=SQLiteHybridCache(folder)).load(source)
    result.append({"text": "changed after the load"})

    again = pipeline(loader, cache=SQLiteHybridCache(folder)).load(source)
    assert again == elements("a") and len(loader.calls) == 1
    again.append({"text": "changed again"})
    assert pipeline(loader, cache=SQLiteHybridCache(folder)).load(source) == elements("a")
    assert sorted(path.name for path in folder.iterdir()) == ["hybrid_cache.sqlite3"]


def test_sqlite_cache_honours_ttl(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    now = [1_000.0]
    monkeypatch.setattr(hybrid_cache_module.time, "time", lambda: now[0])
    cache = SQLiteHybridCache(tmp_path)
    asyncio.run(cache.store("short", {"v": 1}, 0.05))
    asyncio.run(cache.store("long", {"v": 2}, 60))
    asyncio.run(cache.store("forever", [1, 2]))
    assert asyncio.run(cache.retrieve("short")) == {"v": 1}
    now[0] += 0.1
    assert asyncio.run(cache.retrieve("short")) is None
    assert asyncio.run(cache.retrieve("long")) == {"v": 2}
    assert asyncio.run(cache.retrieve("forever")) == [1, 2]
    assert asyncio.run(cache.retrieve("never stored")) is None


@pytest.mark.parametrize("ttl", [0, -1, "60", True])
def test_sqlite_cache_rejects_a_ttl_that_is_no_lifetime(tmp_path: Path, ttl: Any) -> None:
    with pytest.raises(ValueError, match="ttl must be a positive number"):
        asyncio.run(SQLiteHybridCache(tmp_path).store("k", [], ttl))


def test_cache_key_depends_on_content_and_prefix_not_on_path(tmp_path: Path) -> None:
    first, copy, other = tmp_path / "a.pdf", tmp_path / "b.pdf", tmp_path / "c.pdf"
    first.write_bytes(b"same")
    copy.write_bytes(b"same")
    other.write_bytes(b"different")
    key = generate_cache_key(str(first), "prefix")
    assert generate_cache_key(str(copy), "prefix") == key
    assert generate_cache_key(str(other), "prefix") != key
    assert generate_cache_key(str(first), "other prefix") != key
