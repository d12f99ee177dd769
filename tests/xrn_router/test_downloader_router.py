from __future__ import annotations

import logging
import socket
import time
from pathlib import Path
from urllib.parse import quote

import pytest

from kavo_ferrant.xrn_router import DownloaderRouter
from kavo_ferrant.xrn_router import downloader_router

ROUTER = DownloaderRouter()


def route(source: object, **options: object) -> str:
    return ROUTER.route(source, **options)["downloader_type"]


@pytest.mark.parametrize(
    ("source", "input_type", "expected"),
    [
        ("anything at all", "youtube_url", "youtube_url"),
        ("example.com", "wayline", "wayline"),
        ("https://example.invalid/x", "direct_file_url", "direct_file_url"),
        ("example.com", "web_page_url", "uncategorized"),
        ("https://youtu.be/x", "google_drive_url", "youtube_url"),
        ("HTTPS://youtu.be/x", None, "uncategorized"),
        (" https://youtu.be/x", None, "uncategorized"),
        ("https://www.youtube.com/watch?v=x", None, "youtube_url"),
        ("https://m.YOUTUBE.com", None, "youtube_url"),
        ("https://drive.google.com/file/d/abc_-1/view", None, "google_drive_url"),
        ("https://drive.google.com/open?id=abc", None, "google_drive_url"),
        ("https://drive.google.com/uc?id=abc&export=download", None, "google_drive_url"),
        ("https://docs.google.com/spreadsheets/d/abc/edit", None, "google_drive_url"),
        (None, None, "uncategorized"),
        (["https://youtu.be/x"], None, "uncategorized"),
    ],
)
def test_classification_without_network(source: object, input_type: str | None, expected: str) -> None:
    assert route(source, input_type=input_type) == expected


def test_local_files_and_directories(tmp_path: Path) -> None:
    path = tmp_path / "a.pdf"
    path.write_bytes(b"x")
    assert route(str(path)) == "local_file"
    assert route(str(tmp_path)) == "uncategorized"


def _headers(base: str, content_type: str | None = None, disposition: str | None = None, status: int = 200) -> str:
    query = [f"status={status}"]
    if content_type is not None:
        query.append("ct=" + quote(content_type))
    if disposition is not None:
        query.append("cd=" + quote(disposition))
    return base + "/h?" + "&".join(query)


@pytest.mark.parametrize(
    ("content_type", "disposition", "status", "expected"),
    [
        ("text/html; charset=utf-8", None, 200, "web_page_url"),
        ("TEXT/HTML", None, 200, "web_page_url"),
        ("application/pdf", None, 200, "direct_file_url"),
        ("text/plain", None, 200, "direct_file_url"),
        ("application/xhtml+xml", None, 200, "direct_file_url"),
        (None, None, 200, "web_page_url"),
        ("text/html", "attachment; filename=report.pdf", 200, "direct_file_url"),
        ("text/html", "attachment; filename*=UTF-8''r%C3%A9.pdf", 200, "direct_file_url"),
        ("text/html", 'attachment; filename=""', 200, "direct_file_url"),
        ("text/html", "attachment", 200, "web_page_url"),
        ("text/html", "attachment; filename=", 200, "web_page_url"),
        ("text/html", "inline; filename=report.pdf", 200, "web_page_url"),
        ("application/json", None, 404, "direct_file_url"),
        ("application/pdf", None, 500, "direct_file_url"),
    ],
)
def test_head_probe_reads_the_headers(header_servers, content_type, disposition, status, expected) -> None:
    assert route(_headers(header_servers.http, content_type, disposition, status)) == expected


def test_redirects_are_followed(header_servers) -> None:
    assert route(header_servers.http + "/redirect") == "direct_file_url"


def test_https_with_the_servers_ca(header_servers, tmp_path: Path, caplog) -> None:
    bundle = tmp_path / "ca.pem"
    header_servers.ca.cert_pem.write_to_path(str(bundle))
    with caplog.at_level(logging.INFO, logger="DownloaderRouter"):
        assert route(_headers(header_servers.https, "application/pdf"), ca_certs_path=str(bundle)) == "direct_file_url"
    assert [r.getMessage() for r in caplog.records if r.levelno >= logging.INFO] == [
        f"Using CA certificates file: {bundle}"
    ]


def test_https_retry_after_an_ssl_error_still_verifies(header_servers, tmp_path: Path, monkeypatch, caplog) -> None:
    wrong, right = tmp_path / "wrong.pem", tmp_path / "right.pem"
    header_servers.other_ca.cert_pem.write_to_path(str(wrong))
    header_servers.ca.cert_pem.write_to_path(str(right))
    url = _headers(header_servers.https, "application/pdf")
    with caplog.at_level(logging.WARNING, logger="DownloaderRouter"):
        assert route(url, ca_certs_path=str(wrong)) == "web_page_url"
    assert [r.getMessage().split(";")[0] for r in caplog.records] == [
        f"SSL verification failed for {url}",
        f"Failed to inspect URL {url}: " + caplog.records[1].getMessage().split(": ", 1)[1],
    ]
    # The retry uses the default trust store, which here holds the server's CA.
    monkeypatch.setenv("REQUESTS_CA_BUNDLE", str(right))
    assert route(url, ca_certs_path=str(wrong)) == "direct_file_url"
    assert route(url, ca_certs_path="") == "direct_file_url"
    monkeypatch.delenv("REQUESTS_CA_BUNDLE")
    assert route(url) == "web_page_url"


def test_a_hanging_server_answers_within_the_timeout(monkeypatch, caplog) -> None:
    monkeypatch.setattr(downloader_router, "_HEAD_REQUEST_TIMEOUT", 0.5)
    with socket.socket() as silent:
        silent.bind(("127.0.0.1", 0))
        silent.listen(1)
        url = f"http://127.0.0.1:{silent.getsockname()[1]}/file"
        started = time.monotonic()
        with caplog.at_level(logging.WARNING, logger="DownloaderRouter"):
            assert route(url) == "web_page_url"
        assert time.monotonic() - started < 3
    assert [r.getMessage().startswith(f"Failed to inspect URL {url}: ") for r in caplog.records] == [True]


@pytest.mark.parametrize("url", ["https://", "http://[::1", "http://127.0.0.1:1/refused"])
def test_invalid_or_unreachable_urls_are_web_pages(url: str) -> None:
    assert route(url) == "web_page_url"


def test_closing_line_names_the_value(caplog) -> None:
    with caplog.at_level(logging.DEBUG, logger="DownloaderRouter"):
        route("x", input_type="wayline")
    assert caplog.records[-1].getMessage() == "Successfully routed source: x to downloader type: wayline"
