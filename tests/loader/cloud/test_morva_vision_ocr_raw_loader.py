"""The vision OCR raw loader against the local stand-in: submit, poll table, time budget, credentials, cache."""

from __future__ import annotations

import base64
import logging
import re
import shutil
from pathlib import Path
from typing import Any
from urllib.parse import urlsplit

import pytest
import requests
from cloud_doubles import OCR_API_KEY, OCR_CREDENTIALS, OCR_PASSWORD, OCR_USERNAME, MemoryCache
from kavo_datastore.cache.hybrid_cache import SQLiteHybridCache
from vision_ocr_standin import DROP, FINISHED, GENERAL_PATH, LAYOUT_PATH

from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.loader.pdf import MORVAVisionOCRRawLoader
from kavo_ferrant.loader.pdf.morva_vision_ocr_raw_loader import (
    _DEFAULT_ENDPOINT,
    _DUMMY_CALLBACK_URL,
    RAW_LOADER_KEYS,
)

LOGGER = "MORVAVisionOCRRawLoader"
PENDING = (200, {"status": "PENDING"})
GOOD_DATA = {"status": "SUCCESS", "read": {"elements": []}}


@pytest.fixture
def pdf(small_pdf: Any) -> str:
    return small_pdf(["Pasal 1", "Dalam Peraturan Presiden ini"])


def loader(vision_ocr: Any, operation: str = LAYOUT_PATH, **settings: Any) -> MORVAVisionOCRRawLoader:
    return MORVAVisionOCRRawLoader(**{**OCR_CREDENTIALS, "endpoint": vision_ocr.endpoint(operation), **settings})


def polls_of_this_test(vision_ocr: Any) -> list[str]:
    """The polls of the jobs this test submitted: a poll that an earlier test left in flight past its
    deadline may reach the stand-in after the records were cleared."""
    request_ids = {submit["headers"]["x-request-id"] for submit in vision_ocr.submits}
    return [request_id for request_id in vision_ocr.polls if request_id in request_ids]


def warnings_of(caplog: pytest.LogCaptureFixture) -> list[str]:
    return [r.getMessage() for r in caplog.records if r.name == LOGGER and r.levelno == logging.WARNING]


def test_a_queued_job_is_polled_until_its_data_and_the_answer_comes_back_unchanged(vision_ocr: Any, pdf: str) -> None:
    vision_ocr.script(polls=[PENDING, (200, {"status": "QUEUED"})])
    answer = loader(vision_ocr).load(pdf)
    assert answer["status"] == "SUCCESS"
    assert [e["value"] for e in answer["read"]["elements"]] == ["Pasal 1", "Dalam Peraturan Presiden ini"]
    submit = vision_ocr.submits[0]
    request_id = submit["headers"]["x-request-id"]
    assert re.fullmatch(r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}", request_id)
    assert vision_ocr.polls == [request_id] * 3
    assert list(submit["parts"]) == ["image", "table", "callback_url"]
    assert submit["parts"]["image"]["filename"] == "scan.pdf"
    assert submit["parts"]["image"]["content"] == Path(pdf).read_bytes()
    assert submit["parts"]["callback_url"]["content"].decode() == _DUMMY_CALLBACK_URL


def test_the_default_endpoint_and_the_callback_lie_under_the_reserved_invalid_name() -> None:
    for url, path in ((_DEFAULT_ENDPOINT, "/ocr/v1/general-document"), (_DUMMY_CALLBACK_URL, "/webhook/morva-ocr")):
        parts = urlsplit(url)
        assert (parts.scheme, parts.path) == ("https", path)
        assert parts.hostname.endswith(".invalid")
    assert RAW_LOADER_KEYS == {"timeout", "username", "password", "api_key", "endpoint"}


