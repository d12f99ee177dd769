from __future__ import annotations

import codecs
import logging
import re
import tracemalloc
from pathlib import Path

import pytest

from kavo_ferrant.loader.exceptions import TooManyElementsError, UnreadableTextError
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
        pytest.param(b"a\n\nb\n", ["a\n", "b\n"], id="empty-line-dropped"),
        pytest.param(b"a\r\nb\rc", ["a\n", "b\n", "c"], id="universal-line-ends"),
        pytest.param(b"a\r\n\r\n\r\rb", ["a\n", "b"], id="blank-lines-of-any-line-end"),
        pytest.param(b"", [], id="empty-file"),
        pytest.param(b"\n" * 1000 + b" \t\n" * 1000, [], id="only-blank-lines"),
        pytest.param(b"\xef\xbb\xbfa\n", ["a\n"], id="bom-read-as-the-encoding"),
        pytest.param(b"  \nbell \x07 and nul \x00 gone", ["bell \x07 and nul  gone"], id="spaces-and-nul-dropped-other-controls-kept"),
        pytest.param(b"\0\0\n\0a\0\n", ["a\n"], id="line-of-nul-only-is-blank"),
        pytest.param("Pasal 1\nAyat (2)\n".encode("utf-16-le"), ["Pasal 1\n", "Ayat (2)\n"], id="utf-16-le-without-bom"),
        pytest.param("Pasal 1\r\n\r\nBAB II".encode("utf-16-be"), ["Pasal 1\n", "BAB II"], id="utf-16-be-without-bom"),
        pytest.param("PASAL  1\n".encode("utf-32-le"), ["PASAL  1\n"], id="utf-32-le-without-bom"),
        pytest.param("café\r\nnaïve".encode("utf-16"), ["café\n", "naïve"], id="utf-16-with-bom"),
        pytest.param("café\nnaïve".encode("utf-16-le"), ["café\n", "naïve"], id="utf-16-le-without-bom-beyond-ascii"),
        pytest.param("Pasal 1\n".encode("utf-32"), ["Pasal 1\n"], id="utf-32-with-bom"),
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
    with pytest.raises(ValueError, match=rf"^File is not a text file\. {re.escape(repr(source))} reads neither "):
        TXTLoader().load(source)
    assert [(r.levelname, r.getMessage().split(":")[0]) for r in caplog.records] == [
        ("INFO", f"File {source} is not readable as text"),
        ("ERROR", f"File {source} is not a text file."),
    ]


@pytest.mark.parametrize("make", [lambda tmp: str(tmp / "missing.txt"), lambda tmp: str(tmp)], ids=["missing", "directory"])
def test_probe_is_false_for_unreadable_sources(tmp_path: Path, make) -> None:
    assert TXTLoader().is_text_file(make(tmp_path)) is False


@pytest.mark.parametrize(
    ("tail", "expected"),
    [
        pytest.param(b"caf\xe9\n", ["caf\u00e9\n"], id="code-page-byte"),
        pytest.param(
            "caf\u00e9 na\u00efve\n".encode() + b"\xe9 x", ["caf\u00e9 na\u00efve\n", "\ufffd x"], id="utf-8-with-one-bad-byte"
        ),
    ],
)
def test_bytes_beyond_the_sample_are_decoded_as_the_library_decodes_text(
    tmp_path: Path, tail: bytes, expected: list[str]
) -> None:
    source = write(tmp_path, b"a" * 20000 + b"\n" + tail)
    assert TXTLoader().is_text_file(source) is True
    first, *rest = TXTLoader().load(source)
    assert first["text"] == "a" * 20000 + "\n"
    assert [element["text"] for element in rest] == expected


