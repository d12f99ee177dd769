"""Source resolution of the HTML loaders, the head metadata and the link helpers."""

from __future__ import annotations

import json
import logging
from pathlib import Path
from typing import Any

import pytest
from scrapy.http import HtmlResponse

from kavo_ferrant.loader.html import HTMLBaseLoader
from kavo_ferrant.loader.html.exception import HtmlLoadException
from kavo_ferrant.loader.html.utils.html_utils import (
    extract_html_head,
    extract_html_title_tag,
    is_html_content,
    is_html_json,
    read_html_json,
    resolve_relative_url,
)

PAGE = "<HTML><BODY><p>x</p></BODY></HTML>"
GIVEN = {"source": "https://site.example/a/page.html", "source_type": "html", "loaded_datetime": "2026-01-02 03:04:05"}


class Recorder:
    def __init__(self) -> None:
        self.calls: list[tuple[Any, ...]] = []

    def __call__(self, *args: Any) -> list[Any]:
        self.calls.append(args)
        return ["result of the load function"]


def _load(source: str, **kwargs: Any) -> tuple[Any, ...]:
    recorder = Recorder()
    assert HTMLBaseLoader(recorder).load(source, **kwargs) == ["result of the load function"]
    return recorder.calls[0]


def _web_document(tmp_path: Path, name: str, document: Any) -> str:
    path = tmp_path / name
    path.write_text(json.dumps(document), encoding="utf-8")
    return str(path)


def test_html_text_reaches_the_load_function_with_the_default_url() -> None:
    assert _load(PAGE) == ("result", PAGE, None, None)


@pytest.mark.parametrize("source", ["<p>x</p>", "<!doctype html><body>x</body>"])
def test_text_without_both_markers_is_refused(source: str) -> None:
    with pytest.raises(ValueError, match="The provided source does not appear to be HTML."):
        HTMLBaseLoader(Recorder()).load(source)


def test_an_html_file_reports_its_base_name_and_reads_line_ends_as_lf(tmp_path: Path) -> None:
    (tmp_path / "site").mkdir()
    path = tmp_path / "site" / "page.html"
    path.write_bytes(b"<html><body>a\r\nb\rc</body></html>")
    assert _load(str(path))[:2] == ("page.html", "<html><body>a\nb\nc</body></html>")


def test_a_web_document_json_gives_its_source_and_metadata(tmp_path: Path) -> None:
    source = _web_document(tmp_path, "page.JSON", {"content": PAGE, "element_metadata": {**GIVEN, "depth": 2}})
    assert _load(source) == (GIVEN["source"], PAGE, None, {**GIVEN, "depth": 2})
    caller = {**GIVEN, "source": "elsewhere"}
    assert _load(source, element_metadata=caller, removed_components="rc") == (GIVEN["source"], PAGE, "rc", caller)
    assert _load(source, element_metadata={})[3] == {**GIVEN, "depth": 2}


def test_a_web_document_without_source_reports_the_default_url(tmp_path: Path) -> None:
    source = _web_document(tmp_path, "page.json", {"content": PAGE, "element_metadata": {"source_type": "html"}})
    assert _load(source)[0] == "result"


@pytest.mark.parametrize(
    "document",
    [[PAGE], {"content": PAGE, "element_metadata": {"source_type": "pdf"}}],
    ids=["list", "other-type"],
)
def test_other_json_is_read_as_text(tmp_path: Path, document: Any) -> None:
    source = _web_document(tmp_path, "page.json", document)
    url, content, _, metadata = _load(source)
    assert (url, content, metadata) == ("page.json", json.dumps(document), None)


@pytest.mark.parametrize(
    ("data", "expected"),
    [
        ([], False),
        ({"content": 1, "element_metadata": {"source_type": "html"}}, False),
        ({"content": "x", "element_metadata": "html"}, False),
        ({"content": "x", "element_metadata": {"source_type": "HTML"}}, False),
        ({"content": "x", "element_metadata": {"source_type": "html"}}, True),
    ],
)
def test_is_html_json(data: Any, expected: bool) -> None:
    assert is_html_json(data) is expected


