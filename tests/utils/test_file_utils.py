from __future__ import annotations

import json
import os

import pytest

from kavo_ferrant.utils.file_utils import (
    create_folder,
    create_full_path,
    read_json_file,
    save_file,
    save_to_csv,
    save_to_json,
)

ELEMENTS = [
    {"text": "Grüße, \"Ana\"", "structure": "title", "metadata": {"source": "a.txt", "page_number": 1}},
    {"text": "Body", "structure": "paragraph", "metadata": {"source": "a.txt"}},
]


def test_save_to_json_creates_folders_and_round_trips(tmp_path):
    folder = tmp_path / "out" / "deep"
    path = save_to_json(ELEMENTS, str(folder), "elements")

    assert path == os.path.join(str(folder), "elements.json")
    raw = open(path, "rb").read()
    assert raw.isascii() and b"Gr\\u00fc\\u00dfe" in raw
    assert raw.decode().startswith('[\n    {\n        "text": ')
    assert read_json_file(path) == ELEMENTS


@pytest.mark.parametrize(
    ("value", "text"),
    [
        pytest.param({"element_metadata": {}, "content": "x"}, '{\n    "element_metadata": {},\n    "content": "x"\n}', id="mapping"),
        pytest.param([], "[]", id="empty-list"),
    ],
)
def test_save_to_json_writes_the_value_as_given(tmp_path, value, text):
    path = save_to_json(value, str(tmp_path), "page")
    assert open(path, encoding="utf-8").read() == text


def test_save_to_json_appends_extension_and_replaces_an_existing_file(tmp_path):
    save_to_json([1, 2, 3], str(tmp_path), "data.json")
    path = save_to_json([4], str(tmp_path), "data.json")
    assert path.endswith("data.json.json")
    assert read_json_file(path) == [4]


def test_save_to_json_unserialisable_value_keeps_existing_file(tmp_path):
    path = save_to_json(["kept"], str(tmp_path), "data")
    with pytest.raises(TypeError):
        save_to_json([object()], str(tmp_path), "data")
    assert read_json_file(path) == ["kept"]


def test_save_to_csv_writes_columns_in_first_seen_order_without_index(tmp_path):
    rows = [*ELEMENTS, {"text": "Late", "structure": "footer", "metadata": {}, "score": 0.5}]
    save_to_csv(rows, str(tmp_path / "csv"), "elements")

    lines = (tmp_path / "csv" / "elements.csv").read_text(encoding="utf-8").splitlines()
    assert lines == [
        "text,structure,metadata,score",
        "\"Grüße, \"\"Ana\"\"\",title,\"{'source': 'a.txt', 'page_number': 1}\",",
        "Body,paragraph,{'source': 'a.txt'},",
        "Late,footer,{},0.5",
    ]


def test_save_file_writes_utf8_and_needs_an_existing_folder(tmp_path):
    target = tmp_path / "links.txt"
    save_file("https://example.org/ä\n", str(target))
    assert target.read_text(encoding="utf-8") == "https://example.org/ä\n"

    with pytest.raises(FileNotFoundError):
        save_file("x", str(tmp_path / "missing" / "links.txt"))
    assert not (tmp_path / "missing").exists()


def test_create_folder_leaves_existing_paths_alone(tmp_path):
    existing_file = tmp_path / "taken"
    existing_file.write_text("keep")
    create_folder(str(existing_file))
    assert existing_file.read_text() == "keep"

    create_folder(str(tmp_path / "a" / "b"))
    create_folder(str(tmp_path / "a" / "b"))
    assert (tmp_path / "a" / "b").is_dir()


def test_create_full_path_touches_nothing(tmp_path):
    assert create_full_path("", "links", "txt") == "links.txt"
    assert create_full_path(str(tmp_path / "none"), "links", "txt") == str(tmp_path / "none" / "links.txt")
    assert not (tmp_path / "none").exists()


@pytest.mark.parametrize(
    ("content", "error"),
    [pytest.param(b"{not json", json.JSONDecodeError, id="not-json"), pytest.param(b"\xff\xfe", UnicodeDecodeError, id="not-utf8")],
)
def test_read_json_file_errors_propagate(tmp_path, content, error):
    path = tmp_path / "bad.json"
    path.write_bytes(content)
    with pytest.raises(error):
        read_json_file(str(path))
