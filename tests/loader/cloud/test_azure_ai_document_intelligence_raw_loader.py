"""The document-analysis raw loader through the official client against the local stand-in."""

from __future__ import annotations

import logging
import os
import shutil
import threading
from pathlib import Path
from typing import Any

import pytest
from azure.core.exceptions import ClientAuthenticationError
from cloud_doubles import AZURE_KEY, MemoryCache
from kavo_datastore.cache.hybrid_cache import SQLiteHybridCache
from kavo_datastore.cache.hybrid_cache.utils import generate_cache_key

from kavo_ferrant.loader import loader_sources
from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.pdf import AzureAIDocumentIntelligenceRawLoader

LOGGER = "AzureAIDocumentIntelligenceRawLoader"


@pytest.fixture
def pdf(small_pdf: Any) -> str:
    return small_pdf(["Pasal 1", "Ketentuan Umum"])


def messages(caplog: pytest.LogCaptureFixture, level: int = logging.INFO) -> list[str]:
    return [r.getMessage() for r in caplog.records if r.name == LOGGER and r.levelno == level]


def test_the_analysis_result_comes_back_as_the_service_layout(document_intelligence: Any, pdf: str, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    document_intelligence.script(running_polls=2)
    result = AzureAIDocumentIntelligenceRawLoader(document_intelligence.url, AZURE_KEY).load(pdf, loaded_elements=[{"x": 1}], pages="1")
    assert result["modelId"] == "prebuilt-layout"
    assert [p["content"] for p in result["paragraphs"]] == ["Pasal 1", "Ketentuan Umum"]
    word = result["pages"][0]["words"][0]
    assert result["content"][word["span"]["offset"] :][: word["span"]["length"]] == "Pasal"
    assert len(word["polygon"]) == 8 and result["pages"][0]["unit"] == "inch"
    (operation,) = document_intelligence.operations.values()
    assert operation.features == [] and operation.pdf == Path(pdf).read_bytes()
    assert messages(caplog) == ["Cache: NoneType; cache_key: None"]


def test_model_and_features_reach_the_service_as_given(document_intelligence: Any, pdf: str) -> None:
    loader = AzureAIDocumentIntelligenceRawLoader(document_intelligence.url, AZURE_KEY)
    result = loader.load(pdf, model_id="prebuilt-read", features=("styleFont", "ocrHighResolution"))
    (operation,) = document_intelligence.operations.values()
    assert (operation.model, operation.features) == ("prebuilt-read", ["styleFont", "ocrHighResolution"])
    assert result["modelId"] == "prebuilt-read"


@pytest.mark.parametrize(
    ("model_id", "features", "prefix"),
    [
        ("prebuilt-layout", [], '{"features":[],"model_id":"prebuilt-layout"}'),
        ("prebuilt-layout", (), '{"features":[],"model_id":"prebuilt-layout"}'),
        ("prebuilt-layout", ("styleFont", "ocrHighResolution"), '{"features":["ocrHighResolution","styleFont"],"model_id":"prebuilt-layout"}'),
        ("modèle", ["b", "a"], '{"features":["a","b"],"model_id":"mod\\u00e8le"}'),
    ],
)
def test_the_cache_key_prefix_is_compact_sorted_json(model_id: str, features: Any, prefix: str) -> None:
    assert AzureAIDocumentIntelligenceRawLoader._build_cache_key_prefix(model_id, features) == prefix


def test_a_cached_result_answers_the_same_content_under_another_path(
    document_intelligence: Any, pdf: str, tmp_path: Path, caplog: pytest.LogCaptureFixture
) -> None:
    cache = SQLiteHybridCache(tmp_path / "cache")
    first = AzureAIDocumentIntelligenceRawLoader(document_intelligence.url, AZURE_KEY, cache).load(pdf, features=["b", "a"])
    copy = tmp_path / "copy.pdf"
    shutil.copy(pdf, copy)
    caplog.set_level(logging.INFO)
    unreachable = AzureAIDocumentIntelligenceRawLoader("http://127.0.0.1:9", AZURE_KEY, cache)
    assert unreachable.load(str(copy), features=("a", "b")) == first
    assert len(document_intelligence.operations) == 1
    assert f"Cache hit for source: {copy}" in messages(caplog)


def test_an_empty_cached_dict_is_a_hit(pdf: str) -> None:
    cache = MemoryCache()
    cache.entries[generate_cache_key(pdf, '{"features":[],"model_id":"prebuilt-layout"}')] = {}
    assert AzureAIDocumentIntelligenceRawLoader("http://127.0.0.1:9", AZURE_KEY, cache).load(pdf) == {}


@pytest.mark.parametrize(
    ("cache", "warning"),
    [
        pytest.param(MemoryCache(fail_retrieve=True), "Failed to retrieve cache for source: {pdf} due to cache store unreachable", id="retrieve"),
        pytest.param(MemoryCache(fail_store=True), "Failed to store cache for source: {pdf} due to cache store is read-only", id="store"),
    ],
)
def test_a_failing_cache_leads_to_one_analysis(
    document_intelligence: Any, pdf: str, caplog: pytest.LogCaptureFixture, cache: MemoryCache, warning: str
) -> None:
    result = AzureAIDocumentIntelligenceRawLoader(document_intelligence.url, AZURE_KEY, cache).load(pdf)
    assert result["paragraphs"]
    assert len(document_intelligence.operations) == 1
    assert messages(caplog, logging.WARNING) == [warning.format(pdf=pdf)]
    (retrieve_key, store_key) = [key for _, key in cache.calls]
    assert retrieve_key == store_key


def test_service_and_file_errors_reach_the_caller_and_nothing_is_cached(document_intelligence: Any, pdf: str, tmp_path: Path) -> None:
    cache = MemoryCache()
    with pytest.raises(ClientAuthenticationError):
        AzureAIDocumentIntelligenceRawLoader(document_intelligence.url, "wrong-key", cache).load(pdf)
    assert cache.entries == {}
    # A missing file is refused at the door, with or without a cache.
    with pytest.raises(FileNotFoundError):
        AzureAIDocumentIntelligenceRawLoader(document_intelligence.url, AZURE_KEY, cache).load(str(tmp_path / "missing.pdf"))
    with pytest.raises(FileNotFoundError):
        AzureAIDocumentIntelligenceRawLoader(document_intelligence.url, AZURE_KEY).load(str(tmp_path / "missing.pdf"))


def test_the_extension_is_checked_before_any_line_is_logged(caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    with pytest.raises(UnsupportedFileExtensionError, match="'docx'"):
        AzureAIDocumentIntelligenceRawLoader("http://127.0.0.1:9", AZURE_KEY).load("letter.docx")
    assert messages(caplog) == []


def test_a_link_swapped_for_a_pipe_after_the_check_uploads_the_file_that_was_checked(
    document_intelligence: Any, pdf: str, tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    folder = tmp_path / "incoming"
    folder.mkdir()
    link, fifo = folder / "upload.pdf", folder / "pipe"
    link.symlink_to(pdf)
    os.mkfifo(fifo)
    checked = loader_sources._regular_file

    def swapping(*args: Any) -> Any:
        found = checked(*args)
        (folder / "new").symlink_to(fifo)
        os.replace(folder / "new", link)
        return found

    monkeypatch.setattr(loader_sources, "_regular_file", swapping)
    cache = MemoryCache()
    outcome: list[Any] = []
    reading = threading.Thread(target=lambda: outcome.append(
        AzureAIDocumentIntelligenceRawLoader(document_intelligence.url, AZURE_KEY, cache).load(str(link))), daemon=True)
    reading.start()
    reading.join(30)
    assert outcome, "no answer within 30 s"
    assert [p["content"] for p in outcome[0]["paragraphs"]] == ["Pasal 1", "Ketentuan Umum"]
    # Keyed by the content that was uploaded.
    assert list(cache.entries) == [generate_cache_key(pdf, AzureAIDocumentIntelligenceRawLoader._build_cache_key_prefix("prebuilt-layout", []))]