POLL_SEQUENCES = [
    pytest.param([(503, {}), (503, {})], "FINISHED", None, ["HTTP 503", "HTTP 503"], id="503-twice-then-data"),
    pytest.param([(429, {})], "FINISHED", None, ["HTTP 429"], id="429-retried"),
    pytest.param([DROP], "FINISHED", None, ["Connection aborted"], id="hang-up-retried"),
    pytest.param([], "FAILED", None, [], id="failed-job-with-good-data"),
    pytest.param([(404, {})], "FINISHED", "returned HTTP 404.", [], id="404-fatal"),
    pytest.param([(200, b"")], "FINISHED", "returned an empty body (HTTP 200).", [], id="empty-200"),
    pytest.param([(200, b"  \n")], "FINISHED", "returned an empty body (HTTP 200).", [], id="blank-200"),
    pytest.param(
        [(202, b"<html>" + b"x" * 200)],
        "FINISHED",
        "returned a body that is not valid JSON (HTTP 202, body: <html>" + "x" * 94 + ").",
        [],
        id="not-json",
    ),
    pytest.param([(200, b"[1, 2]")], "FINISHED", "is not a JSON object (HTTP 200, type: list).", [], id="json-list"),
    pytest.param([(200, b"null")], "FINISHED", "is not a JSON object (HTTP 200, type: NoneType).", [], id="json-null"),
    pytest.param([(200, {"status": "SUCCESS"})], "FINISHED", "returned unexpected status: SUCCESS", [], id="envelope-success"),
    pytest.param([(200, {})], "FINISHED", "returned unexpected status: None", [], id="envelope-without-status"),
    pytest.param(
        [(200, {"status": "FINISHED", "data": {"status": "FAILED", "error": "page 3 unreadable"}})],
        "FINISHED",
        "failed with data status: FAILED and error: page 3 unreadable. Job status: FINISHED, job error: None",
        [],
        id="finished-with-failed-data",
    ),
    pytest.param(
        [(200, {"status": "FAILED", "error": "", "reason": "callback refused", "data": None})],
        "FINISHED",
        "failed with data status: None and error: None. Job status: FAILED, job error: callback refused",
        [],
        id="failed-without-data",
    ),
    pytest.param(
        [(200, {"status": "FINISHED", "data": ["SUCCESS"]})],
        "FINISHED",
        "returned a job whose data is not a JSON object (HTTP 200, type: list).",
        [],
        id="data-not-an-object",
    ),
]


@pytest.mark.parametrize(("polls", "job_status", "error", "warnings"), POLL_SEQUENCES)
def test_poll_answers(
    vision_ocr: Any, pdf: str, caplog: pytest.LogCaptureFixture, polls: list[Any], job_status: str, error: str | None, warnings: list[str]
) -> None:
    vision_ocr.script(polls=polls, job_status=job_status)
    caplog.set_level(logging.INFO)
    if error is None:
        answer = loader(vision_ocr).load(pdf)
        assert answer["status"] == "SUCCESS" and "elements" in answer["read"]
    else:
        with pytest.raises(ValueError) as raised:
            loader(vision_ocr).load(pdf)
        request_id = vision_ocr.submits[0]["headers"]["x-request-id"]
        assert error in str(raised.value)
        assert f"request '{request_id}'" in str(raised.value) and f"file '{pdf}'" in str(raised.value)
        assert len(vision_ocr.polls) == len(polls), "a fatal answer ends the job without further polls"
    logged = warnings_of(caplog)
    assert len(logged) == len(warnings)
    for message, expected in zip(logged, warnings):
        assert expected in message


def test_the_first_json_failure_is_chained(vision_ocr: Any, pdf: str) -> None:
    vision_ocr.script(polls=[(200, b"{oops")])
    with pytest.raises(ValueError, match="not valid JSON") as raised:
        loader(vision_ocr).load(pdf)
    assert isinstance(raised.value.__cause__, ValueError)


@pytest.mark.parametrize(
    ("polls", "last_error"),
    [
        pytest.param([PENDING] * 10_000, None, id="always-pending"),
        pytest.param([(503, {})] + [PENDING] * 10_000, "HTTP 503", id="retryable-error-kept"),
    ],
)
def test_a_job_past_its_deadline_times_out(vision_ocr: Any, pdf: str, polls: list[Any], last_error: str | None) -> None:
    vision_ocr.script(polls=polls)
    with pytest.raises(ValueError) as raised:
        loader(vision_ocr, timeout=1.5).load(pdf)
    request_id = vision_ocr.submits[0]["headers"]["x-request-id"]
    expected = f"MORVA Vision OCR async request '{request_id}' for file '{pdf}' timed out after 1.5 seconds."
    message = str(raised.value)
    assert message.startswith(expected)
    # A poll sent just before the deadline has only the time left to answer; its time-out is the
    # latest retryable error then.
    tail = message.removeprefix(expected)
    assert tail in ("", f" Last error: {last_error}.") or re.fullmatch(r" Last error: .*Read timed out.*\.", tail), tail
    if last_error is not None:
        assert tail
    assert len(vision_ocr.polls) > 2


