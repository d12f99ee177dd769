from __future__ import annotations

import json
import logging
import re
import socket
from pathlib import Path
from typing import Any

import pytest
from quillo_standin import STALL, page_export

from kavo_ferrant.downloader.exceptions import RequestFailedError
from kavo_ferrant.downloader.quillo_downloader import QuilloDownloader
from kavo_ferrant.exceptions import UnexpectedError

TOKEN = "quillo-token-made-up-7d1e"
PAGE = "https://berita.example.id/peraturan"
LOGGER = "kavo_ferrant.downloader.quillo_downloader"


@pytest.fixture
def downloader(quillo: Any, fast_retry: dict) -> QuilloDownloader:
    return QuilloDownloader(quillo.url, TOKEN, retry_config=fast_retry)


@pytest.mark.parametrize(
    ("kwargs", "sent"),
    [
        pytest.param({}, {"return_html": False, "json_schema": None}, id="defaults"),
        pytest.param(
            {"schema": ["title", "price"], "unrelated": 1},
            {
                "return_html": False,
                "json_schema": {
                    "type": "object",
                    "properties": {"title": {"type": "string"}, "price": {"type": "string"}},
                    "required": ["title", "price"],
                },
            },
            id="field-list",
        ),
        pytest.param(
            {"schema": ["a", "a"]},
            {"return_html": False, "json_schema": {"type": "object", "properties": {"a": {"type": "string"}}, "required": ["a", "a"]}},
            id="repeated-field",
        ),
        pytest.param(
            {"schema": {"type": "object", "properties": {}}, "return_html": True},
            {"return_html": True, "json_schema": {"type": "object", "properties": {}}},
            id="full-schema",
        ),
    ],
)
def test_the_page_export_is_written_unchanged(
    quillo: Any, downloader: Any, tmp_path: Path, kwargs: dict, sent: dict
) -> None:
    output = tmp_path / "a" / "b" / "c"
    (path,) = downloader.download(PAGE, str(output), **kwargs)

    assert quillo.fetches == [{"source": PAGE, **sent}]
    assert re.fullmatch(r"quillo_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}\.json", Path(path).name)
    text = Path(path).read_text(encoding="utf-8")
    assert text.isascii() and "\\u2013" in text and text.startswith('{\n  "fetched_at"')
    assert json.loads(text) == page_export(quillo.fetches[0])


def test_two_calls_give_two_files(quillo: Any, downloader: Any, output: Path) -> None:
    first = downloader.download(PAGE, str(output))
    second = downloader.download(PAGE, str(output))
    assert first != second and len(list(output.iterdir())) == 2


@pytest.mark.parametrize(
    ("steps", "reason", "fetches"),
    [
        pytest.param([503] * 4, "HTTP 503", 4, id="unavailable"),
        pytest.param([404], "HTTP 404", 1, id="not-found"),
    ],
)
def test_error_statuses(
    quillo: Any, downloader: Any, output: Path, caplog: pytest.LogCaptureFixture, steps: list, reason: str, fetches: int
) -> None:
    quillo.script(steps)
    with caplog.at_level(logging.WARNING, logger=LOGGER), pytest.raises(RequestFailedError) as raised:
        downloader.download(PAGE, str(output))
    assert raised.value.message == (
        f"The request to Quillo failed ({reason}). Please try again, or contact support if it keeps failing."
    )
    assert len(quillo.fetches) == fetches
    assert len(caplog.records) == fetches - 1
    assert not output.exists()


def test_a_refused_token_is_not_retried(quillo: Any, fast_retry: dict, output: Path) -> None:
    with pytest.raises(RequestFailedError, match=r"\(HTTP 401\)"):
        QuilloDownloader(quillo.url, "wrong-token", retry_config=fast_retry).download(PAGE, str(output))
    assert len(quillo.calls) == 1


def test_refused_connection_is_retried_then_reported(fast_retry: dict, output: Path) -> None:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        url = f"http://127.0.0.1:{probe.getsockname()[1]}"
    with pytest.raises(RequestFailedError, match=r"\(ConnectError\)"):
        QuilloDownloader(url, TOKEN, retry_config=fast_retry).download(PAGE, str(output))
    assert not output.exists()


def test_a_stalled_answer_times_out_and_the_retry_succeeds(
    quillo: Any, fast_retry: dict, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    # A stalled answer never comes before the time-out; the time-out is long enough for a busy machine.
    quillo.script([STALL])
    downloader = QuilloDownloader(quillo.url, TOKEN, retry_config={**fast_retry, "timeout": 2.0})
    with caplog.at_level(logging.WARNING, logger=LOGGER):
        (path,) = downloader.download(PAGE, str(output))
    assert Path(path).exists()
    assert [r.getMessage().split(". ")[0] for r in caplog.records] == ["Request failed on attempt 1/4"]
    assert len(quillo.fetches) == 2

    quillo.reset()
    quillo.script([STALL] * 2)
    stalled = QuilloDownloader(quillo.url, TOKEN, retry_config={**fast_retry, "timeout": 2.0, "max_retries": 1})
    with pytest.raises(RequestFailedError, match=r"\(ReadTimeout\)"):
        stalled.download(PAGE, str(tmp := output / "stalled"))
    assert not tmp.exists()
    assert len(quillo.fetches) == 2


def test_an_unserialisable_payload_leaves_no_file(
    downloader: Any, output: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    monkeypatch.setattr(QuilloDownloader, "_fetch_data", lambda self, request: {"ok": 1, "bad": object()})
    with pytest.raises(UnexpectedError):
        downloader.download(PAGE, str(output))
    assert list(output.iterdir()) == []


def test_an_error_of_another_kind_is_not_retried(
    downloader: Any, output: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    attempts: list[int] = []

    def broken(self: Any, request: Any) -> Any:
        attempts.append(1)
        raise LookupError("client package fault")

    monkeypatch.setattr(QuilloDownloader, "_fetch_data", broken)
    with pytest.raises(UnexpectedError):
        downloader.download(PAGE, str(output))
    assert attempts == [1]


def test_the_token_never_reaches_logs_or_files(
    quillo: Any, downloader: Any, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    with caplog.at_level(logging.DEBUG):
        (path,) = downloader.download(PAGE, str(output))
        quillo.script([500] * 4)
        with pytest.raises(RequestFailedError) as raised:
            downloader.download(PAGE, str(output))
    assert TOKEN not in caplog.text
    assert TOKEN not in raised.value.message + repr(dict(raised.value.debug_info))
    assert TOKEN not in Path(path).read_text()
