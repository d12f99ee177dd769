from __future__ import annotations

import json
import logging
import subprocess
import sys
from pathlib import Path

import pytest
from limited_child import cpu_capped, run_limited

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.loader.exceptions import UnreadableElementListError, UnsupportedFileExtensionError
from kavo_ferrant.loader.json import JSONElementsLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.file_utils import save_to_json

BASE = {"source": "a.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
BASE_ELEMENT = {"text": "t", "metadata": BASE}
RELATIONS = ("chunk_id", "next_chunk", "previous_chunk", "parent_chunk", "children_chunk")


def write(tmp_path: Path, content: object, name: str = "elements.json") -> str:
    path = tmp_path / name
    path.write_text(json.dumps(content), encoding="utf-8")
    return str(path)


def test_elements_are_validated_and_normalised(tmp_path: Path) -> None:
    source = write(
        tmp_path,
        [
            {"text": "a", "id": 7, "metadata": {"page_number": 1, "source": "a.pdf", "loaded_datetime": "t", "source_type": "pdf"}},
            {"text": "b", "structure": "title", "metadata": BASE},
        ],
    )
    result = JSONElementsLoader().load(source, loaded_elements=[{"text": "old", "metadata": BASE}])
    assert result == [
        {"text": "a", "structure": "uncategorized", "metadata": {"source": "a.pdf", "source_type": "pdf", "loaded_datetime": "t", "page_number": 1}},
        {"text": "b", "structure": "title", "metadata": BASE},
    ]
    assert list(result[0]["metadata"]) == ["source", "source_type", "loaded_datetime", "page_number"]


@pytest.mark.parametrize(
    ("metadata", "expected"),
    [
        pytest.param(
            {"file_id": "a1", "chunk_id": "a1-7", "next_chunk": "a1-8", "previous_chunk": "x-7", "parent_chunk": "a1a1-3", "children_chunk": None},
            {"file_id": "b2", "chunk_id": "b2-7", "next_chunk": "b2-8", "previous_chunk": "b2x-7", "parent_chunk": "b2a1-3", "children_chunk": None},
            id="old-id-replaced-once",
        ),
        pytest.param({"chunk_id": "a1-7"}, {"chunk_id": "a1-7", "file_id": "b2"}, id="no-old-id-appends-file-id-last"),
        pytest.param({"file_id": "", "chunk_id": "a1-7"}, {"file_id": "b2", "chunk_id": "a1-7"}, id="empty-old-id-keeps-place"),
        pytest.param({"file_id": "a1", "chunk_id": "", "order": 3}, {"file_id": "b2", "chunk_id": "", "order": 3}, id="empty-relation-and-order-untouched"),
    ],
)
def test_rekeying(tmp_path: Path, metadata: dict, expected: dict) -> None:
    source = write(tmp_path, [{"text": "t", "metadata": {**BASE, **metadata}}])
    [element] = JSONElementsLoader().load(source, file_id="b2")
    assert element["metadata"] == {**BASE, **expected}
    assert list(element["metadata"]) == [*BASE, *expected]


@pytest.mark.parametrize("file_id", [None, ""])
def test_no_new_file_id_changes_nothing(tmp_path: Path, file_id: str | None) -> None:
    metadata = {**BASE, "file_id": "a1", "chunk_id": "a1-1"}
    source = write(tmp_path, [{"text": "t", "metadata": metadata}])
    assert JSONElementsLoader().load(source, file_id=file_id)[0]["metadata"] == metadata


def test_rekeying_a_saved_chunk_list_keeps_every_relation_inside_the_list(tmp_path: Path) -> None:
    elements = [{"text": f"Paragraph {n}. " + "word " * 40, "structure": "paragraph", "metadata": BASE} for n in range(6)]
    elements.insert(3, {"text": "Heading", "structure": "heading 1", "metadata": BASE})
    chunks = StructuredElementChunker().chunk(elements, file_id="report-7", text_chunk_size=120, text_chunk_overlap=0)
    source = save_to_json(chunks, str(tmp_path), "chunks")

    rekeyed = JSONElementsLoader().load(source, file_id="copy-9")

    ids = {chunk["metadata"]["chunk_id"] for chunk in rekeyed}
    assert len(ids) == len(chunks) > 2
    assert all(chunk_id.startswith("copy-9") for chunk_id in ids)
    for chunk in rekeyed:
        assert chunk["metadata"]["file_id"] == "copy-9"
        for key in ("next_chunk", "previous_chunk", "parent_chunk"):
            if chunk["metadata"].get(key):
                assert chunk["metadata"][key] in ids
    assert [c["text"] for c in rekeyed] == [c["text"] for c in chunks]


@pytest.mark.parametrize(("content", "expected"), [([], []), ({}, []), ("", [])])
def test_empty_contents(tmp_path: Path, content: object, expected: list) -> None:
    assert JSONElementsLoader().load(write(tmp_path, content), file_id="x") == expected


@pytest.mark.parametrize(
    ("content", "fault"),
    [
        pytest.param(
            [{"text": "t", "metadata": {"source": "a.pdf", "source_type": "pdf"}}],
            "the metadata of element 0 has no 'loaded_datetime' (an element record needs source, source_type, loaded_datetime)",
            id="no-loaded-datetime",
        ),
        pytest.param([BASE_ELEMENT, {"metadata": BASE}], "element 1 has no 'text' key (its keys: ['metadata'])", id="no-text"),
        pytest.param([{"text": "t"}], "element 0 has no 'metadata' key (its keys: ['text'])", id="no-metadata"),
        pytest.param([{"text": 1, "metadata": BASE}], "the text of element 0 must be a string, not int", id="text-not-string"),
        pytest.param([{"text": "t", "structure": 5, "metadata": BASE}], "the structure of element 0 must be a string, not int (5)", id="structure-not-string"),
        pytest.param([{"text": "t", "metadata": {**BASE, "source": 12}}], "the metadata 'source' of element 0 must be a string, not int (12)", id="source-not-string"),
        pytest.param([{"text": "t", "metadata": [1]}], "the metadata of element 0 must be a mapping, not list", id="metadata-a-list"),
        pytest.param(["Pasal 1"], "element 0 must be a mapping, not str ('Pasal 1'); an element dict holds text, structure and metadata", id="element-a-string"),
        pytest.param(5, "it holds a number where an array of elements belongs", id="number-top-level"),
        pytest.param({"elements": []}, "it holds an object where an array of elements belongs", id="object-top-level"),
        pytest.param(None, "it holds null where an array of elements belongs", id="null-top-level"),
    ],
)
def test_invalid_contents_are_the_loaders_error_naming_the_file_and_the_element(tmp_path: Path, content: object, fault: str) -> None:
    source = write(tmp_path, content)
    with pytest.raises(UnreadableElementListError) as caught:
        JSONElementsLoader().load(source)
    assert str(caught.value) == f"Cannot read {source!r}: {fault}. Save the element list again as a flat JSON array of elements."
    assert caught.value.code == "KAVO-XRN-UNREADABLE-ELEMENT-LIST"


@pytest.mark.parametrize(
    ("metadata", "fault"),
    [
        pytest.param({"file_id": "a", "children_chunk": ["a-1"]}, "the metadata 'children_chunk' of element 1 is list (['a-1'])", id="children-a-list"),
        pytest.param({"file_id": 7, "chunk_id": "7-1"}, "the metadata 'file_id' of element 1 is int (7)", id="old-file-id-a-number"),
    ],
)
def test_a_relation_value_that_is_no_chunk_id_fails_rekeying_naming_the_file(tmp_path: Path, metadata: dict, fault: str) -> None:
    source = write(tmp_path, [BASE_ELEMENT, {"text": "t", "metadata": {**BASE, **metadata}}])
    with pytest.raises(UnreadableElementListError) as caught:
        JSONElementsLoader().load(source, file_id="b")
    assert str(caught.value) == (
        f"Cannot read {source!r}: {fault}, not a chunk id, so it cannot move to file_id 'b'. "
        "Save the element list again as a flat JSON array of elements."
    )
    # Without a new file id nothing is moved, and the list loads as it is.
    assert JSONElementsLoader().load(source)[1]["metadata"] == {**BASE, **metadata}


@pytest.mark.parametrize(("name", "accepted"), [("data.JSON", True), ("data.txt", False), ("data.json.bak", False)])
def test_extension_check(tmp_path: Path, name: str, accepted: bool) -> None:
    source = write(tmp_path, [], name=name)
    if accepted:
        assert JSONElementsLoader().load(source) == []
    else:
        with pytest.raises(UnsupportedFileExtensionError):
            JSONElementsLoader().load(source)


@pytest.mark.parametrize(
    "data",
    [
        pytest.param(b"[{", id="cut-short"),
        pytest.param("\ufeff[{".encode("utf-16-le"), id="cut-short-in-utf-16"),
        pytest.param(bytes(range(256)) * 4, id="binary"),
    ],
)
def test_what_is_not_json_is_the_loaders_error_naming_the_file(tmp_path: Path, data: bytes) -> None:
    path = tmp_path / "broken.json"
    path.write_bytes(data)
    with pytest.raises(UnreadableElementListError, match=r"broken\.json.*not JSON") as caught:
        JSONElementsLoader().load(str(path))
    assert isinstance(caught.value.__cause__, json.JSONDecodeError)


ELEMENTS = [{"text": "Pasal 1 ayat (2) caf\u00e9 \U0001f600", "structure": "paragraph", "metadata": {**BASE, "page_number": 3}}]


@pytest.mark.parametrize(
    "encode",
    [
        pytest.param(lambda text: text.encode("utf-8-sig"), id="utf-8-with-mark"),
        pytest.param(lambda text: text.encode("utf-16"), id="utf-16-with-mark"),
        pytest.param(lambda text: text.encode("utf-16-be"), id="utf-16-be-without-mark"),
        pytest.param(lambda text: text.encode("utf-32"), id="utf-32-with-mark"),
        pytest.param(lambda text: text.encode("utf-8"), id="utf-8"),
    ],
)
def test_element_lists_in_unicode_encodings_load_alike(tmp_path: Path, encode) -> None:
    path = tmp_path / "elements.json"
    path.write_bytes(encode(json.dumps(ELEMENTS, ensure_ascii=False)))
    assert JSONElementsLoader().load(str(path)) == ELEMENTS


def test_raw_surrogate_bytes_become_replacement_characters(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    path = tmp_path / "raw.json"
    element = '[{"text": "Pasal SURROGATE 1", "metadata": {%s}}]' % METADATA
    path.write_bytes(element.encode("utf-8").replace(b"SURROGATE", b"\xed\xa0\x80"))
    with caplog.at_level(logging.WARNING):
        [loaded] = JSONElementsLoader().load(str(path))
    assert loaded["text"] == "Pasal \ufffd 1"
    assert "raw.json" in caplog.text and "Replaced 1 lone surrogate" in caplog.text


def test_a_code_page_file_is_read_as_its_code_page(tmp_path: Path) -> None:
    path = tmp_path / "cp1252.json"
    path.write_bytes(json.dumps([{"text": "d\u00e9cret \u00e0 l'\u00e9t\u00e9", "metadata": BASE}], ensure_ascii=False).encode("cp1252"))
    assert JSONElementsLoader().load(str(path))[0]["text"] == "d\u00e9cret \u00e0 l'\u00e9t\u00e9"


@pytest.mark.parametrize("nesting", [pytest.param("[" * 100_000 + "]" * 100_000, id="arrays"), pytest.param('{"a":' * 100_000 + "1" + "}" * 100_000, id="objects")])
def test_nesting_beyond_the_reader_is_the_loaders_error(tmp_path: Path, nesting: str) -> None:
    path = tmp_path / "nested.json"
    path.write_text(nesting, encoding="utf-8")
    with pytest.raises(UnreadableElementListError, match=r"nested\.json.*nest deeper") as caught:
        JSONElementsLoader().load(str(path))
    assert caught.value.code == "KAVO-XRN-UNREADABLE-ELEMENT-LIST"


LONG_INTEGER_CHILD = """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_CPU, (20, 20))
from kavo_ferrant.loader.exceptions import UnreadableElementListError
from kavo_ferrant.loader.json import JSONElementsLoader
try:
    JSONElementsLoader().load(sys.argv[1])
    print(json.dumps({"outcome": "loaded"}))
except UnreadableElementListError as error:
    print(json.dumps({"outcome": "refused", "message": str(error), "code": error.code}))
"""


@pytest.mark.parametrize(
    "number",
    [pytest.param("1" * 4_301, id="4301-digits"), pytest.param("-" + "9" * 4_301, id="negative"), pytest.param("7" * 8_000_000, id="8-million-digits")],
)
def test_an_integer_longer_than_python_reads_is_the_loaders_error(tmp_path: Path, number: str) -> None:
    source = write_raw(tmp_path, '[{"text": "t", "metadata": {%s, "page_number": %s}}]' % (METADATA, number))

    outcome = run_limited(LONG_INTEGER_CHILD, [source], memory=512 << 20)

    assert outcome["outcome"] == "refused", outcome
    assert outcome["code"] == "KAVO-XRN-UNREADABLE-ELEMENT-LIST"
    assert repr(source) in outcome["message"] and "integer of more than 4300 digits" in outcome["message"]


def test_an_integer_of_4300_digits_still_loads(tmp_path: Path) -> None:
    source = write_raw(tmp_path, '[{"text": "t", "metadata": {%s, "page_number": %s}}]' % (METADATA, "1" * 4_300))
    assert JSONElementsLoader().load(source)[0]["metadata"]["page_number"] == int("1" * 4_300)


def write_raw(tmp_path: Path, text: str) -> str:
    path = tmp_path / "escaped.json"
    path.write_text(text, encoding="utf-8")
    return str(path)


METADATA = '"source": "a.pdf", "source_type": "pdf", "loaded_datetime": "t"'


@pytest.mark.parametrize(
    ("element", "text", "note"),
    [
        pytest.param(r'{"text": "Pasal \ud800 1", "metadata": {%s}}', "Pasal \ufffd 1", None, id="high-half-in-text"),
        pytest.param(r'{"text": "\udfff", "metadata": {%s, "note": "a \udc80 b"}}', "\ufffd", "a \ufffd b", id="low-halves-in-text-and-metadata"),
        pytest.param(
            r'{"text": "ok", "metadata": {%s, "note": ["x\ud83d", {"y": "\uDBFF"}]}}', "ok", ["x\ufffd", {"y": "\ufffd"}], id="nested-metadata-upper-case-escape"
        ),
    ],
)
def test_lone_surrogates_become_replacement_characters_that_later_steps_write(
    tmp_path: Path, caplog: pytest.LogCaptureFixture, element: str, text: str, note: object
) -> None:
    source = write_raw(tmp_path, "[" + element % METADATA + "]")
    with caplog.at_level(logging.WARNING):
        [loaded] = JSONElementsLoader().load(source)
    assert (loaded["text"], loaded["metadata"].get("note")) == (text, note)
    assert "escaped.json" in caplog.text and "U+FFFD" in caplog.text
    chunks = StructuredElementChunker().chunk([loaded], file_id="f")
    save_to_json(chunks, str(tmp_path), "chunks")
    VIVarizareruVeveza().parse([loaded])


def test_a_lone_surrogate_in_a_key_and_a_valid_pair_are_told_apart(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    source = write_raw(tmp_path, r'[{"text": "\ud83d\ude00 smile", "metadata": {%s, "k\udc00": 1}}]' % METADATA)
    with caplog.at_level(logging.WARNING):
        [element] = JSONElementsLoader().load(source)
    assert element["text"] == "\U0001f600 smile"
    assert element["metadata"]["k\ufffd"] == 1
    assert "Replaced 1 lone surrogate" in caplog.text


def test_keys_that_differ_only_in_a_lone_surrogate_are_all_kept(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    keys = r'"k\ud800": 1, "k\ufffd": 2, "k\udc00": 3, "k\ufffd (2)": 4, "k\udbff": 5'
    source = write_raw(tmp_path, r'[{"text": "t", "metadata": {%s, %s}}]' % (METADATA, keys))
    with caplog.at_level(logging.WARNING):
        [element] = JSONElementsLoader().load(source)
    kept = {key: value for key, value in element["metadata"].items() if key.startswith("k")}
    assert kept == {"k\ufffd (3)": 1, "k\ufffd": 2, "k\ufffd (4)": 3, "k\ufffd (2)": 4, "k\ufffd (5)": 5}
    assert "'k\ufffd' as 'k\ufffd (3)'" in caplog.text and "escaped.json" in caplog.text


def test_text_without_escapes_is_loaded_without_a_warning(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    with caplog.at_level(logging.WARNING):
        JSONElementsLoader().load(write(tmp_path, [{"text": "caf\u00e9 \U0001f600", "metadata": BASE}]))
    assert not caplog.records


def test_many_keys_that_differ_only_in_lone_surrogates_are_renamed_in_linear_time(tmp_path: Path) -> None:
    keys = ", ".join(f'"k\\u{0xDC00 + n // 1024:04x}\\u{0xDC00 + n % 1024:04x}": {n}' for n in range(100_000))
    source = write_raw(tmp_path, '[{"text": "t", "metadata": {%s, %s}}]' % (METADATA, keys))
    script = """
import logging, sys
logging.disable(logging.WARNING)
from kavo_ferrant.loader.json import JSONElementsLoader
[element] = JSONElementsLoader().load(sys.argv[1])
assert sorted(value for key, value in element["metadata"].items() if key.startswith("k")) == list(range(100_000))
"""
    done = subprocess.run([sys.executable, "-c", script, source], capture_output=True, text=True, timeout=300, preexec_fn=cpu_capped(30))
    assert done.returncode == 0, done.stderr
