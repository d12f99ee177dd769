from __future__ import annotations

import json
from collections.abc import Callable
from pathlib import Path

import pytest
from gdocs_builders import body, item, para, table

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


PYTHON_ONLY_VALUES = {
    "nan": "NaN",
    "infinity": "Infinity",
    "minus-infinity": "-Infinity",
    "beyond-uint64": str(2**64),
    "beyond-int64": str(-(2**63) - 1),
    "huge-integer": "9" * 400,
    "real-overflow": "1e400",
    "negative-real-overflow": "-2.5E+999",
    "fraction-overflow": "0.000001e400",
    "real-underflow": "1e-400",
    "lone-high-surrogate": '"a\\ud800b"',
    "lone-low-surrogate": '"\\udc00"',
    "reversed-surrogates": '"\\udc00\\ud800"',
    "nested": '[NaN, {"deep": [Infinity, 123456789012345678901234567890]}]',
}


@pytest.mark.parametrize("value", PYTHON_ONLY_VALUES.values(), ids=PYTHON_ONLY_VALUES.keys())
def test_values_pythons_reader_takes_load_where_the_walk_never_reads_them(write_doc: Write, value: str) -> None:
    document = body(para("Pasal 1\n"), table(["a", "b"]), revisionId="r1")
    clean = json.dumps(document)
    # Fields the walk never reads: at the top, inside a paragraph and inside a table cell.
    unread = clean.replace('"revisionId": "r1"', f'"revisionId": {value}')
    unread = unread.replace('"elements": [', f'"unread": {value}, "elements": [', 1)
    unread = unread.replace('"tableCells": [', f'"height": {value}, "tableCells": [', 1)
    assert unread.count(value) == 3
    json.loads(unread)
    loaded = GoogleDocsJSONLoader().load(write_doc(unread))
    expected = GoogleDocsJSONLoader().load(write_doc(clean))
    assert [(e["text"], e["structure"]) for e in loaded] == [(e["text"], e["structure"]) for e in expected]


@pytest.mark.parametrize(
    ("document", "message"),
    [
        pytest.param('{"title": NaN}', "title: expected a string, got number", id="nan-title"),
        pytest.param(json.dumps(body(item("x", level=0))).replace('"nestingLevel": 0', '"nestingLevel": 1e400'),
                     r"nestingLevel: expected a whole number, got number", id="real-level"),
        pytest.param(json.dumps(body(item("x", level=0))).replace('"nestingLevel": 0', f'"nestingLevel": {2**70}'),
                     r"nestingLevel: expected a whole number within 64 bits", id="huge-level"),
    ],
)
def test_such_a_value_where_the_walk_reads_fails_naming_the_field(write_doc: Write, document: str, message: str) -> None:
    json.loads(document)
    with pytest.raises(TypeError, match=message):
        GoogleDocsJSONLoader().load(write_doc(document))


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
