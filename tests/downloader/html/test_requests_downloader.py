from __future__ import annotations

import json
import logging
import re
import subprocess
import sys
from pathlib import Path
from typing import Any

import pytest
from trickling_peer import TricklingPeer

from kavo_ferrant.downloader.exceptions import InvalidInputError, RequestFailedError
from kavo_ferrant.downloader.html.requests_downloader import RequestsDownloader

PAGE = "<html><body><p>Pasal 1</p></body></html>".encode()


def _only_file(output: Path) -> dict[str, Any]:
    files = list(output.iterdir())
    assert len(files) == 1
    return json.loads(files[0].read_text(encoding="utf-8"))


def test_writes_the_web_document(web_site: Any, tmp_path: Path) -> None:
    url = web_site.add("/page", "<p>Ketentuan umum — ä 😀</p>".encode(), headers={"Content-Type": "text/html"})
    output = tmp_path / "a" / "b"
    [path] = RequestsDownloader().download(url, str(output))
    assert Path(path).parent == output and path.endswith(".json")
    raw = Path(path).read_bytes()
    assert raw.isascii() and b"\\u00e4" in raw
    document = json.loads(raw)
    assert list(document) == ["element_metadata", "content"]
    assert list(document["element_metadata"]) == ["source", "source_type", "loaded_datetime"]
    assert document["element_metadata"]["source"] == url
    assert document["element_metadata"]["source_type"] == "html"
    assert re.fullmatch(r"\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", document["element_metadata"]["loaded_datetime"])
    assert document["content"] == "<p>Ketentuan umum — ä 😀</p>"
    [second] = RequestsDownloader().download(url, str(output))
    assert second != path


@pytest.mark.parametrize(
    ("body", "content_type", "content"),
    [
        ("<p>Café über</p>".encode("latin-1"), "text/html; charset=ISO-8859-1", "<p>Café über</p>"),
        ("<p>“quoted” €</p>".encode("cp1252"), "text/html; charset=windows-1252", "<p>“quoted” €</p>"),
        (
            '<meta charset="windows-1252"><p>Café</p>'.encode("cp1252"),
            "text/html",
            '<meta charset="windows-1252"><p>Café</p>',
        ),
        ('<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-1">é'.encode("latin-1"), "", None),
        ("\ufeff<p>BOM ä</p>".encode("utf-16-le"), "text/html", "<p>BOM ä</p>"),
        ("<p>Café crème brûlée</p>".encode("cp1252"), "text/html", "<p>Café crème brûlée</p>"),
        (b"\x00\x01\x02PNG\x89", "application/octet-stream", "\x00\x01\x02PNG\u2030"),
        ("<p>é</p>".encode(), "text/html; charset=no-such-codec", "<p>é</p>"),
    ],
)
def test_decodes_with_the_declared_charset(
    web_site: Any, output: Path, body: bytes, content_type: str, content: str | None
) -> None:
    headers = {"Content-Type": content_type} if content_type else {}
    url = web_site.add("/page", body, headers=headers)
    RequestsDownloader().download(url, str(output))
    got = _only_file(output)["content"]
    assert got == (content if content is not None else body.decode("latin-1"))


def test_retries_on_the_session_until_the_page_answers(web_site: Any, output: Path) -> None:
    url = web_site.add("/flaky", PAGE, failures=2, fail_status=503)
    RequestsDownloader(max_retries=2).download(url, str(output))
    assert len(web_site.requests_to("/flaky")) == 3
    assert _only_file(output)["content"] == PAGE.decode()


def test_exhausted_retries_name_the_client_error(web_site: Any, output: Path) -> None:
    url = web_site.add("/down", PAGE, failures=100, fail_status=503)
    with pytest.raises(RequestFailedError) as raised:
        RequestsDownloader(max_retries=1).download(url, str(output))
    assert "(RetryError)" in raised.value.message
    assert len(web_site.requests_to("/down")) == 2
    assert not output.exists()


def test_error_status_is_reported_and_nothing_written(web_site: Any, output: Path) -> None:
    url = web_site.url + "/missing"
    with pytest.raises(RequestFailedError) as raised:
        RequestsDownloader().download(url, str(output))
    assert raised.value.message == (
        f"Could not download {url!r} (HTTP 404). "
        "Please check the URL and try again, or contact support if it keeps failing."
    )
    assert raised.value.debug_info["component"] == "RequestsDownloader"
    assert raised.value.debug_info["error_type"] == "HTTPError"
    assert len(web_site.requests_to("/missing")) == 1
    assert not output.exists()


def test_per_call_timeout_overrides_for_that_call(web_site: Any, output: Path) -> None:
    url = web_site.add("/slow", PAGE, delay=0.6)
    downloader = RequestsDownloader(max_retries=0, timeout=0.2)
    with pytest.raises(RequestFailedError) as raised:
        downloader.download(url, str(output))
    assert "(ConnectionError)" in raised.value.message or "Timeout" in raised.value.message
    assert not output.exists()
    downloader.download(url, str(output), timeout=None)
    assert _only_file(output)["content"] == PAGE.decode()
    with pytest.raises(RequestFailedError):
        downloader.download(url, str(output))


