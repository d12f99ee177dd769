"""Unmarked UTF-16 is read in the byte order, alignment and width in which its units decode to characters, decided
once over the whole text: valid text of any script and length stays in that reading, a stretch leaves it only where
its units do not decode, and the answer is the same through every loader that decodes a file."""

from __future__ import annotations

import codecs
import io
from pathlib import Path

import pytest
from decoded_files import warnings_of, written

from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.html import HTMLFlatLoader
from kavo_ferrant.loader.txt import TXTLoader
from kavo_ferrant.utils.text_decoding import decode_text

ORDERS = ["utf-16-le", "utf-16-be"]
SENTENCE = "The council agreed the budget. "
# Each unit of these is two printable ASCII bytes in either order.
TIFINAGH = "ⴰⴱⴳⴷⴻⴼⴽⵀⵃⵄⵅⵇⵉⵊⵍⵎⵏⵓⵔⵕⵖⵙⵚⵛⵜⵟⵡⵢⵣⵥⵯ"
HIRAGANA = "あいうえおかきくけこさしすせそたちつてとなにぬねのはひふへほまみむめも"
# Ideographs from U+4E20 to U+7E7E, of changing high bytes.
IDEOGRAPHS = "".join(chr(0x4E20 + 263 * n) for n in range(30))
NOVEL = (
    "吾輩は猫である。名前はまだ無い。どこで生れたかとんと見当がつかぬ。何でも薄暗いじめじめした所でニャーニャー"
    "泣いていた事だけは記憶している。吾輩はここで始めて人間というものを見た。"
)
HIRAGANA_SENTENCE = "わたしはきのうともだちとこうえんにいきました"
CHINESE_LINE = "中华人民共和国宪法规定公民享有权利"


def _in_a_sentence(run: str) -> str:
    return SENTENCE * 40 + run + SENTENCE * 40


SECTION_ONE = {
    **{f"tifinagh-{n}-in-a-sentence": _in_a_sentence(TIFINAGH[:n]) for n in (10, 30)},
    **{f"hiragana-{n}-in-a-sentence": _in_a_sentence(HIRAGANA[:n]) for n in (10, 30)},
    **{f"ideographs-{n}-in-a-sentence": _in_a_sentence(IDEOGRAPHS[:n]) for n in (10, 30)},
    "tifinagh-on-a-line-of-its-own": SENTENCE * 40 + "\n" + TIFINAGH[:30] + "\n" + SENTENCE * 40,
    "the-quotation-after-every-third-sentence-300-times": (SENTENCE * 3 + TIFINAGH[:30]) * 300,
    "four-lines-of-30-hiragana-alone": "".join(HIRAGANA[n : n + 30] + "\n" for n in range(4)),
    "four-lines-of-30-ideographs-alone": "".join(IDEOGRAPHS[n:] + IDEOGRAPHS[:n] + "\n" for n in range(4)),
    "a-japanese-paragraph-of-90-characters": NOVEL,
    "three-such-paragraphs": (NOVEL + "\n") * 3,
    "a-hiragana-sentence-of-22-characters-alone": HIRAGANA_SENTENCE,
}


def test_the_shapes_are_as_measured() -> None:
    # The paragraph and its line end.
    assert len(NOVEL + "\n") == 90 and len(HIRAGANA_SENTENCE) == 22
    assert all(0x4E20 <= ord(c) <= 0x7E7E for c in IDEOGRAPHS)
    assert 240 <= len(SECTION_ONE["four-lines-of-30-hiragana-alone"].encode("utf-16-le")) <= 260
    for run in (TIFINAGH, IDEOGRAPHS[:8]):
        for encoding in ORDERS:
            assert all(0x20 <= byte < 0x7F for byte in run.encode(encoding))


def _lines(text: str) -> list[str]:
    return [line for line in io.StringIO(text, newline=None) if not line.isspace()]


def _page(text: str) -> str:
    return "<html><body>\n" + "".join(f"<p>{line}</p>\n" for line in text.splitlines()) + "</body></html>\n"


