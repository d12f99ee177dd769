from __future__ import annotations

import logging
import re
import socket
import threading
from pathlib import Path
from typing import Any

import pytest
from loopback_peer import loopback_peer, read_request_head, trickle

from kavo_ferrant.downloader.direct_file_url_downloader import DirectFileURLDownloader
from kavo_ferrant.downloader.exceptions import InvalidInputError, RequestFailedError
from kavo_ferrant.exceptions import UnexpectedError

NAME = re.compile(r"download_\d+_[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[0-9a-f]{4}-[0-9a-f]{12}(\.[^.]+)")
BODY = b"%PDF-1.4 plain bytes for the header tests " * 50
LOGGER = "kavo_ferrant.downloader.direct_file_url_downloader"


@pytest.fixture
def downloader(fast_retry: dict[str, Any]) -> DirectFileURLDownloader:
    return DirectFileURLDownloader(retry_config=fast_retry)


def only_file(folder: Path) -> Path:
    files = list(folder.iterdir())
    assert len(files) == 1, files
    return files[0]


def test_download_writes_one_file_under_a_generated_name(web_site: Any, downloader: Any, output: Path) -> None:
    url = web_site.add("/docs/report.pdf", BODY, headers={"Content-Type": "application/pdf"})

    (path,) = downloader.download(url, str(output))

    assert Path(path).parent == output
    assert NAME.fullmatch(Path(path).name).group(1) == ".pdf"
    assert Path(path).read_bytes() == BODY
    assert [p.name for p in output.iterdir()] == [Path(path).name]
    assert web_site.requests_to("/docs/report.pdf")[0].headers["Accept-Encoding"] == "identity"


@pytest.mark.parametrize(
    ("headers", "kwargs", "suffix"),
    [
        pytest.param({}, {"extension": "pdf"}, ".pdf", id="extension-without-dot"),
        pytest.param({"Content-Type": "image/png"}, {"extension": ".pdf"}, ".pdf", id="extension-wins"),
        pytest.param({}, {"extension": ".PDF"}, ".PDF", id="extension-case-kept"),
        pytest.param({"Content-Type": "application/pdf"}, {"extension": ""}, ".pdf", id="empty-extension-ignored"),
        pytest.param({"Content-Type": "application/pdf"}, {"extension": 3}, ".pdf", id="non-text-extension-ignored"),
        pytest.param(
            {"Content-Disposition": "attachment; filename*=UTF-8''report.docx", "Content-Type": "application/pdf"},
            {}, ".docx", id="disposition-extended-name",
        ),
        pytest.param({"Content-Disposition": "inline; filename=Scan.JPG"}, {}, ".jpg", id="disposition-inline-lowered"),
        pytest.param({"Content-Disposition": "attachment; filename='a b.xlsx'"}, {}, ".xlsx", id="disposition-quoted"),
        pytest.param(
            {"Content-Disposition": 'form-data; filename="x.docx"', "Content-Type": "application/pdf"},
            {}, ".pdf", id="other-disposition-not-read",
        ),
        pytest.param(
            {"Content-Disposition": 'attachment; filename="README"', "Content-Type": "application/pdf"},
            {}, ".pdf", id="name-without-extension",
        ),
        pytest.param(
            {"Content-Disposition": 'attachment; filename=".pdf"', "Content-Type": "text/csv"},
            {}, ".csv", id="dot-name-without-extension",
        ),
        pytest.param({"Content-Type": "application/pdf; charset=binary"}, {}, ".pdf", id="type-parameters"),
        pytest.param(
            {"Content-Type": "Application/VND.openxmlformats-officedocument.spreadsheetml.sheet"},
            {}, ".xlsx", id="map-key-mixed-case",
        ),
        pytest.param({"Content-Type": "application/octet-stream"}, {}, ".txt", id="octet-stream-sniffed"),
        pytest.param({"Content-Type": "application/x-unheard-of"}, {}, ".txt", id="unknown-type-sniffed"),
        pytest.param({}, {}, ".txt", id="no-headers-sniffed"),
    ],
)
def test_extension_rules(web_site: Any, downloader: Any, output: Path, headers: dict, kwargs: dict, suffix: str) -> None:
    url = web_site.add("/file", b"plain text body\n" * 10, headers=headers)
    (path,) = downloader.download(url, str(output), **kwargs)
    assert Path(path).suffix == suffix
    assert not list(output.glob("*.tmp"))


@pytest.mark.parametrize(
    ("kind", "suffix"),
    [("pdf", ".pdf"), ("docx", ".docx"), ("png", ".png"), ("text", ".txt"), ("empty", ".x-empty")],
)
def test_content_sniffing_of_real_files(
    web_site: Any, downloader: Any, output: Path, sample_files: dict[str, bytes], kind: str, suffix: str
) -> None:
    url = web_site.add("/blob", sample_files[kind])
    (path,) = downloader.download(url, str(output))
    assert Path(path).suffix == suffix
    assert Path(path).read_bytes() == sample_files[kind]


