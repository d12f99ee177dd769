"""Text that is UTF-8 but for a few bytes stays UTF-8, for HTML pages and delimited text alike; text in a code page
is still read in it."""

from __future__ import annotations

import random
import re
from pathlib import Path

import pytest
from limited_child import run_limited

from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.txt import TXTLoader
from kavo_ferrant.parser.html import HTMLNestedParser
from kavo_ferrant.utils.text_decoding import decode_text, file_unicode_encoding, unicode_encoding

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


def _records(count: int, record: str, encoding: str = "ascii") -> bytes:
    """Records of even length, as a tool writes them: the zero bytes all fall at odd or all at even places."""
    return b"".join((record % n).replace("~", "\0").encode(encoding) for n in range(count))


RUSSIAN = "Съешь же ещё этих мягких французских булок, да выпей чаю.\n"
GREEK = "Ξεσκεπάζω την ψυχοφθόρα βδελυγμία, είπε.\n"
CHINESE_ROWS = "名称,城市\n北京大学,北京\n复旦大学,上海\n浙江大学,杭州\n"
# One file of each kind, joined: the first 4 KiB UTF-16, the rest UTF-8.
JOINED_TAIL = "Ini bagian kedua, ditulis dalam UTF-8: café, naïve.\n" * 240

# Bytes whose zero bytes fall where UTF-16's would, but which are 8-bit text.
EIGHT_BIT_WITH_ZEROS = {
    "nul-terminated-records-of-even-length": _records(400, "./d%03d/f.txt~"),
    "short-nul-terminated-records": _records(400, "./%03d~"),
    "eight-byte-nul-terminated-records": _records(400, "./ab%03d~"),
    "csv-with-nul-as-empty-cells": b"name,city,zip,note\n" + _records(60, "ann%03d,~,1,~\n"),
    "tiny-csv-with-nul-as-empty-cells": b"a,\0,\0\nb,\0,\0\nc,\0,\0\n",
    "upper-case-ebcdic-records-with-a-nul-pad": _records(200, "CUSTOMER RECORD %03d~", "cp500"),
    "ebcdic-records-with-a-nul-pad": _records(200, "customer record %03d~", "cp500"),
    "short-ebcdic-records-with-a-nul-pad": _records(400, "REC%03d~", "cp500"),
    "short-lower-case-ebcdic-records-with-a-nul-pad": _records(400, "rec%03d~", "cp500"),
    "utf-16-head-and-utf-8-tail": "Pasal 1 ayat\n".encode("utf-16-le") * 315 + JOINED_TAIL.encode(),
}


@pytest.mark.parametrize("data", EIGHT_BIT_WITH_ZEROS.values(), ids=EIGHT_BIT_WITH_ZEROS.keys())
def test_zero_bytes_that_only_separate_8_bit_text_are_no_utf_16(data: bytes) -> None:
    assert unicode_encoding(data) == (None, 0)
    if data.isascii():
        assert decode_text(data) == data.decode("ascii")


def test_the_utf_8_tail_of_a_joined_file_stays_utf_8() -> None:
    assert decode_text(EIGHT_BIT_WITH_ZEROS["utf-16-head-and-utf-8-tail"]).endswith(JOINED_TAIL)


