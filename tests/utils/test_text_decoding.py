"""Text that is UTF-8 but for a few bytes stays UTF-8, for HTML pages and delimited text alike; text in a code page
is still read in it."""

from __future__ import annotations

from pathlib import Path

import pytest

from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.parser.html import HTMLNestedParser

ROWS = [["name", "city"], ["Zoé", "Besançon"], ["Chloë", "Orléans"], ["Noël", "Sète"]]

# Each shape: the bytes that spoil one cell of ROWS, and how that cell reads.
SPOILED = {
    "stray-windows-1252-byte": (lambda cell: cell + b"\x92", "Sète\ufffd"),
    "character-cut-in-half": (lambda cell: cell[:2], "S\ufffd"),
    "stray-byte-in-upper-case": (lambda cell: cell.upper() + b"\xa0", "SèTE\ufffd"),
    "two-stray-bytes": (lambda cell: b"\x80" + cell + b"\xff", "\ufffdSète\ufffd"),
}


def _spoiled_rows(spoil) -> bytes:
    lines = [",".join(row).encode() for row in ROWS[:-1]]
    return b"\n".join([*lines, b"No\xc3\xabl," + spoil("Sète".encode())]) + b"\n"


@pytest.mark.parametrize(("spoil", "cell"), SPOILED.values(), ids=SPOILED.keys())
def test_delimited_text_with_a_few_bad_bytes_stays_utf_8(tmp_path: Path, spoil, cell: str) -> None:
    source = tmp_path / "people.csv"
    source.write_bytes(_spoiled_rows(spoil))
    [element] = PandasLoader().load(str(source))
    assert element["metadata"]["raw_table"] == [*ROWS[:-1], ["Noël", cell]]


def _page(head: str, body: bytes) -> bytes:
    return f"<html><head>{head}</head><body><p>".encode() + body + b"</p></body></html>"


@pytest.mark.parametrize(
    "head", ["", "<meta charset='utf-8'>", "<meta charset=' UTF8 '>"], ids=["undeclared", "meta", "label-with-blanks"]
)
@pytest.mark.parametrize(("spoil", "cell"), SPOILED.values(), ids=SPOILED.keys())
def test_a_page_with_a_few_bad_bytes_stays_utf_8(tmp_path: Path, head: str, spoil, cell: str) -> None:
    path = tmp_path / "page.html"
    text = " ".join(" ".join(row) for row in ROWS[1:-1])
    path.write_bytes(_page(head, text.encode() + b" No\xc3\xabl " + spoil("Sète".encode())))
    expected = f"{text} Noël {cell}"
    assert [element["text"] for element in HTMLFlatLoader().load(str(path))] == [expected]
    assert [e["text"] for e in HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))] == [expected]


CODE_PAGES = {
    "windows-1252-french": ("cp1252", "Zoé à Besançon, Chloë à Orléans, Noël à Sète : déjà là."),
    "windows-1250-polish": ("cp1250", "Zażółć gęślą jaźń, źdźbło i łódź."),
    "windows-1251-russian": ("cp1251", "Съешь же ещё этих мягких французских булок, да выпей чаю."),
    "gb18030-chinese": ("gb18030", "中华人民共和国是工人阶级领导的、以工农联盟为基础的人民民主专政的社会主义国家。"),
    "shift-jis-japanese": ("shift_jis", "日本国民は、正当に選挙された国会における代表者を通じて行動し、"),
    "euc-kr-korean": ("euc-kr", "대한민국은 민주공화국이다. 대한민국의 주권은 국민에게 있고, 모든 권력은 국민으로부터 나온다."),
}


@pytest.mark.parametrize(("encoding", "text"), CODE_PAGES.values(), ids=CODE_PAGES.keys())
def test_text_in_a_code_page_is_not_taken_for_spoiled_utf_8(tmp_path: Path, encoding: str, text: str) -> None:
    page = tmp_path / "page.html"
    page.write_bytes(_page("", text.encode(encoding)))
    assert [element["text"] for element in HTMLFlatLoader().load(str(page))] == [text]
    table = tmp_path / "table.csv"
    table.write_bytes(f"text\n{text.replace(',', ' ')}\n".encode(encoding))
    [element] = PandasLoader().load(str(table))
    assert element["metadata"]["raw_table"] == [["text"], [text.replace(",", " ")]]