SUBMIT_ANSWERS = [
    pytest.param((200, {"status": "SUCCESS"}), ValueError, "returned SUCCESS without a read payload.", id="success-without-read"),
    pytest.param(
        (200, {"status": "FAILED", "reason": "quota exceeded"}),
        ValueError,
        "async submit failed for file '{pdf}' with status: FAILED and reason: quota exceeded",
        id="failed",
    ),
    pytest.param((200, {}), ValueError, "with status: None and reason: None", id="no-status"),
    pytest.param((200, b'"QUEUED"'), ValueError, "not a JSON object (HTTP 200, type: str).", id="json-string"),
    pytest.param((200, b"<html>"), requests.exceptions.JSONDecodeError, "", id="not-json"),
    pytest.param((500, {"status": "FAILED"}), requests.HTTPError, "500", id="http-500"),
]


@pytest.mark.parametrize(("answer", "error", "message"), SUBMIT_ANSWERS)
def test_submit_answers_that_end_the_load(vision_ocr: Any, pdf: str, answer: Any, error: type, message: str) -> None:
    vision_ocr.script(submit=answer)
    with pytest.raises(error) as raised:
        loader(vision_ocr).load(pdf)
    assert message.format(pdf=pdf) in str(raised.value)
    assert len(vision_ocr.submits) == 1
    assert polls_of_this_test(vision_ocr) == []


def test_a_submit_answered_at_once_is_returned_whole_without_polls(vision_ocr: Any, pdf: str) -> None:
    vision_ocr.script(submit=(200, FINISHED))
    answer = loader(vision_ocr, operation=GENERAL_PATH).load(pdf)
    assert answer["status"] == "SUCCESS" and [t["value"] for t in answer["read"]["all_texts"]][0] == "Pasal 1"
    assert len(vision_ocr.submits) == 1
    assert polls_of_this_test(vision_ocr) == []


def test_wrong_credentials_fail_the_submit(vision_ocr: Any, pdf: str) -> None:
    with pytest.raises(requests.HTTPError, match="401"):
        loader(vision_ocr).load(pdf, username="someone", password="else", api_key=OCR_API_KEY)


@pytest.mark.parametrize("settings", [{"username": "u", "password": "p"}, {"api_key": ""}], ids=["two-of-three", "empty-key-alone"])
def test_construction_refuses_part_of_the_credentials(settings: dict[str, str]) -> None:
    with pytest.raises(ValueError) as raised:
        MORVAVisionOCRRawLoader(**settings)
    assert str(raised.value) == "username, password, and api_key must all be provided or all be omitted at init."


PARTIAL = "username, password, and api_key must all be provided or all be omitted."
MISSING = "username, password, and api_key must be provided: pass all at init or all as load kwargs."
LOAD_CREDENTIALS = [
    pytest.param({}, {}, MISSING, id="none-anywhere"),
    pytest.param(OCR_CREDENTIALS, {"username": "other"}, PARTIAL, id="one-keyword-over-full-init"),
    pytest.param({}, {**OCR_CREDENTIALS, "api_key": ""}, MISSING, id="empty-api-key"),
    pytest.param({**OCR_CREDENTIALS, "password": ""}, {}, MISSING, id="empty-init-password"),
]


@pytest.mark.parametrize(("init", "keywords", "message"), LOAD_CREDENTIALS)
def test_loads_without_usable_credentials_fail_before_any_request(
    vision_ocr: Any, pdf: str, init: dict[str, str], keywords: dict[str, str], message: str
) -> None:
    raw = MORVAVisionOCRRawLoader(**init, endpoint=vision_ocr.endpoint())
    with pytest.raises(ValueError) as raised:
        raw.load(pdf, **keywords)
    assert str(raised.value) == message
    assert vision_ocr.submits == []


def test_keyword_credentials_and_endpoint_win_for_one_call(vision_ocr: Any, pdf: str) -> None:
    bare = MORVAVisionOCRRawLoader(endpoint="https://ocr.nowhere.invalid/ocr/v1/general-document-layout")
    answer = bare.load(pdf, **OCR_CREDENTIALS, endpoint=vision_ocr.endpoint())
    assert answer["read"]["elements"]
    full = loader(vision_ocr, operation=LAYOUT_PATH)
    assert "all_texts" in full.load(pdf, endpoint=vision_ocr.endpoint(GENERAL_PATH))["read"]
    assert "elements" in full.load(pdf)["read"], "the keyword changed nothing for later calls"