@pytest.mark.parametrize(
    ("data", "texts"),
    [
        pytest.param(codecs.BOM_UTF16_LE + "Pasal 1\n".encode("utf-16-le") + b"x", ["Pasal 1\n", "\ufffd"], id="odd-trailing-byte"),
        pytest.param(
            codecs.BOM_UTF16_LE + "a\n".encode("utf-16-le") + b"\x00\xd8" + "b\n".encode("utf-16-le"),
            ["a\n", "\ufffdb\n"],
            id="lone-surrogate",
        ),
        pytest.param("Привет, мир\n".encode("utf-16-le"), ["Привет, мир\n"], id="cyrillic-without-a-mark"),
    ],
)
def test_the_probe_reads_utf_16_as_the_loader_decodes_it(tmp_path: Path, data: bytes, texts: list[str]) -> None:
    source = write(tmp_path, data)
    assert TXTLoader().is_text_file(source) is True
    assert [element["text"] for element in TXTLoader().load(source)] == texts


def test_the_probe_decides_on_the_whole_file(tmp_path: Path) -> None:
    # 8 KiB of UTF-16, then UTF-8: the file is read as UTF-8, its NUL characters dropped.
    source = write(tmp_path, "Pasal 1\n".encode("utf-16-le") * 512 + "Ayat é\n".encode() * 2000)
    assert TXTLoader().is_text_file(source) is True
    elements = TXTLoader().load(source)
    assert {element["text"] for element in elements} == {"Pasal 1\n", "Ayat é\n"}


def test_more_lines_than_the_bound_is_the_loaders_error(tmp_path: Path) -> None:
    source = write(tmp_path, b"\n\n".join(b"line %d" % n for n in range(6)))
    assert len(TXTLoader(max_elements=6).load(source)) == 6
    with pytest.raises(TooManyElementsError, match=r"notes\.txt.*more than 5 lines.*max_elements") as caught:
        TXTLoader(max_elements=5).load(source)
    assert caught.value.code == "KAVO-XRN-TOO-MANY-ELEMENTS"


@pytest.mark.parametrize("max_elements", [0, -1, 2.5, True, None])
def test_a_bound_that_admits_nothing_is_refused(max_elements: object) -> None:
    with pytest.raises(ValueError, match="max_elements"):
        TXTLoader(max_elements=max_elements)  # type: ignore[arg-type]


def test_a_refused_file_is_the_loaders_coded_error(tmp_path: Path) -> None:
    with pytest.raises(UnreadableTextError) as caught:
        TXTLoader().load(write(tmp_path, PNG_START))
    assert caught.value.code == "KAVO-XRN-UNREADABLE-TEXT"


def test_probe_lets_other_errors_through() -> None:
    with pytest.raises(TypeError):
        TXTLoader().is_text_file(3.5)


def test_a_reading_out_of_memory_is_the_loaders_error_naming_the_file_and_the_setting(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch
) -> None:
    def no_memory(data: bytes, **_: object) -> str:
        raise MemoryError

    monkeypatch.setattr("kavo_ferrant.loader.txt.txt_loader.decode_text", no_memory)
    source = write(tmp_path, "Pasal 1\n".encode("utf-16-le"))
    with pytest.raises(UnreadableTextError, match=r"notes\.txt.*16 bytes.*max_file_bytes") as caught:
        TXTLoader().load(source)
    assert isinstance(caught.value.__cause__, MemoryError)


def test_the_loaders_peak_stays_within_three_times_the_file(tmp_path: Path) -> None:
    # Long lines, so that what is measured is the reading and not the metadata of many small elements.
    line = "Pasal {} ayat (2) huruf b, " + "ketentuan lebih lanjut diatur dengan peraturan pemerintah. " * 16 + "\r\n"
    source = write(tmp_path, "".join(line.format(n) for n in range(5_000)).encode("utf-16-le"))
    tracemalloc.start()
    try:
        elements = TXTLoader().load(source)
        _, peak = tracemalloc.get_traced_memory()
    finally:
        tracemalloc.stop()
    assert len(elements) == 5_000
    assert peak <= 3 * Path(source).stat().st_size
