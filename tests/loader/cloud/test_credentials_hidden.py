"""No credential reaches a log line, an error or a cache key, in a failing and in a succeeding load;
and nothing is written but what the caller's cache writes."""

from __future__ import annotations

import logging
import tempfile
import traceback
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest
from cloud_doubles import (
    ADOBE_CLIENT_ID,
    ADOBE_CLIENT_SECRET,
    AZURE_KEY,
    OCR_API_KEY,
    OCR_CREDENTIALS,
    OCR_PASSWORD,
    OCR_USERNAME,
    MemoryCache,
)
from kavo_datastore.cache.hybrid_cache import SQLiteHybridCache
from vision_ocr_standin import LAYOUT_PATH

from kavo_ferrant.loader.pdf import (
    AdobePDFExtractLoader,
    AzureAIDocumentIntelligenceLoader,
    MORVAVisionOCRLayoutLoader,
    MORVAVisionOCRRawLoader,
)

WRONG_SECRET = "wrong-secret-made-up-55aa"
SECRETS = (OCR_USERNAME, OCR_PASSWORD, OCR_API_KEY, AZURE_KEY, ADOBE_CLIENT_SECRET, WRONG_SECRET)


class Recorder(logging.Handler):
    def __init__(self) -> None:
        super().__init__(logging.DEBUG)
        self.texts: list[str] = []

    def emit(self, record: logging.LogRecord) -> None:
        self.texts.append(record.getMessage())
        self.texts.append(repr(record.args))
        if record.exc_info:
            self.texts.append("".join(traceback.format_exception(*record.exc_info)))


@pytest.fixture
def recorder() -> Any:
    handler = Recorder()
    root = logging.getLogger()
    level = root.level
    root.addHandler(handler)
    root.setLevel(logging.DEBUG)
    yield handler
    root.removeHandler(handler)
    root.setLevel(level)


def run(load: Callable[[], Any], texts: list[str]) -> None:
    try:
        load()
    except Exception as error:  # the error's text, its chain and its traceback are searched
        texts.append("".join(traceback.format_exception(error)))
        texts.append(repr(error))


def assert_hidden(texts: list[str], cache: MemoryCache) -> None:
    searched = "\n".join(texts + [key for _, key in cache.calls])
    assert len(searched) > 1000, "the loads were logged and did fail"
    for secret in SECRETS:
        assert secret not in searched


def test_vision_ocr_loads(vision_ocr: Any, recorder: Recorder, small_pdf: Any) -> None:
    pdf = small_pdf(["Pasal 1"])
    cache = MemoryCache()
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(LAYOUT_PATH), cache=cache)
    layout = MORVAVisionOCRLayoutLoader(raw)
    errors: list[str] = []
    vision_ocr.script(polls=[(503, {}), (200, {"status": "FAILED", "error": "ocr crashed", "data": {"status": "FAILED"}})])
    run(lambda: layout.load(pdf), errors)
    run(lambda: layout.load(pdf, username=OCR_USERNAME, password=WRONG_SECRET, api_key=OCR_API_KEY), errors)
    vision_ocr.script()
    run(lambda: layout.load(pdf), errors)
    assert len(errors) == 4
    assert_hidden(recorder.texts + errors, cache)


def test_document_analysis_loads(document_intelligence: Any, recorder: Recorder, small_pdf: Any, tmp_path: Path) -> None:
    pdf = small_pdf(["Pasal 1"])
    errors: list[str] = []
    run(lambda: AzureAIDocumentIntelligenceLoader(document_intelligence.url, WRONG_SECRET).load(pdf), errors)
    cache = MemoryCache()
    loader = AzureAIDocumentIntelligenceLoader(document_intelligence.url, AZURE_KEY, raw_cache_class=lambda: cache)
    run(lambda: loader.load(pdf), errors)
    assert len(errors) == 2
    assert_hidden(recorder.texts + errors, cache)


def test_pdf_extract_loads(pdf_extract: Any, recorder: Recorder, small_pdf: Any) -> None:
    pdf = small_pdf(["Pasal 1"])
    errors: list[str] = []
    run(lambda: AdobePDFExtractLoader(ADOBE_CLIENT_ID, WRONG_SECRET).load(pdf), errors)
    run(lambda: AdobePDFExtractLoader(ADOBE_CLIENT_ID, ADOBE_CLIENT_SECRET).load(pdf), errors)
    assert len(errors) == 2
    assert_hidden(recorder.texts + errors, MemoryCache())


def test_the_loaders_write_nothing_but_the_callers_cache(
    vision_ocr: Any, document_intelligence: Any, pdf_extract: Any, small_pdf: Any, tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    pdf = small_pdf(["Pasal 1"])
    work, temporary, cache_folder = tmp_path / "work", tmp_path / "temporary", tmp_path / "cache"
    work.mkdir()
    temporary.mkdir()
    monkeypatch.chdir(work)
    monkeypatch.setattr(tempfile, "tempdir", str(temporary))
    before = sorted(path.name for path in tmp_path.iterdir())
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(LAYOUT_PATH))
    MORVAVisionOCRLayoutLoader(raw, raw_cache_class=SQLiteHybridCache).load(pdf, raw_cache_kwargs={"folder": cache_folder})
    AzureAIDocumentIntelligenceLoader(document_intelligence.url, AZURE_KEY).load(pdf)
    AdobePDFExtractLoader(ADOBE_CLIENT_ID, ADOBE_CLIENT_SECRET).load(pdf)
    assert list(work.iterdir()) == [] and list(temporary.iterdir()) == []
    assert sorted(path.name for path in tmp_path.iterdir()) == sorted([*before, "cache"])
    assert [path.name for path in cache_folder.iterdir()] == ["hybrid_cache.sqlite3"]