def test_the_extension_is_checked_before_anything_else(vision_ocr: Any, pdf: str, tmp_path: Path) -> None:
    upper = tmp_path / "SCAN.PDF"
    shutil.copy(pdf, upper)
    assert loader(vision_ocr).load(str(upper))["read"]["elements"]
    with pytest.raises(UnsupportedFileExtensionError, match="The file type 'png' is not supported"):
        MORVAVisionOCRRawLoader().load("scan.png")


@pytest.mark.parametrize(
    ("endpoint", "prefix"),
    [
        (_DEFAULT_ENDPOINT, '{"api":"general-document"}'),
        ("http://10.0.0.5:8080/ocr/v1/general-document-layout/", '{"api":"general-document-layout"}'),
        ("https://gpu.example.invalid/ocr/v1/general-document-layout-gpu?v=2", '{"api":"general-document-layout-gpu"}'),
        ("https://ocr.example.invalid/", '{"api":"https://ocr.example.invalid/"}'),
        ("https://ocr.example.invalid", '{"api":"https://ocr.example.invalid"}'),
    ],
)
def test_cache_key_prefix_names_the_operation_only(endpoint: str, prefix: str) -> None:
    assert MORVAVisionOCRRawLoader._build_cache_key_prefix(endpoint) == prefix


def test_a_cached_answer_serves_the_same_content_from_another_path_and_host(
    vision_ocr: Any, pdf: str, tmp_path: Path, caplog: pytest.LogCaptureFixture
) -> None:
    cache = SQLiteHybridCache(tmp_path / "cache")
    first = loader(vision_ocr, cache=cache).load(pdf)
    copy = tmp_path / "copy.pdf"
    shutil.copy(pdf, copy)
    caplog.set_level(logging.INFO)
    elsewhere = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint="https://onprem.invalid/ocr/v1/general-document-layout/")
    assert elsewhere.load(str(copy), cache=cache) == first
    assert len(vision_ocr.submits) == 1
    assert f"Cache hit for source: {copy}" in caplog.messages
    loader(vision_ocr, operation=GENERAL_PATH, cache=cache).load(pdf)
    assert len(vision_ocr.submits) == 2, "another operation is another entry"


def test_credentials_are_resolved_before_the_cache_is_asked(vision_ocr: Any, pdf: str) -> None:
    cache = MemoryCache()
    loader(vision_ocr, cache=cache).load(pdf)
    with pytest.raises(ValueError, match="must be provided"):
        MORVAVisionOCRRawLoader(endpoint=vision_ocr.endpoint(), cache=cache).load(pdf)


@pytest.mark.parametrize(
    ("cache", "warning", "stored"),
    [
        pytest.param(MemoryCache(fail_retrieve=True), "Failed to retrieve cache for source: {pdf} due to cache store unreachable", 1, id="retrieve"),
        pytest.param(MemoryCache(fail_store=True), "Failed to store cache for source: {pdf} due to cache store is read-only", 0, id="store"),
    ],
)
def test_a_failing_cache_is_reported_and_the_service_answers(
    vision_ocr: Any, pdf: str, caplog: pytest.LogCaptureFixture, cache: MemoryCache, warning: str, stored: int
) -> None:
    answer = loader(vision_ocr, cache=cache).load(pdf)
    assert answer["read"]["elements"]
    assert warnings_of(caplog) == [warning.format(pdf=pdf)]
    assert len(cache.entries) == stored and [call for call, _ in cache.calls] == ["retrieve", "store"]


def test_without_a_cache_the_cache_line_names_no_cache(vision_ocr: Any, pdf: str, caplog: pytest.LogCaptureFixture) -> None:
    caplog.set_level(logging.INFO)
    loader(vision_ocr).load(pdf)
    messages = [r.getMessage() for r in caplog.records if r.name == LOGGER]
    assert messages[:2] == ["Cache: NoneType; cache_key: None", "Submitting PDF to MORVA Vision OCR."]


def test_a_failed_load_stores_nothing(vision_ocr: Any, pdf: str) -> None:
    cache = MemoryCache()
    vision_ocr.script(polls=[(404, {})])
    with pytest.raises(ValueError):
        loader(vision_ocr, cache=cache).load(pdf)
    assert cache.entries == {}


def test_the_basic_authorization_carries_user_and_password(vision_ocr: Any, pdf: str) -> None:
    loader(vision_ocr).load(pdf)
    headers = vision_ocr.submits[0]["headers"]
    assert base64.b64decode(headers["Authorization"].removeprefix("Basic ")).decode() == f"{OCR_USERNAME}:{OCR_PASSWORD}"
    assert headers["x-api-key"] == OCR_API_KEY
