from __future__ import annotations

import json
import logging
import re
import socket
from datetime import datetime
from pathlib import Path
from typing import Any

import pytest
from wayline_standin import DATA, GENERAL_SCRAPE, NOT_JSON, SCRAPE, STALL

from kavo_ferrant.downloader.exceptions import InvalidInputError, RequestFailedError
from kavo_ferrant.downloader.wayline_downloader import WaylineDownloader
from kavo_ferrant.downloader.wayline_scrape_downloader import WaylineScrapeDownloader
from kavo_ferrant.exceptions import UnexpectedError

UUID = r"[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}"
DATES = {"start_date": "2024-01-01T00:00:00Z", "end_date": "2024-02-01T00:00:00Z"}
KEY = "wl-key-made-up-51c2"


@pytest.fixture
def data_downloader(wayline: Any, fast_retry: dict) -> WaylineDownloader:
    return WaylineDownloader(wayline.endpoint(DATA), retry_config={**fast_retry, "max_retries": 2}, api_key=KEY)


@pytest.fixture
def scraper(wayline: Any, fast_retry: dict) -> WaylineScrapeDownloader:
    return WaylineScrapeDownloader(
        wayline.endpoint(SCRAPE), wayline.endpoint(GENERAL_SCRAPE), retry_config={**fast_retry, "max_retries": 2}, api_key=KEY
    )


def test_data_download_writes_the_answer_unchanged(wayline: Any, data_downloader: Any, output: Path) -> None:
    (path,) = data_downloader.download(" Foo, Bar ", str(output), **DATES, page=0, queries="", schema=None)

    assert re.fullmatch(rf"wayline__foo_bar__{UUID}\.json", Path(path).name)
    text = Path(path).read_text(encoding="utf-8")
    assert text.isascii() and not text.endswith("\n") and "\\u2013" in text
    assert json.loads(text) == wayline.payloads[DATA]
    (call,) = wayline.calls
    assert call.query == {**DATES, "domains": " Foo, Bar ", "page": "0", "queries": ""}
    assert call.headers["x-api-key"] == KEY


@pytest.mark.parametrize(
    ("dates", "missing"),
    [({}, "start_date and end_date"), ({"start_date": "2024-01-01T00:00:00Z", "end_date": ""}, "end_date")],
)
def test_missing_dates_are_refused_before_any_request(
    wayline: Any, data_downloader: Any, output: Path, dates: dict, missing: str
) -> None:
    with pytest.raises(InvalidInputError, match=f"Wayline download is missing {missing}. Please provide"):
        data_downloader.download("a.id", str(output), **dates)
    assert wayline.calls == [] and not output.exists()


@pytest.mark.parametrize("api_key", [None, ""])
def test_no_key_no_header(wayline: Any, fast_retry: dict, output: Path, api_key: str | None) -> None:
    downloader = WaylineDownloader(wayline.endpoint(DATA), retry_config=fast_retry, api_key=api_key)
    with pytest.raises(RequestFailedError, match=r"\(HTTP 401\)"):
        downloader.download("a.id", str(output), **DATES)
    assert "x-api-key" not in wayline.calls[0].headers


@pytest.mark.parametrize(
    ("steps", "reason", "attempts"),
    [
        pytest.param([404], "HTTP 404", 1, id="not-found"),
        pytest.param([503] * 5, "HTTP 503", 3, id="unavailable"),
        pytest.param([429, 429, 429], "HTTP 429", 3, id="rate-limited"),
        pytest.param([NOT_JSON], "JSONDecodeError", 1, id="not-json"),
    ],
)
def test_failed_requests_leave_no_folder(
    wayline: Any, data_downloader: Any, scraper: Any, output: Path, steps: list, reason: str, attempts: int
) -> None:
    for downloader, path, kwargs in [
        (data_downloader, DATA, DATES),
        (scraper, SCRAPE, {"use_general_scraper": False}),
    ]:
        wayline.reset()
        wayline.script(path, steps)
        with pytest.raises(RequestFailedError) as raised:
            downloader.download("a.id", str(output), **kwargs)
        assert raised.value.message == (
            f"The request to Wayline failed ({reason}). Please try again, or contact support if it keeps failing."
        )
        assert len(wayline.calls) == attempts
        assert not output.exists()


def test_a_503_then_success_gives_the_second_answer(wayline: Any, data_downloader: Any, output: Path) -> None:
    wayline.script(DATA, [503, 200])
    (path,) = data_downloader.download("a.id", str(output), **DATES)
    assert json.loads(Path(path).read_text()) == wayline.payloads[DATA]
    assert len(wayline.calls) == 2