WIDE_TEXT = {
    **{
        f"{name}-{encoding}": (text.encode(encoding), text)
        for name, text in (
            ("russian", RUSSIAN * 3), ("russian-rows", "имя,город\nИван,Москва\nОльга,Казань\n"),
            ("russian-greeting", "Привет, мир\n"), ("russian-upper-case", "ПРИВЕТ, МИР\n"), ("greek", GREEK * 3), ("chinese-rows", CHINESE_ROWS),
            # Characters made of two ASCII bytes, as separated 8-bit text gives them, in real text.
            ("latin-with-a-few-ideographs", "comment 是不是 here\n" + "escape_char /\n" * 40),
            ("tifinagh-rows", "id,name\n1,ⵜⴰⴳⵍⴷⵉⵜ\n2,ⵍⵎⵖⵔⵉⴱ\n"), ("devanagari-rows", "id,name\n1,नमस्ते\n2,दुनिया\n"),
            ("japanese-kana", "ひらがなとカタカナのテキスト、それから漢字。\n" * 5),
        )
        for encoding in ("utf-16-le", "utf-16-be")
    },
    "utf-32-le-with-a-unit-above-u-10ffff": (
        "Pasal 1 ayat 2\n".encode("utf-32-le") + b"\x00\x00\x11\x00" + "Pasal 2\n".encode("utf-32-le"),
        "Pasal 1 ayat 2\n\ufffdPasal 2\n",
    ),
    # Long enough to be decided on samples: the middle one holds no zero byte at all.
    "utf-16-with-a-long-cjk-middle": (
        ("Pasal 1\n" * 800 + "中华人民共和国宪法" * 1200 + "Pasal 2\n" * 800).encode("utf-16-le"),
        "Pasal 1\n" * 800 + "中华人民共和国宪法" * 1200 + "Pasal 2\n" * 800,
    ),
}


@pytest.mark.parametrize(("data", "text"), WIDE_TEXT.values(), ids=WIDE_TEXT.keys())
def test_wide_text_without_a_mark_is_read_as_such(data: bytes, text: str) -> None:
    assert decode_text(data) == text


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
def test_utf_16_delimited_text_beyond_latin_is_read_without_a_mark(tmp_path: Path, encoding: str) -> None:
    table = tmp_path / "cities.csv"
    table.write_bytes(CHINESE_ROWS.encode(encoding))
    [element] = PandasLoader().load(str(table))
    assert element["metadata"]["raw_table"] == [line.split(",") for line in CHINESE_ROWS.splitlines()]


@pytest.mark.parametrize(
    "records", [EIGHT_BIT_WITH_ZEROS["short-nul-terminated-records"], b"abc\0" * 300],
    ids=["nul-terminated-records", "nul-after-every-third-byte"],
)
def test_a_declared_charset_that_reads_the_page_wins_over_its_zero_bytes(tmp_path: Path, records: bytes) -> None:
    path = tmp_path / "page.html"
    path.write_bytes(b'<html><head><meta charset="utf-8"></head><body><p>' + records + b"</p></body></html>")
    expected = records.replace(b"\0", b"").decode()
    assert [element["text"] for element in HTMLFlatLoader().load(str(path))] == [expected]
    assert [e["text"] for e in HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))] == [expected]


def test_a_tiny_windows_1252_table_is_not_read_as_arabic(tmp_path: Path) -> None:
    table = tmp_path / "steder.csv"
    table.write_bytes("navn,sted\næøå,Oslo\n".encode("cp1252"))
    assert table.stat().st_size == 19
    [element] = PandasLoader().load(str(table))
    assert element["metadata"]["raw_table"] == [["navn", "sted"], ["æøå", "Oslo"]]


SAMPLE_BYTES = 4096
UTF_8_LINES = {
    "latin": lambda number: f"Pasal {number} ayat (2) huruf a, café.\n",
    "cyrillic": lambda number: f"Статья {number}, пункт 2: съешь же ещё.\n",
}


