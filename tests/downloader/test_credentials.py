"""No downloader lets the user information of a source URL reach a file name, a stored record or a log."""

from __future__ import annotations

import json
import logging
import traceback
from pathlib import Path
from typing import Any

import pytest
import requests
from wayline_standin import SCRAPE

from kavo_ferrant.downloader.direct_file_url_downloader import DirectFileURLDownloader
from kavo_ferrant.downloader.exceptions import InvalidInputError, RequestFailedError
from kavo_ferrant.downloader.google_drive_downloader import GoogleDriveDownloader
from kavo_ferrant.downloader.html.requests_downloader import RequestsDownloader
from kavo_ferrant.downloader.quillo_downloader import QuilloDownloader
from kavo_ferrant.downloader.wayline_scrape_downloader import WaylineScrapeDownloader
from kavo_ferrant.utils.url_credentials import error_chain

SECRET = "Sup3rSecret"
PAGE = "http://alice:Sup3rSecret@berita.example.id/peraturan"
SHOWN = "http://alice:***@berita.example.id/peraturan"
STRIPPED = "http://berita.example.id/peraturan"


def _with_user(url: str) -> str:
    return url.replace("http://", f"http://alice:{SECRET}@", 1)


def _files_text(output: Path) -> str:
    return "".join(path.name + path.read_text(encoding="utf-8", errors="replace") for path in output.iterdir())


def test_direct_file_download_hides_the_password_in_its_retry_warnings(
    web_site: Any, output: Path, fast_retry: dict, caplog: pytest.LogCaptureFixture
) -> None:
    url = _with_user(web_site.add("/akta.pdf", b"%PDF-1.4 isi", failures=1, fail_status=503))
    with caplog.at_level(logging.DEBUG):
        [path] = DirectFileURLDownloader(retry_config=fast_retry).download(url, str(output))
    assert Path(path).read_bytes() == b"%PDF-1.4 isi"
    assert "Retrying" in caplog.text and "alice:***@" in caplog.text
    assert SECRET not in caplog.text + _files_text(output)


