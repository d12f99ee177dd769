"""The nested road's loader: the tree of tag dicts and its first node's metadata."""

from __future__ import annotations

import json
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pytest
from scrapy.http import HtmlResponse

from kavo_ferrant.loader.html import HTMLNestedLoader
from kavo_ferrant.loader.html.exception import HtmlLoadException
from kavo_ferrant.loader.html.nested.dictionary_utils import DictionaryUtils
from kavo_ferrant.loader.html.nested.html_nested_base_handler import get_element_content
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents

Page = Callable[[str], HtmlResponse]
GIVEN = {"source": "https://site.example/p.html", "source_type": "html", "loaded_datetime": "2026-01-02 03:04:05"}


def tree(page: Page, body: str, removed: RemovedComponents | None = None) -> list[dict[str, Any]]:
    return get_element_content(page(body).css("body"), removed)[0]["content"]


@pytest.mark.parametrize(
    ("body", "nodes"),
    [
        (
            "<p>one <b>two</b> three</p>",
            [{"tag": "p", "class": None, "content": [
                {"tag": "text", "content": "one"},
                {"tag": "b", "class": None, "content": [{"tag": "text", "content": "two"}]},
                {"tag": "text", "content": "three"},
            ]}],
        ),
        ("<div></div>", [{"tag": "div", "class": None, "content": []}]),
        ("<a>x</a>", [{"tag": "a", "class": None, "content": [{"tag": "text", "content": "x"}]}]),
        ("<a href=''>x</a>", [{"tag": "a", "href": "", "class": None, "content": [{"tag": "text", "content": "x"}]}]),
        ("<img src='a.png' alt=''><img alt='no src'><img src=''>", [{"tag": "img", "alt": "", "src": "a.png", "class": None}]),
        ("<br class='c'>", [{"tag": "br", "content": "\n", "class": "c"}]),
        (
            "<input placeholder='' value='v'><input placeholder=''><input>",
            [{"tag": "input", "content": [{"tag": "text", "content": "v"}], "class": None}],
        ),
        ("<video><source src='s.mp4'>fallback</video>", [{"tag": "video", "src": "s.mp4", "class": None}]),
        ("<video src=''><source src='s.mp4'></video>", [{"tag": "video", "src": "", "class": None}]),
        ("<video><source type='video/mp4'></video>", [{"tag": "video", "src": None, "class": None}]),
        ("<audio></audio>", [{"tag": "audio", "class": None}]),
        ("<iframe src='f.html'>inside</iframe><embed>", [{"tag": "iframe", "src": "f.html", "class": None}, {"tag": "embed", "class": None}]),
        ("<svg><circle r='1'></circle></svg>", [{"tag": "svg", "content": '<svg><circle r="1"></circle></svg>', "class": None}]),
    ],
    ids=["p-children", "empty-div", "a-no-href", "a-empty-href", "img", "br", "input", "video-source", "video-own-empty",
         "video-type-only", "audio-bare", "frames", "svg"],
)
def test_node_format(page: Page, body: str, nodes: list[dict[str, Any]]) -> None:
    assert tree(page, body, RemovedComponents()) == nodes
    assert [list(n) for n in tree(page, body, RemovedComponents())] == [list(n) for n in nodes]


def test_a_table_node_holds_its_grid(page: Page) -> None:
    [table] = tree(page, "<table class='t'><tr><td colspan='2'>a</td></tr><tr><td>b</td><td>c</td></tr></table>")
    assert list(table) == ["tag", "content", "class"] and table["class"] == "t"
    assert table["content"][0]["table_content"] == [["a", "a"], ["b", "c"]]


def test_removed_components(page: Page) -> None:
    body = "<script>code()</script><div class='x ad'><img src='a.png'></div><p>kept</p>"

    class NoAds(RemovedComponents):
        def get_partial_class(self) -> list[str]:
            return ["ad"]

    assert [n["tag"] for n in tree(page, body, NoAds())] == ["p"]
    assert tree(page, "<script>code()</script>", None) == [
        {"tag": "script", "class": None, "content": [{"tag": "text", "content": "code()"}]}
    ]