@pytest.mark.parametrize(
    ("range_mode", "requests_made"),
    [("honour", 2), ("ignore", 2), ("wrong", 3)],
)
def test_a_broken_transfer_resumes_and_the_file_holds_the_body_once(
    web_site: Any, downloader: Any, output: Path, range_mode: str, requests_made: int
) -> None:
    body = bytes(range(256)) * 1024
    url = web_site.add("/big.bin", body, cut_after=131_072, cuts=1, range_mode=range_mode)

    (path,) = downloader.download(url, str(output), extension="bin")

    assert Path(path).read_bytes() == body
    seen = web_site.requests_to("/big.bin")
    assert len(seen) == requests_made
    assert "Range" not in seen[0].headers
    assert seen[1].headers["Range"] == "bytes=131072-"
    assert all("Range" not in request.headers for request in seen[2:])


def test_a_coded_body_is_not_asked_for_so_a_resume_stays_byte_exact(
    web_site: Any, downloader: Any, output: Path
) -> None:
    body = b"".join(b"line %d of a compressible file\n" % n for n in range(20_000))
    url = web_site.add("/coded.txt", body, gzip_when_accepted=True, cut_after=50_000, cuts=1)
    (path,) = downloader.download(url, str(output))
    assert Path(path).read_bytes() == body


@pytest.mark.parametrize(
    ("settings", "reason", "attempts"),
    [
        pytest.param({"status": 404}, "HTTP 404", 1, id="not-found"),
        pytest.param({"failures": 99, "fail_status": 503}, "HTTP 503", 3, id="unavailable-every-time"),
        pytest.param({"failures": 99, "fail_status": 403}, "HTTP 403", 1, id="forbidden"),
    ],
)
def test_error_statuses(
    web_site: Any, fast_retry: dict, output: Path, settings: dict, reason: str, attempts: int
) -> None:
    downloader = DirectFileURLDownloader(retry_config={**fast_retry, "max_retries": 2})
    url = web_site.add("/flaky", BODY, **settings)

    with pytest.raises(RequestFailedError) as raised:
        downloader.download(url, str(output))

    assert f"({reason})" in raised.value.message
    assert raised.value.message.startswith(f"Could not download {url!r} (")
    assert raised.value.debug_info["component"] == "DirectFileURLDownloader"
    assert len(web_site.requests_to("/flaky")) == attempts
    assert list(output.iterdir()) == []