def test_refused_connection_and_stalled_answer(wayline: Any, fast_retry: dict, output: Path) -> None:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        closed_port = probe.getsockname()[1]
    refused = WaylineDownloader(f"http://127.0.0.1:{closed_port}/api/v1/data", retry_config=fast_retry, api_key=KEY)
    with pytest.raises(RequestFailedError, match=r"\(ConnectionError\)"):
        refused.download("a.id", str(output), **DATES)

    wayline.stall_seconds = 0.5
    wayline.script(DATA, [STALL])
    stalled = WaylineDownloader(wayline.endpoint(DATA), retry_config={**fast_retry, "timeout": 0.1}, api_key=KEY)
    with pytest.raises(RequestFailedError, match=r"\(ReadTimeout\)"):
        stalled.download("a.id", str(output), **DATES)
    assert not output.exists()


def test_a_long_domain_list_is_cut_so_the_name_fits(wayline: Any, data_downloader: Any, output: Path) -> None:
    domains = ",".join(f"site{n}.example.id" for n in range(60))
    (path,) = data_downloader.download(domains, str(output), **DATES)
    name = Path(path).name
    assert len(name.encode()) == 255
    assert re.fullmatch(rf"wayline_site0_example_id_site1[a-z0-9_]+_{UUID}\.json", name)


def test_an_output_path_that_is_a_file_fails_after_the_fetch(
    wayline: Any, data_downloader: Any, tmp_path: Path
) -> None:
    blocker = tmp_path / "blocker"
    blocker.write_text("")
    with pytest.raises(UnexpectedError):
        data_downloader.download("a.id", str(blocker), **DATES)
    assert len(wayline.calls) == 1


@pytest.mark.parametrize(
    ("flag", "shown"), [(None, "None"), ("true", "'true'"), (1, "1")],
)
def test_scrape_flag_must_be_a_truth_value(wayline: Any, scraper: Any, output: Path, flag: Any, shown: str) -> None:
    kwargs = {} if flag is None else {"use_general_scraper": flag}
    with pytest.raises(InvalidInputError, match=f"^use_general_scraper must be True or False, got {shown}. "):
        scraper.download("https://a.id/x", str(output), **kwargs)
    assert wayline.calls == []


@pytest.mark.parametrize(
    ("kwargs", "named"),
    [
        ({"cache": False}, "cache"),
        ({"schema": []}, "schema"),
        ({"cache": True, "prompt": "p", "response_type": "article"}, "response_type, prompt, cache"),
    ],
)
def test_general_parameters_need_the_general_scraper(
    wayline: Any, scraper: Any, output: Path, kwargs: dict, named: str
) -> None:
    with pytest.raises(InvalidInputError, match=f"^{named} can only be used with the general scraper"):
        scraper.download("https://a.id/x", str(output), use_general_scraper=False, **kwargs)
    assert wayline.calls == []


@pytest.mark.parametrize(
    ("flag", "kwargs", "path", "body"),
    [
        (False, {"prompt": None}, SCRAPE, {"url": "https://a.id/x"}),
        (True, {}, GENERAL_SCRAPE, {"url": "https://a.id/x"}),
        (
            True,
            {"cache": False, "schema": ["title", "content", "title"], "response_type": "article"},
            GENERAL_SCRAPE,
            {"url": "https://a.id/x", "response_type": "article", "schema": {"title": "string", "content": "string"}, "cache": False},
        ),
        (True, {"schema": ("a", "b")}, GENERAL_SCRAPE, {"url": "https://a.id/x", "schema": ["a", "b"]}),
    ],
)
def test_scrape_request_and_file(
    wayline: Any, scraper: Any, output: Path, flag: bool, kwargs: dict, path: str, body: dict
) -> None:
    before = datetime.now().replace(microsecond=0)
    (written,) = scraper.download("https://a.id/x", str(output), use_general_scraper=flag, **kwargs)

    (call,) = wayline.calls
    assert (call.path, call.body) == (path, body)
    assert list(call.body) == list(body)
    assert re.fullmatch(rf"wayline_scrape_{UUID}\.json", Path(written).name)
    content = json.loads(Path(written).read_text())
    assert list(content) == ["element_metadata", "wayline_scrape_result"]
    metadata = content["element_metadata"]
    assert list(metadata) == ["source", "source_type", "loaded_datetime"]
    assert metadata["source"] == "https://a.id/x" and metadata["source_type"] == "html"
    assert datetime.strptime(metadata["loaded_datetime"], "%Y-%m-%d %H:%M:%S") >= before
    assert content["wayline_scrape_result"] == wayline.payloads[path]


def test_the_key_never_reaches_logs_or_files(
    wayline: Any, data_downloader: Any, scraper: Any, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    with caplog.at_level(logging.DEBUG):
        written = data_downloader.download("a.id", str(output), **DATES)
        written += scraper.download("https://a.id/x", str(output), use_general_scraper=True)
        wayline.script(DATA, [503] * 5)
        with pytest.raises(RequestFailedError) as raised:
            data_downloader.download("a.id", str(output), **DATES)
    assert KEY not in caplog.text
    assert KEY not in raised.value.message + repr(dict(raised.value.debug_info))
    assert all(KEY not in Path(path).read_text() for path in written)