def _table(text: str) -> tuple[str, list[list[str]]]:
    rows = [["nomor", "catatan"]] + [[str(number), line] for number, line in enumerate(text.splitlines())]
    return "\r\n".join("\t".join(row) for row in rows) + "\r\n", rows


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize("text", SECTION_ONE.values(), ids=SECTION_ONE.keys())
def test_valid_text_whose_bytes_are_ascii_reads_as_itself(
    tmp_path: Path, text: str, encoding: str, caplog: pytest.LogCaptureFixture
) -> None:
    data = text.encode(encoding)
    assert decode_text(data) == text
    assert [element["text"] for element in TXTLoader().load(written(tmp_path, "text.txt", data))] == _lines(text)
    flat = [element["text"] for element in HTMLFlatLoader().load(written(tmp_path, "page.html", _page(text).encode(encoding)))]
    assert flat == [line.strip() for line in text.splitlines() if line.strip()]
    table, rows = _table(text)
    [loaded] = PandasLoader().load(written(tmp_path, "table.csv", table.encode(encoding)), sep="\t")
    assert loaded["metadata"]["raw_table"] == rows
    assert warnings_of(caplog) == []


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize("place", [2, 10, 20, 32])
def test_a_stray_byte_in_a_line_without_zero_bytes_leaves_the_rest_read(tmp_path: Path, place: int, encoding: str) -> None:
    """The line is read in its own order on both sides of the byte; the characters beside the byte may be misread
    (units that decode one byte off are as valid as the text's own)."""
    data = CHINESE_LINE.encode(encoding)
    assert 0 not in data
    spoiled = data[:place] + b"x" + data[place:]
    for read in (decode_text(spoiled), TXTLoader().load(written(tmp_path, "line.txt", spoiled))[0]["text"]):
        assert "\0" not in read and abs(len(read) - len(CHINESE_LINE)) <= 2
        same = sum(a == b for a, b in zip(read, CHINESE_LINE)) + sum(
            a == b for a, b in zip(reversed(read), reversed(CHINESE_LINE))
        )
        assert same >= len(CHINESE_LINE) - 4


PARAGRAPH = (
    "Pasal {0}. Menurut “Undang-Undang Dasar” — yang berlaku sejak diundangkan — setiap warga negara berhak atas "
    "pekerjaan dan penghidupan yang layak bagi kemanusiaan; café dan toko dibuka pukul delapan.\r\n"
)
SIZES = [10_000, 39_000, 58_000, 66_000, 97_000, 113_000, 156_000, 300_000, 600_000, 1_000_000]


def _paragraphs_with_8_bit_lines(size: int, paragraph: str = PARAGRAPH) -> tuple[bytes, str]:
    """UTF-16LE paragraphs, each followed by an 8-bit line, as a tool that appends plain lines leaves the file."""
    parts, text, number = [], [], 0
    while sum(map(len, parts)) < size:
        wide, line = paragraph.format(number), f"Lampiran {number:03d}\r\n"
        parts += [wide.encode("utf-16-le"), line.encode()]
        text += [wide, line]
        number += 1
    return b"".join(parts), "".join(text)


@pytest.mark.parametrize("size", SIZES, ids=[f"{size // 1000}-kb" for size in SIZES])
def test_8_bit_lines_inside_utf_16_read_as_themselves_at_every_size(tmp_path: Path, size: int) -> None:
    data, text = _paragraphs_with_8_bit_lines(size)

    read = decode_text(data, name="lampiran.txt")

    assert read == text and "\0" not in read
    assert [element["text"] for element in TXTLoader().load(written(tmp_path, "lampiran.txt", data))] == _lines(text)


@pytest.mark.parametrize("paragraph", [PARAGRAPH, NOVEL + " {0}\r\n"], ids=["indonesian", "japanese"])
def test_8_bit_lines_inside_utf_16_read_as_themselves_through_every_loader(tmp_path: Path, paragraph: str) -> None:
    data, text = _paragraphs_with_8_bit_lines(60_000, paragraph)

    assert decode_text(data) == text
    [loaded] = PandasLoader().load(written(tmp_path, "lampiran.csv", data), sep="\t", header=None)
    assert [row[0] for row in loaded["metadata"]["raw_table"]] == text.splitlines()
    page = b"<html><body>\n".decode().encode("utf-16-le") + data + "</body></html>\n".encode("utf-16-le")
    flat = [element["text"] for element in HTMLFlatLoader().load(written(tmp_path, "lampiran.html", page))]
    assert " ".join(flat) == " ".join(text.split())