def test_strings_and_none() -> None:
    assert get_element_content(None, None) == []
    assert get_element_content("  a  b ", None) == [{"tag": "text", "content": "a b"}]
    assert get_element_content("   ", None) == [{"tag": "text", "content": ""}]


def load(body: str, **kwargs: Any) -> list[dict[str, Any]]:
    return HTMLNestedLoader().load(f"<html><head><title>T</title></head><body>{body}</body></html>", **kwargs)


@pytest.mark.parametrize(
    ("body", "keys"),
    [
        ("  hello <p>x</p>", ["tag", "content", "metadata"]),
        ("<div>x</div>", ["tag", "class", "content", "metadata"]),
        ("<a href='h'>x</a>", ["tag", "href", "class", "content", "metadata"]),
        ("<br>", ["tag", "content", "class", "metadata"]),
        ("\n <script>x</script><img src='a' alt='b'>", ["tag", "alt", "src", "class", "metadata"]),
    ],
)
def test_the_first_node_carries_the_head_metadata(body: str, keys: list[str]) -> None:
    nodes = load(body)
    assert list(nodes[0]) == keys
    assert nodes[0]["metadata"]["title"] == "T" and all("metadata" not in n for n in nodes[1:])


def test_a_web_document_json_loads_with_its_metadata(tmp_path: Path) -> None:
    path = tmp_path / "page.json"
    content = "<html><body><p>x</p></body></html>"
    path.write_text(json.dumps({"content": content, "element_metadata": {**GIVEN, "depth": 4}}), encoding="utf-8")
    [node] = HTMLNestedLoader().load(str(path))
    assert node["metadata"] == {**GIVEN, "depth": 4}


@pytest.mark.parametrize("body", ["", "   ", "<script>x</script>"])
def test_an_empty_body_is_the_one_node_and_carries_the_head_metadata(body: str) -> None:
    [node] = load(body)
    assert node["tag"] == "body" and node["content"] == [] and node["metadata"]["title"] == "T"


def test_a_walk_failure_is_wrapped_once_per_level(monkeypatch: pytest.MonkeyPatch) -> None:
    from kavo_ferrant.loader.html.nested import html_nested_base_handler

    def broken(_: Any) -> Any:
        raise RuntimeError("boom")

    monkeypatch.setitem(html_nested_base_handler.TAG_HANDLERS, "img", broken)
    with pytest.raises(HtmlLoadException) as caught:
        load("<div><p><img src='a'></p></div>")
    assert caught.value.message == "Failed to get info from response: " + "Failed to get element content: " * 4 + "boom"


def test_a_page_nested_past_the_limit_fails_with_the_limit_named() -> None:
    with pytest.raises(HtmlLoadException) as caught:
        load("<div>" * 1000 + "deep" + "</div>" * 1000)
    message = caught.value.message
    assert message.endswith("the page nests deeper than the limit of 512 levels (MAX_NESTING_DEPTH)")
    assert message.count("Failed to get element content: ") == 513


def test_head_failures_reach_the_caller_behind_the_prefix() -> None:
    with pytest.raises(HtmlLoadException, match="^Failed to get info from response: Failed to get metadata"):
        load("<p>x</p>", element_metadata={"source": "s"})


def test_dictionary_utils() -> None:
    d: dict[str, Any] = {"a": 1, "b": None}
    assert DictionaryUtils.add_or_skip_value(d, "c", None) is d and "c" not in d
    DictionaryUtils.add_or_skip_value(d, "c", "")
    DictionaryUtils.append_value(d, "b", 1)
    DictionaryUtils.append_value(d, "b", 2)
    DictionaryUtils.put_key_to_bottom(d, "a")
    assert list(d.items()) == [("b", [1, 2]), ("c", ""), ("a", 1)]