def wide_where_sampled(lines: list[str], wide: bytes, size: int = 1 << 20) -> bytes:
    """`size` bytes of UTF-8 `lines` with 4 KiB of `wide` in the three places that an encoding without a mark is
    told from (the start, the middle and the end, each from a multiple of 4 bytes), cut between lines."""
    places = (0, size // 8 * 4, (size - SAMPLE_BYTES) // 4 * 4)
    pieces = []
    remaining = iter(lines)
    for place, following in zip(places, [*places[1:], size]):
        pieces.append(wide[:SAMPLE_BYTES])
        room = following - place - SAMPLE_BYTES
        between = b""
        for line in remaining:
            encoded = line.encode()
            if len(between) + len(encoded) > room:
                break
            between += encoded
        pieces.append(between + b"\n" * (room - len(between)))
    return b"".join(pieces)


DECODING_CHILD = """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_CPU, (30, 30))
from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.txt.txt_loader import TXTLoader
source = sys.argv[1]
if source.endswith(".csv"):
    [table] = PandasLoader().load(source)
    records = [",".join(row) for row in table["metadata"]["raw_table"]]
else:
    records = [element["text"].rstrip("\\n") for element in TXTLoader().load(source)]
print(json.dumps({"records": records}))
"""


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("script", UTF_8_LINES, ids=UTF_8_LINES)
@pytest.mark.parametrize("kind", ["txt", "csv"])
def test_a_file_wide_only_where_it_is_sampled_is_read_in_its_own_encoding(tmp_path: Path, kind: str, script: str, encoding: str) -> None:
    """1 MiB of UTF-8 lines with UTF-16 written where the samples fall: read whole as UTF-16, every line between
    them became CJK-looking characters."""
    line = UTF_8_LINES[script]
    separator = "," if kind == "csv" else " "
    lines = [line(number).replace(" ", separator) for number in range(40_000)]
    newline = "\n".encode(encoding)
    wide = "".join(f"Bab {number} {separator} ketentuan umum\n" for number in range(400)).encode(encoding)
    wide = wide[: SAMPLE_BYTES - len(newline)] + newline
    source = tmp_path / f"mixed.{kind}"
    data = wide_where_sampled(lines, wide)
    source.write_bytes(data)

    records = run_limited(DECODING_CHILD, [str(source)], memory=1536 << 20)["records"]

    read = set(records)
    assert sum(1 for text in lines if text.rstrip("\n") in read) == data.decode(errors="ignore").count(".\n")
    assert not any("\u3400" <= character <= "\u9fff" or "\uac00" <= character <= "\ud7a3" for character in "".join(records))


LONG_WIDE_TEXT = "".join(
    f"Pasal {number}\n" + "Статья пункт. " * (number % 3) + "中华人民共和国宪法。" * (number % 4) + "ひらがなとカタカナ、漢字。\n" * (number % 2)
    for number in range(12_000)
)


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
def test_a_long_wide_file_reads_as_text_in_every_part(tmp_path: Path, encoding: str) -> None:
    source = tmp_path / "long.txt"
    source.write_bytes(LONG_WIDE_TEXT.encode(encoding))
    assert source.stat().st_size > 1 << 20

    records = run_limited(DECODING_CHILD, [str(source)], memory=1536 << 20)["records"]

    assert records == LONG_WIDE_TEXT.splitlines()


WIDE_FILE_SIZE = 5 << 19
# Where 4 KiB of 8-bit records spoil a long UTF-16 file, away from its three samples: an open file is read a MiB at
# a time, so the places fall in its first run, across the first two, and in its last.
SPOILED_AT = {"nowhere": None, "first-run": 300_000, "across-two-runs": (1 << 20) - 2048, "last-run": 2_200_000}


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("place", SPOILED_AT.values(), ids=SPOILED_AT.keys())
def test_one_spoiled_stretch_of_a_long_file_is_counted_wherever_it_falls(
    tmp_path: Path, encoding: str, place: int | None, caplog: pytest.LogCaptureFixture
) -> None:
    data = bytearray(("Pasal 1 ayat (2) huruf a.\n" * (WIDE_FILE_SIZE // 52 + 1)).encode(encoding)[:WIDE_FILE_SIZE])
    if place is not None:
        data[place : place + SAMPLE_BYTES] = _records(SAMPLE_BYTES // 8, "./ab%03d~")
    source = tmp_path / "long.txt"
    source.write_bytes(data)

    assert unicode_encoding(bytes(data)) == (encoding, 0)
    with source.open("rb") as file:
        assert file_unicode_encoding(file, WIDE_FILE_SIZE) == (encoding, 0)
    decode_text(bytes(data), name=str(source))
    # The 4 KiB fall across five pieces of 1 KiB: 5 KiB of the file.
    assert [record.getMessage().split(", though ")[1][:5] for record in caplog.records] == (
        [] if place is None else ["0.2% "]
    )


def _loaded_lines(source: Path) -> list[str]:
    """The lines of a text file as TXTLoader gives them, or of a one-column table as PandasLoader does."""
    if source.suffix == ".txt":
        return [element["text"] for element in TXTLoader().load(str(source))]
    [table] = PandasLoader().load(str(source), sep="\t")
    return [row[0] + "\n" for row in table["metadata"]["raw_table"]]


def _wide_lines(count: int) -> list[str]:
    return [f"Pasal {number} ayat (2) huruf a, kantor café {number % 7}.\n" for number in range(count)]


# A stretch that does not read as UTF-16 in a file without a mark: the rest is still read as UTF-16, with a warning,
# until the stretch is most of the file.
DAMAGE = {
    "512-random-bytes": lambda size: random.Random(7).randbytes(512),
    "4-kib-of-nul-terminated-records": lambda size: _records(512, "./ab%03d~"),
    "a-tenth-of-the-file-in-utf-8": lambda size: "".join(_wide_lines(size // 10 // 50)).encode()[: size // 10 // 2 * 2],
}


@pytest.mark.parametrize("kind", ["txt", "csv"])
@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("damage", DAMAGE.values(), ids=DAMAGE.keys())
def test_a_damaged_stretch_does_not_refuse_the_wide_reading_of_the_rest(
    tmp_path: Path, kind: str, encoding: str, damage, caplog: pytest.LogCaptureFixture
) -> None:
    lines = _wide_lines(5_000)
    data = bytearray("".join(lines).encode(encoding))
    stretch = damage(len(data))
    place = len(data) // 3 // 2 * 2
    data[place : place + len(stretch)] = stretch
    source = tmp_path / f"damaged.{kind}"
    source.write_bytes(data)

    records = _loaded_lines(source)

    read = set(records)
    assert sum(line in read for line in lines) >= len(lines) * (0.99 if len(stretch) < 8192 else 0.89)
    [warning] = [record for record in caplog.records if record.levelname == "WARNING"]
    assert repr(str(source)) in warning.getMessage() and encoding in warning.getMessage()


def test_a_file_mostly_not_wide_falls_to_the_next_reading(tmp_path: Path) -> None:
    lines = _wide_lines(5_000)
    data = bytearray("".join(lines).encode())
    # UTF-16 where the samples fall and in a third of the file: the rest is UTF-8.
    wide = "".join(lines).encode("utf-16-le")[: len(data) // 3 // 4 * 4]
    data[: len(wide)] = wide
    data[-SAMPLE_BYTES:] = wide[:SAMPLE_BYTES]
    middle = len(data) // 8 * 4
    data[middle : middle + SAMPLE_BYTES] = wide[:SAMPLE_BYTES]
    assert unicode_encoding(bytes(data)) == (None, 0)


CJK_LINES = {
    # Many common characters are two ASCII bytes in little-endian order (第 is ",{"), and a few blanks give few zero
    # bytes: their places still show the byte order.
    "chinese-with-a-blank-in-every-line": "".join(
        f"第{n}条 本法所称的公民，是指具有中华人民共和国国籍的人。\n" for n in "一二三四五六七八九十"
    ),
    # U+3000 and U+4E00 hold a zero low byte, more of them than line ends: the zero bytes point to the other order.
    "japanese-aligned-with-ideographic-spaces": "".join(
        f"　第{n}条　　本法は　　公布の日から　　施行する。\n" for n in "一二三四五六七八九十" * 40
    ),
}


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("text", CJK_LINES.values(), ids=CJK_LINES.keys())
def test_utf_16_cjk_with_few_zero_bytes_is_read_without_a_mark(tmp_path: Path, text: str, encoding: str) -> None:
    source = tmp_path / "law.txt"
    source.write_bytes(text.encode(encoding))
    assert [element["text"] for element in TXTLoader().load(str(source))] == text.splitlines(keepends=True)


def _utf_16_with_utf_8_runs(encoding: str, runs: int) -> bytes:
    """Latin UTF-16 with a short UTF-8 line after every 600 lines, of odd length one time in three."""
    parts = []
    for run in range(runs):
        parts.append("".join(f"Pasal {run}.{line} ayat (2) huruf a, kantor café.\n" for line in range(600)).encode(encoding))
        parts.append(f"Lampiran nomor {run} halaman {'x' * (run % 3)}\n".encode())
    return b"".join(parts)


@pytest.mark.parametrize("kind", ["txt", "csv"])
@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
def test_short_utf_8_runs_inside_utf_16_are_read_as_utf_8_with_a_warning(
    tmp_path: Path, kind: str, encoding: str, caplog: pytest.LogCaptureFixture
) -> None:
    runs = 40
    source = tmp_path / f"mixed.{kind}"
    source.write_bytes(_utf_16_with_utf_8_runs(encoding, runs))

    records = _loaded_lines(source)

    # The runs are read wherever the check finds them, and the UTF-16 after a run of odd length in its own alignment.
    assert sum(record.startswith("Lampiran nomor ") for record in records) >= runs - 2
    read = set(records)
    lines = [f"Pasal {run}.{line} ayat (2) huruf a, kantor café.\n" for run in range(runs) for line in range(600)]
    assert sum(line in read for line in lines) >= 0.99 * len(lines)
    [warning] = [record.getMessage() for record in caplog.records if record.levelname == "WARNING"]
    # The runs' pieces, told apart to 128 bytes, and their neighbours': under 1 % of the file.
    assert repr(str(source)) in warning and re.search(r"though 0\.\d% of its bytes", warning)


# Short files in East Asian code pages: each reading gives ideographs, and the right one gives the characters its
# standard counts as frequent (kana and full-width letters in Japanese too).
EAST_ASIAN_TABLES = {
    "cp932-japanese": ("cp932", "名前,部署,備考\n田中,営業部,製品Ａの担当\n鈴木,開発部,お得な価格です\n"),
    "euc-jp-japanese": ("euc-jp", "名前,部署,備考\n田中,営業部,製品Ａの担当\n鈴木,開発部,お得な価格です\n"),
    "gb18030-chinese": ("gb18030", "姓名,年龄,城市\n张三,25,北京\n李四,30,上海\n"),
    "big5-chinese": ("big5", "姓名,城市\n王小明,臺北\n李大華,高雄\n"),
    "cp949-korean": ("cp949", "이름,도시\n김철수,서울\n이영희,부산\n"),
}


@pytest.mark.parametrize("repeat", [1, 60], ids=["short", "repeated-to-4-kb"])
@pytest.mark.parametrize(("encoding", "text"), EAST_ASIAN_TABLES.values(), ids=EAST_ASIAN_TABLES.keys())
def test_short_east_asian_code_page_tables_are_told_apart(tmp_path: Path, encoding: str, text: str, repeat: int) -> None:
    source = tmp_path / "people.csv"
    source.write_bytes(text.encode(encoding) * repeat)
    [element] = PandasLoader().load(str(source))
    rows = [line.split(",") for line in text.splitlines()]
    assert element["metadata"]["raw_table"] == (rows * repeat)[: len(rows) * repeat]


@pytest.mark.parametrize(
    "data",
    [b"\xff\xfea", b"\xfe\xffa", b"\xff\xfe\x00\x00abc", b"\x00\x00\xfe\xffab"],
    ids=["utf-16-le-one-byte", "utf-16-be-one-byte", "utf-32-le-three-bytes", "utf-32-be-two-bytes"],
)
def test_a_mark_followed_by_less_than_one_unit_reads_as_one_replaced_character(tmp_path: Path, data: bytes) -> None:
    assert decode_text(data) == "\ufffd"
    path = tmp_path / "cut.txt"
    path.write_bytes(data)
    assert [element["text"] for element in TXTLoader().load(str(path))] == ["\ufffd"]
