"""No downloader lets the user information of a source URL reach a file name, a stored record or a log."""

from __future__ import annotations

import json
import logging
from pathlib import Path
from typing import Any

import pytest
from wayline_standin import SCRAPE

from kavo_ferrant.downloader.direct_file_url_downloader import DirectFileURLDownloader
from kavo_ferrant.downloader.exceptions import InvalidInputError
from kavo_ferrant.downloader.google_drive_downloader import GoogleDriveDownloader
from kavo_ferrant.downloader.quillo_downloader import QuilloDownloader
from kavo_ferrant.downloader.wayline_scrape_downloader import WaylineScrapeDownloader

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
