from __future__ import annotations

import json
from collections.abc import Callable
from pathlib import Path

import pytest
from gdocs_builders import body, para, table

from kavo_ferrant.loader.google import GoogleDocsJSONLoader

Write = Callable[..., str]


@pytest.mark.parametrize(
    "text",
    ['{"body": {"content": [}', "", '{"title": "x",}', '{"a": 1} trailing', "\ufeff{}", '{"a": NaX}'],
    ids=["broken-array", "empty", "trailing-comma", "trailing-text", "byte-order-mark", "bad-literal"],
)
def test_json_errors_are_pythons_own(write_doc: Write, text: str) -> None:
    with pytest.raises(json.JSONDecodeError) as raised:
        GoogleDocsJSONLoader().load(write_doc(text))
    with pytest.raises(json.JSONDecodeError) as expected:
        json.loads(text)
    assert (raised.value.msg, raised.value.pos) == (expected.value.msg, expected.value.pos)


def test_a_value_pythons_reader_takes_but_the_walk_does_not_fails_plainly(write_doc: Write) -> None:
    with pytest.raises(ValueError, match="does not take"):
        GoogleDocsJSONLoader().load(write_doc('{"title": NaN}'))


def test_text_that_is_not_utf8_fails_to_decode(tmp_path: Path) -> None:
    path = tmp_path / "latin.json"
    path.write_bytes(b'{"title": "caf\xe9"}')
    with pytest.raises(UnicodeDecodeError):
        GoogleDocsJSONLoader().load(str(path))


def test_a_missing_file_fails_to_open(tmp_path: Path) -> None:
    with pytest.raises(FileNotFoundError):
        GoogleDocsJSONLoader().load(str(tmp_path / "missing.json"))


def nested_tabs(depth: int) -> dict:
    tab: dict = {"documentTab": body(para("leaf\n"))}
    for _ in range(depth - 1):
        tab = {"childTabs": [tab]}
    return {"tabs": [tab]}


def nested_tables(depth: int) -> dict:
    node = table(["leaf"])
    for _ in range(depth - 1):
        node = table([{"content": [node]}])
    return body(node)


def nested_contents(depth: int) -> dict:
    node = para("leaf\n")
    for _ in range(depth):
        node = {"tableOfContents": {"content": [node]}}
    return body(node)


@pytest.mark.parametrize("build", [nested_tabs, nested_tables, nested_contents], ids=["tabs", "tables", "contents"])
def test_nesting_is_limited(write_doc: Write, build: Callable[[int], dict]) -> None:
    assert GoogleDocsJSONLoader(max_nesting_depth=30).load(write_doc(build(30)))
    with pytest.raises(ValueError, match="deeper than the limit of 30 levels"):
        GoogleDocsJSONLoader(max_nesting_depth=30).load(write_doc(build(31)))


def test_deep_nesting_fails_with_a_value_error_not_a_crash(write_doc: Write) -> None:
    assert len(GoogleDocsJSONLoader().load(write_doc(nested_tabs(200)))) == 1
    with pytest.raises(ValueError, match="max_nesting_depth"):
        GoogleDocsJSONLoader().load(write_doc("[" * 100_000 + "]" * 100_000))
    deep_tabs = '{"tabs": [' + '{"childTabs": [' * 5000 + "{}" + "]}" * 5000 + "]}"
    with pytest.raises(ValueError, match="max_nesting_depth"):
        GoogleDocsJSONLoader().load(write_doc(deep_tabs))
