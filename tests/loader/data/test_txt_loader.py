from __future__ import annotations

import logging
from pathlib import Path

import pytest

from kavo_ferrant.loader.txt import TXTLoader

PNG_START = b"\x89PNG\r\n\x1a\n\x00\x00\x00\rIHDR"


def write(tmp_path: Path, data: bytes, name: str = "notes.txt") -> str:
    path = tmp_path / name
    path.write_bytes(data)
    return str(path)


@pytest.mark.parametrize(
    ("data", "texts"),
    [
        pytest.param(b"a\nb", ["a\n", "b"], id="last-line-without-end"),
        pytest.param(b"a\n\nb\n", ["a\n", "\n", "b\n"], id="empty-line-kept"),
        pytest.param(b"a\r\nb\rc", ["a\n", "b\n", "c"], id="universal-line-ends"),
        pytest.param(b"", [], id="empty-file"),
        pytest.param(b"\xef\xbb\xbfa\n", ["\ufeffa\n"], id="bom-kept"),
        pytest.param(b"  \n\x00\x01", ["  \n", "\x00\x01"], id="spaces-and-control-characters"),
    ],
)
def test_lines_become_elements(tmp_path: Path, data: bytes, texts: list[str]) -> None:
    result = TXTLoader().load(write(tmp_path, data), loaded_elements=[{"text": "earlier"}])
    assert [element["text"] for element in result] == texts
    assert all(element["structure"] == "uncategorized" for element in result)
    assert len({element["metadata"]["loaded_datetime"] for element in result}) <= 1


@pytest.mark.parametrize("name", ["table.csv", "data.json", "readme.md", "README"])
def test_any_extension_is_loaded(tmp_path: Path, name: str) -> None:
    [element] = TXTLoader().load(write(tmp_path, b"line", name=name))
    assert element["metadata"] == {"source": name, "source_type": "txt", "loaded_datetime": element["metadata"]["loaded_datetime"]}


@pytest.mark.parametrize(("original_source", "expected"), [("", "notes.txt"), (None, "notes.txt"), ("https://x/y.txt", "https://x/y.txt")])
def test_original_source(tmp_path: Path, original_source: str | None, expected: str) -> None:
    [element] = TXTLoader().load(write(tmp_path, b"x"), original_source=original_source)
    assert element["metadata"]["source"] == expected


@pytest.mark.parametrize(
    "data",
    [pytest.param(PNG_START, id="png"), pytest.param(b"caf\xe9 " * 10, id="latin-1-in-sample")],
)
def test_binary_file_is_refused(tmp_path: Path, data: bytes, caplog: pytest.LogCaptureFixture) -> None:
    source = write(tmp_path, data)
    caplog.set_level(logging.INFO)
    with pytest.raises(ValueError, match="^File is not a text file.$"):
        TXTLoader().load(source)
    assert [(r.levelname, r.getMessage().split(":")[0]) for r in caplog.records] == [
        ("INFO", f"File {source} is not readable as text"),
        ("ERROR", f"File {source} is not a text file."),
    ]


@pytest.mark.parametrize("make", [lambda tmp: str(tmp / "missing.txt"), lambda tmp: str(tmp)], ids=["missing", "directory"])
def test_probe_is_false_for_unreadable_sources(tmp_path: Path, make) -> None:
    assert TXTLoader().is_text_file(make(tmp_path)) is False


def test_bytes_beyond_the_sample_fail_while_reading(tmp_path: Path) -> None:
    source = write(tmp_path, b"a" * 20000 + b"\ncaf\xe9\n")
    assert TXTLoader().is_text_file(source) is True
    with pytest.raises(UnicodeDecodeError):
        TXTLoader().load(source)


def test_probe_lets_other_errors_through() -> None:
    with pytest.raises(TypeError):
        TXTLoader().is_text_file(3.5)