def test_google_drive_hides_the_password_of_a_link_it_refuses(
    connector: Any, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    downloader = GoogleDriveDownloader(
        api_base_url=connector.url, api_key="nexory-key-made-up-0b9a", identifier="ayu@example.id",
        secret="secret-made-up-ayu",
    )
    link = "http://alice:Sup3rSecret@drive.example.id/file/d/x"
    with caplog.at_level(logging.DEBUG), pytest.raises(InvalidInputError) as raised:
        downloader.download(link, str(output))
    assert "alice:***@drive.example.id" in raised.value.message and "alice:***@" in caplog.text
    assert SECRET not in raised.value.message + caplog.text


def test_wayline_scrape_keeps_user_information_out_of_the_record_and_log(
    wayline: Any, output: Path, fast_retry: dict, caplog: pytest.LogCaptureFixture
) -> None:
    wayline.payloads[SCRAPE] = {"content": [{"type": "text", "text": "Pasal 1", "url": PAGE}]}
    scraper = WaylineScrapeDownloader(
        wayline.endpoint(SCRAPE), wayline.endpoint(SCRAPE), retry_config=fast_retry, api_key="wl-key-made-up-51c2"
    )
    with caplog.at_level(logging.DEBUG):
        [path] = scraper.download(PAGE, str(output), use_general_scraper=False)
    [call] = wayline.calls
    assert call.body == {"url": PAGE}  # the service fetches the page, so it needs the credentials
    document = json.loads(Path(path).read_text(encoding="utf-8"))
    assert document["element_metadata"]["source"] == STRIPPED
    assert document["wayline_scrape_result"]["content"][0]["url"] == STRIPPED
    assert SHOWN in caplog.text
    assert SECRET not in caplog.text + _files_text(output)


def test_quillo_keeps_user_information_out_of_the_stored_answer_and_log(
    quillo: Any, output: Path, fast_retry: dict, caplog: pytest.LogCaptureFixture
) -> None:
    with caplog.at_level(logging.DEBUG):
        [path] = QuilloDownloader(quillo.url, "quillo-token-made-up-7d1e", retry_config=fast_retry).download(
            PAGE, str(output)
        )
    assert json.loads(Path(path).read_text(encoding="utf-8"))["source"] == STRIPPED
    assert SHOWN in caplog.text
    assert SECRET not in caplog.text + _files_text(output)


def _direct(fast_retry: dict) -> Any:
    return DirectFileURLDownloader(retry_config={**fast_retry, "max_retries": 0})


def _page_fetcher(fast_retry: dict) -> Any:
    return RequestsDownloader(max_retries=0)


def _everything_shown(error: BaseException, caplog: pytest.LogCaptureFixture) -> str:
    """All that a printed traceback, the coded error's details and the log show of a failed download."""
    chain = [link for link in error_chain(error) if isinstance(link, requests.RequestException)]
    exchanges = [(link.request.url, dict(link.request.headers)) for link in chain if link.request is not None]
    details = repr(dict(getattr(error, "debug_info", {})))
    return "".join(traceback.format_exception(error)) + details + repr(exchanges) + caplog.text


@pytest.mark.parametrize("make", [_direct, _page_fetcher], ids=["direct-file", "page"])
@pytest.mark.parametrize(
    ("userinfo", "spellings"),
    [
        ("alice:pw-123", ["pw-123"]),
        ("alice:p\u00e4ss-w\u00f6rd", ["p\u00e4ss-w\u00f6rd", "p%C3%A4ss-w%C3%B6rd", "p%c3%a4ss"]),
        ("alice:p%C3%A4ss%2Fx", ["p%C3%A4ss%2Fx", "p\u00e4ss/x", "p%c3%a4ss"]),
    ],
    ids=["ascii", "non-ascii", "percent-encoded"],
)
def test_a_failed_download_shows_the_password_nowhere_not_even_in_the_errors_it_chains(
    make: Any, userinfo: str, spellings: list[str], web_site: Any, output: Path, fast_retry: dict,
    caplog: pytest.LogCaptureFixture,
) -> None:
    url = web_site.url.replace("http://", f"http://{userinfo}@") + "/nowhere"
    with caplog.at_level(logging.DEBUG), pytest.raises(RequestFailedError) as raised:
        make(fast_retry).download(url, str(output))
    assert isinstance(raised.value.__cause__, requests.HTTPError)
    assert raised.value.__cause__.response.status_code == 404
    shown = _everything_shown(raised.value, caplog)
    assert "alice:***@" in shown
    assert [spelling for spelling in spellings if spelling in shown] == []


@pytest.mark.parametrize("make", [_direct, _page_fetcher], ids=["direct-file", "page"])
def test_the_password_of_a_redirect_target_is_hidden(
    make: Any, web_site: Any, output: Path, fast_retry: dict, caplog: pytest.LogCaptureFixture
) -> None:
    target = web_site.url.replace("http://", "http://bob:R3direct-pw@") + "/gone"
    source = web_site.add("/jump", redirect=target)
    with caplog.at_level(logging.DEBUG), pytest.raises(RequestFailedError) as raised:
        make(fast_retry).download(source, str(output))
    shown = _everything_shown(raised.value, caplog)
    assert "bob:***@" in shown and "R3direct-pw" not in shown


@pytest.mark.parametrize("make", [_direct, _page_fetcher], ids=["direct-file", "page"])
def test_query_credentials_are_masked_in_errors_and_library_logs(
    make: Any, web_site: Any, output: Path, fast_retry: dict, caplog: pytest.LogCaptureFixture
) -> None:
    web_site.add("/signed", status=403)
    url = web_site.url + "/signed?page=2&X-Amz-Signature=5ig-value-1&token=t0ken-value-2"
    with caplog.at_level(logging.DEBUG), pytest.raises(RequestFailedError) as raised:
        make(fast_retry).download(url, str(output))
    assert "/signed?page=2&X-Amz-Signature=***&token=***" in raised.value.message
    library_log = "".join(record.getMessage() for record in caplog.records if record.name.startswith("kavo"))
    shown = _everything_shown(raised.value, caplog).replace(caplog.text, library_log)
    assert "5ig-value-1" not in shown and "t0ken-value-2" not in shown


class _EveryAddressRefused(requests.adapters.BaseAdapter):
    """A transport that tries each address of the host and fails as such transports do: with the error
    group of its attempts, whose message names the URL, as the cause of the connection error."""

    def send(self, request: requests.PreparedRequest, **kwargs: Any) -> requests.Response:
        refused = ConnectionRefusedError(f"refused {request.url}")
        attempts = ExceptionGroup(f"no address of {request.url} answered", [refused])
        raise requests.ConnectionError(f"cannot reach {request.url}", request=request) from attempts

    def close(self) -> None:
        pass


@pytest.mark.parametrize("make", [_direct, _page_fetcher], ids=["direct-file", "page"])
def test_an_error_group_chained_by_a_failed_download_shows_no_secret(
    make: Any, output: Path, fast_retry: dict, caplog: pytest.LogCaptureFixture
) -> None:
    url = "http://alice:pw-123@files.example.id/akta.pdf?token=t0ken-value-3"
    downloader = make(fast_retry)
    downloader.session.mount("http://", _EveryAddressRefused())
    with caplog.at_level(logging.DEBUG), pytest.raises(RequestFailedError) as raised:
        downloader.download(url, str(output))
    refused = raised.value.__cause__
    assert isinstance(refused, requests.ConnectionError)
    assert refused.__cause__.message == "no address of http://alice:***@files.example.id/akta.pdf?token=*** answered"
    shown = _everything_shown(raised.value, caplog)
    assert "pw-123" not in shown and "t0ken-value-3" not in shown and "During handling" not in shown
    assert "no address of http://alice:***@files.example.id/akta.pdf?token=*** answered" in shown


def test_a_page_file_name_carries_no_query_credential_nor_fragment_while_its_source_keeps_them(
    web_site: Any, output: Path
) -> None:
    page = web_site.add("/signed-page", b"<p>isi</p>", headers={"Content-Type": "text/html"})
    url = page + "?page=2&Signature=5ig-value-1&ACCESS_TOKEN=t0ken-value-2#part-3"
    [path] = RequestsDownloader().download(url.replace("http://", "http://alice:Sup3rSecret@"), str(output))
    name = Path(path).name
    assert "page=2" in name
    assert not any(secret in name for secret in ("5ig-value-1", "t0ken-value-2", "part-3", SECRET))
    assert json.loads(Path(path).read_text(encoding="utf-8"))["element_metadata"]["source"] == url
