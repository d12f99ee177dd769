from __future__ import annotations

import json
import logging
from datetime import datetime
from pathlib import Path
from typing import Any

import pytest
from firecrawl import FirecrawlError
from firecrawl.v2.types import Document

from kavo_ferrant.downloader.html import firecrawl_downloader
from kavo_ferrant.downloader.html.firecrawl_downloader import HTMLFirecrawlDownloader

PAGE = (
    "<html><head><title>Peraturan</title></head><body><p>Pasal 1 ä</p>"
    "<script>var x = 1;</script><a href='/lain'>lain</a></body></html>"
)
CLEANED = PAGE.replace("<script>var x = 1;</script>", "")


@pytest.fixture
def page_url(web_site: Any) -> str:
    return web_site.add("/peraturan", PAGE.encode(), headers={"Content-Type": "text/html; charset=utf-8"})


def _document(path: str) -> dict[str, Any]:
    return json.loads(Path(path).read_text(encoding="utf-8"))


@pytest.mark.parametrize(
    ("formats", "keys", "content"),
    [
        (None, ["metadata", "element_metadata", "content"], CLEANED),
        (["markdown", "html"], ["markdown", "metadata", "element_metadata", "content"], CLEANED),
        (["rawHtml"], ["metadata", "element_metadata", "content"], PAGE),
        (["html", "rawHtml"], ["raw_html", "metadata", "element_metadata", "content"], CLEANED),
        (["markdown"], ["markdown", "metadata", "element_metadata"], None),
        (["links", "rawHtml"], ["metadata", "links", "element_metadata", "content"], PAGE),
    ],
    ids=["default", "markdown+html", "rawHtml", "html+rawHtml", "markdown", "links+rawHtml"],
)
def test_formats_decide_the_content_and_the_kept_entries(
    firecrawl: Any, page_url: str, tmp_path: Path, formats: list[str] | None, keys: list[str], content: str | None
) -> None:
    output = tmp_path / "new" / "folder"
    options = {} if formats is None else {"formats": formats}
    result = HTMLFirecrawlDownloader(firecrawl.api_key, firecrawl.url).download(page_url, str(output), **options)
    assert len(result) == 1 and Path(result[0]).parent == output and result[0].endswith(".json")
    assert Path(result[0]).name.startswith("http_127.0.0.1_")
    [body] = firecrawl.bodies
    assert body["formats"] == (formats or ["html"])
    document = _document(result[0])
    assert list(document) == keys
    assert document.get("content") == content
    assert document["element_metadata"]["source"] == page_url
    assert document["element_metadata"]["source_type"] == "html"
    assert document["metadata"]["title"] == "Peraturan"
    if "raw_html" in keys:
        assert document["raw_html"] == PAGE
    if "links" in keys:
        assert document["links"] == [page_url.rsplit("/", 1)[0] + "/lain"]


def test_further_options_reach_the_service(firecrawl: Any, page_url: str, output: Path) -> None:
    downloader = HTMLFirecrawlDownloader(firecrawl.api_key, firecrawl.url)
    downloader.download(page_url, str(output), only_main_content=False, wait_for=250, mobile=True)
    [body] = firecrawl.bodies
    assert (body["onlyMainContent"], body["waitFor"], body["mobile"]) == (False, 250, True)


@pytest.mark.parametrize(("api_url", "expected"), [(None, {}), ("", {}), ("http://fc.local", {"api_url": "http://fc.local"})])
def test_api_url_is_passed_only_when_given(
    monkeypatch: pytest.MonkeyPatch, api_url: str | None, expected: dict[str, str]
) -> None:
    built: list[dict[str, Any]] = []
    monkeypatch.setattr(firecrawl_downloader, "Firecrawl", lambda **options: built.append(options))
    HTMLFirecrawlDownloader("key", api_url)
    assert built == [{"api_key": "key", **expected}]


def test_entries_json_cannot_hold_are_dropped_whole() -> None:
    circular: list[Any] = []
    circular.append(circular)
    response = Document(markdown="# Judul", json={"nested": {"when": datetime(2024, 5, 1)}}, links=["a"], actions={"loop": circular})
    assert HTMLFirecrawlDownloader("key", "http://fc.local")._clean_firecrawl_response(response) == {
        "markdown": "# Judul",
        "links": ["a"],
    }


def test_the_key_never_reaches_logs_or_the_file(
    firecrawl: Any, page_url: str, output: Path, caplog: pytest.LogCaptureFixture
) -> None:
    with caplog.at_level(logging.DEBUG):
        [path] = HTMLFirecrawlDownloader(firecrawl.api_key, firecrawl.url).download(page_url, str(output))
        with pytest.raises(FirecrawlError):
            HTMLFirecrawlDownloader("fc-key-wrong-91d0", firecrawl.url).download(page_url, str(output / "refused"))
    logged = caplog.text + "".join(str(record.args) for record in caplog.records)
    assert "POST /v2/scrape" in logged
    assert firecrawl.api_key not in logged and "fc-key-wrong-91d0" not in logged
    assert firecrawl.api_key not in Path(path).read_text(encoding="utf-8")
    assert not (output / "refused").exists()


@pytest.mark.parametrize("source", ["file:///etc/passwd", "ftp://127.0.0.1/a"])
def test_non_web_sources_go_to_the_service_and_nothing_is_read_locally(
    firecrawl: Any, output: Path, source: str
) -> None:
    with pytest.raises(FirecrawlError):
        HTMLFirecrawlDownloader(firecrawl.api_key, firecrawl.url).download(source, str(output))
    assert [body["url"] for body in firecrawl.bodies] == [source]
    assert not output.exists()