def test_a_503_then_success_logs_one_retry_warning(
    web_site: Any, downloader: Any, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    url = web_site.add("/flaky", BODY, failures=1, headers={"Content-Type": "application/pdf"})
    with caplog.at_level(logging.WARNING, logger=LOGGER):
        (path,) = downloader.download(url, str(output))
    assert Path(path).read_bytes() == BODY
    assert [r.getMessage().split(". ")[0] for r in caplog.records] == ["Request failed on attempt 1/4"]


def test_default_settings_make_four_attempts(web_site: Any, output: Path, monkeypatch: pytest.MonkeyPatch) -> None:
    monkeypatch.setattr("time.sleep", lambda seconds: None)
    url = web_site.add("/down", failures=99)
    with pytest.raises(RequestFailedError, match=r"\(HTTP 503\)"):
        DirectFileURLDownloader().download(url, str(output))
    assert len(web_site.requests_to("/down")) == 4


@pytest.mark.parametrize(
    ("source", "error_class"),
    [
        pytest.param("127.0.0.1/file.pdf", "MissingSchema", id="no-scheme"),
        pytest.param("file:///etc/passwd", "InvalidSchema", id="file"),
        pytest.param("data:text/plain,hello", "InvalidSchema", id="data"),
        pytest.param("ftp://127.0.0.1/file.pdf", "InvalidSchema", id="ftp"),
        pytest.param("javascript:alert(1)", "InvalidSchema", id="javascript"),
    ],
)
def test_unsupported_sources_fail_at_once_with_nothing_written(
    downloader: Any, output: Path, source: str, error_class: str
) -> None:
    with pytest.raises(RequestFailedError, match=rf"\({error_class}\)"):
        downloader.download(source, str(output))
    assert list(output.iterdir()) == []


def test_a_redirect_to_a_file_url_is_refused(web_site: Any, downloader: Any, output: Path) -> None:
    url = web_site.add("/jump", redirect="file:///etc/passwd")
    with pytest.raises(RequestFailedError, match=r"\(InvalidSchema\)"):
        downloader.download(url, str(output))
    assert list(output.iterdir()) == []


def test_a_redirect_to_a_page_is_followed(web_site: Any, downloader: Any, output: Path) -> None:
    target = web_site.add("/real.pdf", BODY, headers={"Content-Type": "application/pdf"})
    url = web_site.add("/jump", redirect=target)
    (path,) = downloader.download(url, str(output))
    assert Path(path).read_bytes() == BODY


@pytest.mark.parametrize(
    "name", ["../../x.pdf", "..\\x.pdf", "/etc/x.pdf", "sub/../../x.pdf"],
)
def test_server_names_give_only_an_extension(web_site: Any, downloader: Any, tmp_path: Path, name: str) -> None:
    output = tmp_path / "a" / "out"
    url = web_site.add("/evil", BODY, headers={"Content-Disposition": f'attachment; filename="{name}"'})

    (path,) = downloader.download(url, str(output))

    assert Path(path).parent == output
    assert NAME.fullmatch(Path(path).name).group(1) == ".pdf"
    assert [p.name for p in (tmp_path / "a").iterdir()] == ["out"]
    assert [p.name for p in tmp_path.iterdir()] == ["a"]


@pytest.mark.parametrize("extension", ["../pdf", "a/b", "..\\x"])
def test_an_extension_with_a_separator_fails_and_leaves_nothing(
    web_site: Any, downloader: Any, output: Path, extension: str
) -> None:
    url = web_site.add("/file", BODY)
    with pytest.raises(UnexpectedError):
        downloader.download(url, str(output), extension=extension)
    assert list(output.iterdir()) == []


@pytest.mark.parametrize(
    "settings",
    [
        pytest.param({"body": b"x" * 5000}, id="declared-length"),
        pytest.param({"endless": True}, id="endless-body"),
    ],
)
def test_a_body_above_the_size_limit_stops_unretried(
    web_site: Any, fast_retry: dict, output: Path, settings: dict
) -> None:
    downloader = DirectFileURLDownloader(retry_config=fast_retry, max_download_bytes=4096)
    url = web_site.add("/huge", **settings)

    with pytest.raises(RequestFailedError, match="download limit of 4096 bytes"):
        downloader.download(url, str(output))

    assert len(web_site.requests_to("/huge")) == 1
    assert list(output.iterdir()) == []


@pytest.mark.parametrize(
    ("name", "shown"),
    [
        pytest.param("x..", "'.' (1 characters)", id="trailing-dots"),
        pytest.param("x." + "e" * 300, "'." + "e" * 39 + "...' (301 characters)", id="300-character-extension"),
    ],
)
def test_a_server_name_no_file_can_carry_fails_before_the_body(
    web_site: Any, fast_retry: dict, output: Path, name: str, shown: str
) -> None:
    """The body never ends: only a check made before reading it can fail with the name."""
    url = web_site.add("/named", endless=True, headers={"Content-Disposition": f'attachment; filename="{name}"'})
    downloader = DirectFileURLDownloader(retry_config=fast_retry, max_download_bytes=1 << 20)
    with pytest.raises(RequestFailedError, match=f"extension {re.escape(shown)}, which a saved file cannot carry"):
        downloader.download(url, str(output))
    assert len(web_site.requests_to("/named")) == 1
    assert list(output.iterdir()) == []
    # The caller's extension makes the server's name irrelevant.
    web_site.add("/named", BODY, headers={"Content-Disposition": f'attachment; filename="{name}"'})
    (path,) = downloader.download(url, str(output), extension="pdf")
    assert Path(path).suffix == ".pdf"


def http_answer(body: bytes, declare_length: bool) -> bytes:
    framing = f"Content-Length: {len(body)}\r\n" if declare_length else "Connection: close\r\n"
    return f"HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\n{framing}\r\n".encode() + body


def answering(answer: bytes) -> Any:
    def script(connection: socket.socket, stop: threading.Event) -> None:
        read_request_head(connection)
        connection.sendall(answer)

    return script


@pytest.mark.parametrize("declare_length", [True, False], ids=["declared-length", "read-to-close"])
@pytest.mark.parametrize(("size", "fits"), [(4096, True), (4097, False)], ids=["exactly-the-limit", "one-byte-more"])
def test_the_size_limit_is_inclusive(fast_retry: dict, output: Path, declare_length: bool, size: int, fits: bool) -> None:
    body = b"%PDF" + b"x" * (size - 4)
    downloader = DirectFileURLDownloader(retry_config=fast_retry, max_download_bytes=4096)
    with loopback_peer(answering(http_answer(body, declare_length))) as port:
        url = f"http://127.0.0.1:{port}/file"
        if fits:
            (path,) = downloader.download(url, str(output))
            assert Path(path).read_bytes() == body
        else:
            with pytest.raises(RequestFailedError, match="download limit of 4096 bytes"):
                downloader.download(url, str(output))
            assert list(output.iterdir()) == []


def slow_peer(behaviour: str) -> Any:
    """A peer that holds a download for a minute: silent, or sending its headers or body a byte at a time."""
    head = b"HTTP/1.1 200 OK\r\nContent-Type: application/pdf\r\nContent-Length: 300\r\n\r\n"

    def script(connection: socket.socket, stop: threading.Event) -> None:
        read_request_head(connection)
        if behaviour == "silent":
            stop.wait(60)
        elif behaviour == "trickled-head":
            trickle(connection, stop, head + b"x" * 300)
        else:
            connection.sendall(head)
            trickle(connection, stop, b"x" * 300)

    return loopback_peer(script)


@pytest.mark.parametrize("behaviour", ["trickled-body", "trickled-head", "silent"])
def test_a_whole_download_has_a_deadline_past_which_it_fails_unretried(
    fast_retry: dict, output: Path, behaviour: str
) -> None:
    """Every read gets a byte within its timeout, or the timeout is long: only the deadline ends it."""
    downloader = DirectFileURLDownloader(retry_config={**fast_retry, "timeout": 60}, download_deadline=1)
    with slow_peer(behaviour) as port:
        with pytest.raises(RequestFailedError, match=r"deadline of 1 seconds \(download_deadline\)") as raised:
            downloader.download(f"http://127.0.0.1:{port}/slow.pdf", str(output))
    assert raised.value.debug_info["error_type"] == "FetchDeadlineExceededError"
    assert list(output.iterdir()) == []


def test_the_deadline_spans_the_attempts_and_the_session_serves_on(web_site: Any, output: Path) -> None:
    url = web_site.add("/down", failures=99)
    downloader = DirectFileURLDownloader(
        retry_config={"max_retries": 50, "base_delay": 0.2, "max_delay": 0.2, "jitter": False}, download_deadline=1
    )
    with pytest.raises(RequestFailedError, match="deadline of 1 seconds"):
        downloader.download(url, str(output))
    assert 2 <= len(web_site.requests_to("/down")) < 51
    good = web_site.add("/good.pdf", BODY, headers={"Content-Type": "application/pdf"})
    (path,) = downloader.download(good, str(output))
    assert Path(path).read_bytes() == BODY


@pytest.mark.parametrize("deadline", [0, -5, float("inf"), float("nan"), None, "600"])
def test_the_download_deadline_must_be_a_finite_positive_number(deadline: Any) -> None:
    with pytest.raises(InvalidInputError, match=f"download_deadline must be a positive, finite number of seconds, not {re.escape(repr(deadline))}"):
        DirectFileURLDownloader(download_deadline=deadline)


def test_a_password_in_the_url_is_hidden(
    web_site: Any, downloader: Any, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    web_site.add("/secret", status=404)
    url = web_site.url.replace("http://", "http://reader:s3cr3t-pw@") + "/secret"

    with caplog.at_level(logging.DEBUG), pytest.raises(RequestFailedError) as raised:
        downloader.download(url, str(output))
    with pytest.raises(RequestFailedError) as refused:
        downloader.download("ftp://reader:s3cr3t-pw@127.0.0.1/x.pdf", str(output))

    assert "reader:***@127.0.0.1" in raised.value.message
    for error in (raised.value, refused.value):
        assert "s3cr3t-pw" not in error.message + repr(dict(error.debug_info))
    assert "s3cr3t-pw" not in caplog.text
    # The request itself keeps the URL's credentials.
    assert web_site.requests_to("/secret")[0].headers["Authorization"].startswith("Basic ")


def test_the_timeout_comes_from_the_retry_config_only(web_site: Any, fast_retry: dict, output: Path) -> None:
    url = web_site.add("/slow", BODY, delay=0.3)
    (path,) = DirectFileURLDownloader(retry_config=fast_retry).download(url, str(output), timeout=0.01)
    assert Path(path).read_bytes() == BODY

    bounded = DirectFileURLDownloader(retry_config={**fast_retry, "timeout": 0.05})
    with pytest.raises(RequestFailedError, match=r"\(ReadTimeout\)"):
        bounded.download(url, str(output))


def test_an_invalid_retry_config_fails_construction() -> None:
    with pytest.raises(UnexpectedError):
        DirectFileURLDownloader(retry_config={"max_retries": "many"})


def test_concurrent_downloads_into_one_folder_keep_apart(web_site: Any, downloader: Any, output: Path) -> None:
    from concurrent.futures import ThreadPoolExecutor

    urls = [web_site.add(f"/f{n}", bytes([n]) * 1000, headers={"Content-Type": "application/pdf"}) for n in range(8)]
    with ThreadPoolExecutor(8) as pool:
        paths = [p for result in pool.map(lambda u: DirectFileURLDownloader().download(u, str(output)), urls) for p in result]
    assert sorted(Path(p).read_bytes()[0] for p in paths) == list(range(8))