def test_per_call_max_retries_rebuilds_the_session_and_stays(web_site: Any, output: Path) -> None:
    downloader = RequestsDownloader(max_retries=0)
    first_session = downloader.session
    url = web_site.add("/flaky", PAGE, failures=1, fail_status=503)
    downloader.download(url, str(output), max_retries=1)
    assert downloader.max_retries == 1 and downloader.session is not first_session
    web_site.add("/flaky2", PAGE, failures=1, fail_status=503)
    session = downloader.session
    downloader.download(web_site.url + "/flaky2", str(output))
    assert downloader.session is session
    assert len(web_site.requests_to("/flaky2")) == 2


@pytest.mark.parametrize("settings", [{"body": b"x" * 5000}, {"endless": True}])
def test_a_body_over_the_size_limit_is_refused(web_site: Any, output: Path, settings: dict[str, Any]) -> None:
    url = web_site.add("/big", **settings)
    with pytest.raises(RequestFailedError) as raised:
        RequestsDownloader(max_content_bytes=4096).download(url, str(output))
    assert "size limit of 4096 bytes" in raised.value.message
    assert not output.exists()


@pytest.mark.parametrize(
    "source",
    ["file:///etc/passwd", "data:text/html,<p>x</p>", "ftp://127.0.0.1/a", "javascript:alert(1)", "redirect"],
)
def test_non_web_sources_fail_and_write_nothing(web_site: Any, output: Path, source: str) -> None:
    if source == "redirect":
        source = web_site.add("/jump", redirect="file:///etc/passwd")
    with pytest.raises(RequestFailedError):
        RequestsDownloader(max_retries=0).download(source, str(output))
    assert not output.exists()


def test_refused_connection(free_port_url: str, output: Path) -> None:
    with pytest.raises(RequestFailedError) as raised:
        RequestsDownloader(max_retries=0).download(free_port_url, str(output))
    assert "(ConnectionError)" in raised.value.message
    assert not output.exists()


def test_password_in_the_source_is_hidden(web_site: Any, output: Path, caplog: pytest.LogCaptureFixture) -> None:
    web_site.add("/page", PAGE)
    good = web_site.url.replace("http://", "http://reader:s3cret-pw@") + "/page"
    bad = web_site.url.replace("http://", "http://reader:s3cret-pw@") + "/missing"
    with caplog.at_level(logging.DEBUG):
        RequestsDownloader().download(good, str(output))
        with pytest.raises(RequestFailedError) as raised:
            RequestsDownloader().download(bad, str(output))
    assert "reader:***@" in raised.value.message and "s3cret-pw" not in raised.value.message
    assert all("s3cret-pw" not in str(value) for value in raised.value.debug_info.values())
    assert "reader:***@" in caplog.text and "s3cret-pw" not in caplog.text


def test_url_full_of_separators_lands_in_the_output_folder(web_site: Any, tmp_path: Path) -> None:
    output = tmp_path / "out"
    url = web_site.add("/page", PAGE) + "?next=../../up\\..\\x:y*z/../"
    RequestsDownloader().download(url, str(output))
    assert sorted(path.name for path in tmp_path.iterdir()) == ["out"]
    [written] = output.iterdir()
    assert written.is_file() and written.suffix == ".json"


@pytest.mark.parametrize(
    ("route", "where"),
    [("/headers", "constructor"), ("/body", "constructor"), ("/body", "call")],
    ids=["trickled-headers", "trickled-body", "per-call-deadline"],
)
def test_a_page_that_trickles_in_fails_at_the_deadline(route: str, where: str, tmp_path: Path) -> None:
    # Every byte comes well within the read timeout; only the overall deadline ends the exchange.
    output = tmp_path / "out"
    with TricklingPeer() as peer:
        url = peer.url + route
        settings, call = ("deadline=1", "") if where == "constructor" else ("", ", deadline=1")
        program = (
            "from kavo_ferrant.downloader.exceptions import RequestFailedError\n"
            "from kavo_ferrant.downloader.html.requests_downloader import RequestsDownloader\n"
            "try:\n"
            f"    RequestsDownloader({settings}).download({url!r}, {str(output)!r}{call})\n"
            "except RequestFailedError as error:\n"
            "    print(error.message)\n"
        )
        result = subprocess.run([sys.executable, "-c", program], capture_output=True, text=True, timeout=120)
    assert result.stdout.strip() == (
        f"Could not download {url!r} (it took longer than the deadline of 1 seconds (deadline); "
        "allow more time if the server is just slow). "
        "Please check the URL and try again, or contact support if it keeps failing."
    ), result.stderr[-2000:]
    assert not output.exists()


def test_reads_and_the_whole_exchange_are_bounded_by_default() -> None:
    downloader = RequestsDownloader()
    assert 0 < downloader.timeout <= 60 and 0 < downloader.deadline <= 600


@pytest.mark.parametrize("value", [0, -1, float("inf"), None, "5"])
def test_a_deadline_that_bounds_nothing_is_refused(value: Any, web_site: Any, output: Path) -> None:
    with pytest.raises(InvalidInputError, match=r"^deadline must be a positive, finite number of seconds"):
        RequestsDownloader(deadline=value)
    with pytest.raises(InvalidInputError, match=r"^deadline must be a positive, finite number of seconds"):
        RequestsDownloader().download(web_site.add("/page", PAGE), str(output), deadline=value)
    assert not output.exists()