def test_is_html_content_ignores_case_and_needs_both_markers() -> None:
    assert is_html_content("<HTML></HTML>") and not is_html_content("<!doctype html><body></body>")


def test_read_html_json_warns_and_gives_none(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    broken = tmp_path / "broken.json"
    broken.write_text("{", encoding="utf-8")
    listed = _web_document(tmp_path, "list.json", [1])
    with caplog.at_level(logging.WARNING):
        assert read_html_json(str(broken)) is None
        assert read_html_json(listed) is None
    assert [record.getMessage().split(" ")[0:3] for record in caplog.records] == [
        ["Failed", "to", "read"],
        ["The", "JSON", "file"],
    ]


def _head(head: str, element_metadata: dict[str, Any] | None = None, url: str = "result") -> dict[str, Any]:
    html = f"<html><head>{head}</head><body></body></html>"
    response = HtmlResponse(url=url, body=html, encoding="utf-8")
    return extract_html_head(response, element_metadata).model_dump()


def test_meta_rules_and_title() -> None:
    head = _head(
        "<title>  Page  </title><meta charset='utf-8' content='x'><meta property='og:title' name='n' content='p'>"
        "<meta name='description' content='one'><meta name='description' content='two'>"
        "<meta http-equiv='refresh' content='5'><meta name='nothing'>"
    )
    assert {key: head[key] for key in ("charset", "og:title", "description", "refresh", "title")} == {
        "charset": "utf-8",
        "og:title": "p",
        "description": "two",
        "refresh": "5",
        "title": "Page",
    }
    assert "n" not in head and "nothing" not in head
    assert (head["source"], head["source_type"]) == ("result", "html")


def test_given_metadata_keeps_its_source_type_and_time_against_page_metas() -> None:
    head = _head(
        "<meta name='source' content='evil'><meta name='source_type' content='pdf'>"
        "<meta name='loaded_datetime' content='never'><meta name='depth' content='page'>",
        {**GIVEN, "depth": 3, "crawl": "c1"},
    )
    assert {k: head[k] for k in ("source", "source_type", "loaded_datetime", "depth", "crawl")} == {
        **GIVEN,
        "depth": "page",
        "crawl": "c1",
    }


@pytest.mark.parametrize(
    "name", ["html_tags", "media", "href", "alternate_text", "raw_table", "row_item", "rowspan", "colspan",
             "list_type", "group_id", "index", "formats", "link", "parent_id", "element_id"]
)
def test_metas_named_like_keys_the_loaders_write_are_skipped(name: str) -> None:
    assert name not in _head(f"<meta name='{name}' content='x'>")


def test_defaults_beat_page_metas_without_given_metadata() -> None:
    head = _head("<meta name='source' content='evil'>", url="https://site.example/")
    assert head["source"] == "https://site.example/"


@pytest.mark.parametrize(
    ("metadata", "text"),
    [
        ({"source": "s", "source_type": "html"}, "element_metadata should contain source_type, source, and loaded_datetime"),
        ({**GIVEN, "source": 5}, "source"),
    ],
)
def test_head_failures_are_html_load_exceptions(metadata: dict[str, Any], text: str) -> None:
    with pytest.raises(HtmlLoadException, match="^Failed to get metadata from response: ") as caught:
        _head("", metadata)
    assert text in caught.value.message


def test_title_element_copies_the_metadata() -> None:
    head = extract_html_head(HtmlResponse(url="result", body="<html><title> </title></html>", encoding="utf-8"), None)
    [title] = extract_html_title_tag(head)
    assert (title.text, title.structure, title.metadata.html_tags) == ("", "title", ["title"])
    assert not hasattr(head, "html_tags")
    no_title = extract_html_head(HtmlResponse(url="result", body="<html></html>", encoding="utf-8"), None)
    assert extract_html_title_tag(no_title) == []


@pytest.mark.parametrize(
    ("url", "base", "expected"),
    [
        ("img/a.png", "https://site.example/docs/page.html", "https://site.example/docs/img/a.png"),
        ("../a.png", "https://site.example/docs/page.html", "https://site.example/a.png"),
        ("/a.png", "https://site.example/docs/page.html", "https://site.example/a.png"),
        ("img/a.png", "result", "img/a.png"),
        ("//cdn.example/a.png", "https://site.example/", "//cdn.example/a.png"),
        ("mailto:x@y.example", "https://site.example/", "mailto:x@y.example"),
        ("", "https://site.example/p.html", "https://site.example/p.html"),
        ("a.png", "", "a.png"),
    ],
)
def test_resolve_relative_url(url: str, base: str, expected: str) -> None:
    assert resolve_relative_url(url, base) == expected


FRAGMENTS = {
    "paragraph": ("<p>Only a paragraph</p>", "Only a paragraph"),
    "head-and-body-without-html": ("<head><title>T</title></head><body><h2>Part</h2></body>", "Part"),
    "doctype-and-body": ("<!doctype html><body><div>x</div></body>", "x"),
}


@pytest.mark.parametrize("suffix", [".html", ".HTM"])
@pytest.mark.parametrize(("markup", "text"), FRAGMENTS.values(), ids=FRAGMENTS.keys())
def test_a_page_file_without_the_html_element_loads(tmp_path: Path, suffix: str, markup: str, text: str) -> None:
    from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
    from kavo_ferrant.parser.html import HTMLNestedParser

    path = tmp_path / f"fragment{suffix}"
    path.write_text(markup, encoding="utf-8")
    assert text in [element["text"] for element in HTMLFlatLoader().load(str(path))]
    assert text in [element["text"] for element in HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))]


def test_a_fetched_page_without_the_html_element_loads(tmp_path: Path) -> None:
    from kavo_ferrant.loader.html import HTMLFlatLoader

    source = _web_document(tmp_path, "page.json", {"content": "<p>Fetched</p>", "element_metadata": GIVEN})
    assert [element["text"] for element in HTMLFlatLoader().load(source)] == ["Fetched"]


BODILESS = {
    "empty-body-under-a-title": ("<html><head><title>Only title</title></head><body></body></html>", ["Only title"]),
    "frameset-with-noframes": (
        "<frameset><frame src=a.html></frameset><noframes><body><p>No frames text</p></body></noframes>",
        ["No frames text"],
    ),
    "frameset-with-noframes-under-a-title": (
        "<html><head><title>T</title></head><frameset><frame src=a.html></frameset>"
        "<noframes><p>No frames text</p></noframes></html>",
        ["T", "No frames text"],
    ),
    "frameset-only": ("<html><head><title>T</title></head><frameset><frame src=a.html></frameset></html>", ["T"]),
}


@pytest.mark.parametrize(("markup", "texts"), BODILESS.values(), ids=BODILESS.keys())
def test_a_page_with_an_empty_body_or_a_frameset_loads_on_both_roads(
    tmp_path: Path, markup: str, texts: list[str]
) -> None:
    from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
    from kavo_ferrant.parser.html import HTMLFlatParser, HTMLNestedParser

    path = tmp_path / "page.html"
    path.write_text(markup, encoding="utf-8")
    assert [element["text"] for element in HTMLFlatParser().parse(HTMLFlatLoader().load(str(path)))] == texts
    assert [element["text"] for element in HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))] == texts


@pytest.mark.parametrize(
    ("name", "content"),
    [("blank.html", "  \n "), ("comment.html", "<!-- nothing -->"), ("notes.txt", "<p>x</p>")],
)
def test_files_without_body_content_or_not_named_as_pages_are_refused(tmp_path: Path, name: str, content: str) -> None:
    path = tmp_path / name
    path.write_text(content, encoding="utf-8")
    with pytest.raises(ValueError, match="The provided source does not appear to be HTML."):
        HTMLBaseLoader(Recorder()).load(str(path))
