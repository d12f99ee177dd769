"""Every stretch of a text file is read in its own encoding: wide text in its own alignment, 8-bit text written into
it as such, damaged bytes alone replaced; code pages and ISO-2022 told by the bytes beyond ASCII wherever they stand."""

from __future__ import annotations

import codecs
import io
import logging
import random
from collections.abc import Callable
from pathlib import Path

import pytest

from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.html import HTMLFlatLoader
from kavo_ferrant.loader.txt import TXTLoader
from kavo_ferrant.utils.text_decoding import decode_text, unicode_encoding

MARKS = {"utf-16-le": codecs.BOM_UTF16_LE, "utf-16-be": codecs.BOM_UTF16_BE}


def _lines(source: Path) -> list[str]:
    return [element["text"] for element in TXTLoader().load(str(source))]


def _as_loaded(text: str) -> list[str]:
    """The lines TXTLoader makes of a text: universal line ends, lines of white space left out."""
    return [line for line in io.StringIO(text, newline=None) if not line.isspace()]


def _written(tmp_path: Path, data: bytes, name: str = "text.txt") -> Path:
    source = tmp_path / name
    source.write_bytes(data)
    return source


# CJK whose common characters are two ASCII bytes in little-endian order (第 is ",{", 条 "ag"), with a blank in
# every line: zero bytes in both places of a unit.
ARTICLE = "\u7b2c\u4e00\u6761 \u4eba\u4eba\u6709\u5de5\u4f5c\u6743\u5229\u3002\n"
CJK_SHAPES = {
    **{f"{count}-lines": ARTICLE * count for count in (50, 200, 20_000)},
    "joined-into-one-line": ARTICLE.replace("\n", " ") * 200,
    "without-the-blank": ARTICLE.replace(" ", "") * 200,
}


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("text", CJK_SHAPES.values(), ids=CJK_SHAPES.keys())
def test_cjk_utf_16_with_zeros_in_both_places_reads_in_its_order(tmp_path: Path, text: str, encoding: str) -> None:
    source = _written(tmp_path, text.encode(encoding))
    assert _lines(source) == text.splitlines(keepends=True)
    assert unicode_encoding(text.encode(encoding)) == (encoding, 0)


LATIN_LINE = "Pasal {0} ayat (2) huruf a, kantor café nomor {0}.\n"
BLOCK = 1 << 16
# A word of UTF-8, 8 bytes, written into UTF-16 text.
UTF_8_WORD = "kaf\u00e9\r\n ".encode()


def _latin(size: int, encoding: str) -> bytes:
    """`size` bytes of Latin UTF-16 lines, cut at a unit."""
    text = "".join(LATIN_LINE.format(number) for number in range(size // 60 + 1))
    return text.encode(encoding)[: size // 2 * 2]


def _utf_8_words_every_block(size: int, encoding: str) -> bytes:
    block = _latin(BLOCK, encoding)
    return b"".join(block + UTF_8_WORD for _ in range(size // BLOCK))


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("size", [1 << 20, 20 << 20], ids=["1-mib", "20-mib"])
def test_short_utf_8_runs_every_64_kib_are_read(size: int, encoding: str, caplog: pytest.LogCaptureFixture) -> None:
    data = _utf_8_words_every_block(size, encoding)

    text = decode_text(data, name="runs.txt")

    assert text.count("kafé\r\n ") == size // BLOCK
    assert "\0" not in text
    assert text.replace("kafé\r\n ", "") == _latin(BLOCK, encoding).decode(encoding) * (size // BLOCK)
    [warning] = [record.getMessage() for record in caplog.records if record.levelname == "WARNING"]
    assert "'runs.txt' is read as " + encoding in warning


# Around the runs, as the unit before which they stand: at a piece boundary (1 KiB, 512 units), at the file's first
# and last byte, in the middle of a long file.
RUN_PLACES: dict[str, Callable[[int], int]] = {
    "across-a-piece-boundary": lambda units: 510,
    "at-the-first-byte": lambda units: 0,
    "at-the-last-byte": lambda units: units,
    "in-the-middle-of-a-long-file": lambda units: units // 2,
}
RUNS = {
    "utf-8-word": UTF_8_WORD,
    "10-byte-ascii": b"Lampiran 1",
    "odd-ascii": b"Lampiran 12\n",
    "ascii-header-of-3600-bytes": b"".join(b"Header line %04d of plain ASCII text.\n" % n for n in range(100))[:3600],
}


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("mark", [False, True], ids=["no-mark", "mark"])
@pytest.mark.parametrize("run", RUNS.values(), ids=RUNS.keys())
@pytest.mark.parametrize("place", RUN_PLACES.values(), ids=RUN_PLACES.keys())
def test_8_bit_text_inside_utf_16_comes_out_as_its_text(tmp_path: Path, place, run: bytes, mark: bool, encoding: str) -> None:
    """Unless a mark names the encoding and every byte is valid in it: then the file is read whole in it, as
    browsers read it."""
    latin = _latin(300_000, encoding)
    wide = latin.decode(encoding)
    at = place(len(wide))
    data = latin[: 2 * at] + run + latin[2 * at :]
    source = _written(tmp_path, (MARKS[encoding] if mark else b"") + data)

    read_whole = mark and len(data) % 2 == 0
    assert _lines(source) == _as_loaded(data.decode(encoding) if read_whole else wide[:at] + run.decode() + wide[at:])


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("mark", [False, True], ids=["no-mark", "mark"])
@pytest.mark.parametrize("place", ["across-a-piece-boundary", "at-the-last-byte", "in-the-middle-of-a-long-file"])
def test_utf_16_after_8_bit_text_of_odd_length_is_read_in_its_own_byte_order(
    tmp_path: Path, place: str, mark: bool, encoding: str
) -> None:
    """One byte off, the rest of the file is the other byte order in step: the file still reads in its own order,
    which its first piece starts in step with, and no character is replaced at its end."""
    latin = _latin(300_000, encoding)
    wide = latin.decode(encoding)
    at = RUN_PLACES[place](len(wide))
    run = b"Lampiran 1\n"
    source = _written(tmp_path, (MARKS[encoding] if mark else b"") + latin[: 2 * at] + run + latin[2 * at :])

    assert _lines(source) == _as_loaded(wide[:at] + run.decode() + wide[at:])


def _stretch_over(data: bytes, stretch: bytes, place: str) -> tuple[bytes, int]:
    at = {"first": 0, "middle": len(data) // 8 * 4, "last": len(data) - 4096}[place]
    spoiled = bytearray(data)
    spoiled[at : at + len(stretch)] = stretch
    return bytes(spoiled), at


STRETCHES = {
    "ascii-header-of-3600-bytes": RUNS["ascii-header-of-3600-bytes"],
    **{f"4-kib-of-random-bytes-seed-{seed}": random.Random(seed).randbytes(4096) for seed in range(6)},
}


@pytest.mark.parametrize("place", ["first", "middle", "last"])
@pytest.mark.parametrize("stretch", STRETCHES.values(), ids=STRETCHES.keys())
def test_a_stretch_over_a_sample_leaves_the_rest_of_the_file_wide(tmp_path: Path, stretch: bytes, place: str) -> None:
    """300 KB of Latin UTF-16LE without a mark, its first, middle or last 4 KiB covered."""
    lines = [LATIN_LINE.format(number) for number in range(6_000)]
    wide = "".join(lines).encode("utf-16-le")[:300_000]
    data, at = _stretch_over(wide, stretch, place)
    source = _written(tmp_path, data)

    text = "".join(_lines(source))

    assert "\0" not in text
    # Every line outside the stretch is read whole, and the stretch is either its ASCII text or replaced.
    before = wide[:at].decode("utf-16-le")
    after = wide[at + len(stretch) :].decode("utf-16-le")
    assert text.startswith(before) and text.endswith(after)
    middle = text[len(before) : len(text) - len(after)]
    if stretch.isascii():
        assert middle == stretch.decode()
    else:
        # Random units beside the text that decode to ideographs are read as such, as any UTF-16 decoder reads them;
        # the rest of the stretch is one replacement.
        assert middle.count("\ufffd") == 1 and len(middle) <= 32


def _latin_of_80_character_lines(count: int) -> str:
    return "".join(f"Pasal {n:05d} ayat (2) huruf a, kantor wilayah menetapkan peraturan daerah.".ljust(79) + "\n" for n in range(count))


DAMAGE = {
    "512-random-bytes-at-31-percent": (512, 0.31),
    "odd-number-of-random-bytes": (513, 0.31),
    "a-few-random-bytes": (9, 0.5),
    "random-bytes-across-a-piece-boundary": (300, 1000 / 300_000),
    "random-bytes-at-the-first-byte": (512, 0.0),
    "random-bytes-at-the-last-byte": (512, 1.0),
}


@pytest.mark.parametrize("overwrite", [False, True], ids=["put-in", "written-over"])
@pytest.mark.parametrize("mark", [False, True], ids=["no-mark", "mark"])
@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize(("length", "share"), DAMAGE.values(), ids=DAMAGE.keys())
def test_only_the_damaged_bytes_are_replaced(
    tmp_path: Path, length: int, share: float, encoding: str, mark: bool, overwrite: bool
) -> None:
    """150,000 characters of Latin UTF-16 with random bytes put in or written over it: the text before and after
    reads whole, in its own alignment (one byte off after an odd number of bytes), no NUL anywhere."""
    text = _latin_of_80_character_lines(1_875)
    assert len(text) == 150_000 and text.count("kantor") == 1_875
    wide = text.encode(encoding)
    at = min(int(len(wide) * share) // 2 * 2, len(wide) - (length if overwrite else 0))
    noise = random.Random(length).randbytes(length)
    rest = at + length if overwrite else at
    data = (MARKS[encoding] if mark else b"") + wide[:at] + noise + wide[rest:]
    source = _written(tmp_path, data)

    read = "".join(_lines(source))

    assert "\0" not in read
    # Written over an odd number of bytes, the text resumes at the next whole unit.
    before, after = wide[:at].decode(encoding), wide[rest + rest % 2 :].decode(encoding)
    # A random unit at either edge may happen to read as a character of the text.
    assert read.startswith(before[:-2]) and read.endswith(after[2:])
    assert len(read) <= len(text) + 8
    assert read.count("kantor") >= 1_875 - (1 + length // 160 if overwrite else 1)


# Japanese prose in Shift-JIS with CR line ends, with the dashes, leaders, middle dots, iteration marks and notes of
# literary texts; the same opening as a project's text file has it, after an ASCII header of 12 KB.
JAPANESE = (
    "羅生門\r芥川龍之介\r\r"
    "ある日の夕方、一人の男が、古い門の下で雨のやむのを待っていた。\r"
    "広い門の下には、この男のほかに誰もいない。ただ、所々の柱に、蟋蟀が一匹とまっている。\r"
    "――それから、何分かの後である。男は、大きな嚔をして、ゆっくりと立ち上がった。\r"
    "町はさびれ、人々は家の戸を閉ざしていた……。夕冷えのする都は、もう火桶が欲しいほどの寒さである。\r"
    "※［＃「てへん＋丑」、第4水準2-12-93］ドア・ノブに手をかけた。\r"
)
ASCII_HEADER = "".join(f"The project text, line {n}: this header is plain ASCII, as such files begin.\r" for n in range(160))
JAPANESE_SHAPES = {
    "after-a-12-kb-ascii-header": ASCII_HEADER[:12_000] + JAPANESE * 20,
    "without-the-header": JAPANESE * 14,
    "title-then-a-20-kb-header": "羅生門\r" + ASCII_HEADER + ASCII_HEADER[:7_000] + JAPANESE * 14,
    "ending-at-the-last-byte": ASCII_HEADER[:12_000] + (JAPANESE * 14).rstrip("\r"),
    "one-short-line": "羅生門　芥川龍之介",
}


@pytest.mark.parametrize("text", JAPANESE_SHAPES.values(), ids=JAPANESE_SHAPES.keys())
def test_shift_jis_prose_is_told_by_its_bytes_beyond_ascii(tmp_path: Path, text: str) -> None:
    data = text.encode("cp932")
    assert decode_text(data) == text
    page = _written(tmp_path, b"<html><body><pre>" + data + b"</pre></body></html>", "page.html")
    assert "羅生門" in "".join(element["text"] for element in HTMLFlatLoader().load(str(page)))
    source = _written(tmp_path, data)
    if data[: TXTLoader._TEXT_SAMPLE_SIZE].isascii():
        assert _lines(source) == _as_loaded(text)
    else:
        # The text loader takes files whose beginning reads as UTF-8 only.
        with pytest.raises(ValueError, match="^File is not a text file"):
            _lines(source)


@pytest.mark.parametrize("repeat", [1, 10, 1_000])
def test_common_japanese_words_in_cp932_read_as_themselves(tmp_path: Path, repeat: int) -> None:
    text = "東京都の人口は約千四百万人です。" * repeat
    assert decode_text(text.encode("cp932")) == text
    [table] = PandasLoader().load(str(_written(tmp_path, f"文\n{text}\n".encode("cp932"), "tokyo.csv")))
    assert table["metadata"]["raw_table"] == [["文"], [text]]


ISO_2022 = {
    "korean": ("iso2022_kr", "북조선 사람들은\n대한민국은 민주공화국이다.\n"),
    "japanese": ("iso2022_jp", "日本語の文章です。\nカタカナとひらがな。\n"),
    "japanese-ending-in-its-escape": ("iso2022_jp", "最後の行は改行なしで終わる"),
    "japanese-with-jis-x-0212": ("iso2022_jp_2", "丂の字と日本語\n"),
}


@pytest.mark.parametrize(("codec", "text"), ISO_2022.values(), ids=ISO_2022.keys())
def test_iso_2022_text_is_decoded_with_its_codec(tmp_path: Path, codec: str, text: str) -> None:
    data = text.encode(codec)
    assert data.isascii()
    assert _lines(_written(tmp_path, data)) == _as_loaded(text)
    page = _written(tmp_path, b"<html><body><p>" + text.encode(codec) + b"</p></body></html>", "page.html")
    assert "".join(element["text"] for element in HTMLFlatLoader().load(str(page))) == text.strip().replace("\n", " ")


@pytest.mark.parametrize(
    "data",
    [b"\x1b[31mred\x1b[0m and plain\n", b"\x1b(B\x1b[mplain, as a terminal resets\n", b"ESC alone: \x1b here\n"],
    ids=["terminal-colours", "return-to-ascii", "lone-escape"],
)
def test_escapes_that_designate_no_character_set_stay_ascii(data: bytes) -> None:
    assert decode_text(data) == data.decode("ascii")


def test_a_file_mostly_of_another_encoding_is_not_read_as_utf_16() -> None:
    """10 MB of UTF-8 with 4 KiB of UTF-16 at its start, middle and end: the file is UTF-8 all the same."""
    size = 10_000_000
    data = bytearray("Pasal 1 ayat (2) huruf a, caf\u00e9.\n".encode() * (size // 33 + 1))[:size]
    wide = _latin(4096, "utf-16-le")
    for at in (0, size // 8 * 4, (size - 4096) // 4 * 4):
        data[at : at + 4096] = wide

    assert unicode_encoding(bytes(data)) == (None, 0)
    assert "Pasal 1 ayat (2) huruf a, caf\u00e9." in decode_text(bytes(data))


def test_a_damaged_stretch_is_warned_of_with_its_share(tmp_path: Path, caplog: pytest.LogCaptureFixture) -> None:
    wide = _latin(300_000, "utf-16-le")
    source = _written(tmp_path, wide[:150_000] + random.Random(3).randbytes(3000) + wide[150_000:])
    caplog.set_level(logging.WARNING)
    _lines(source)
    [warning] = [record.getMessage() for record in caplog.records]
    assert warning.startswith(f"{str(source)!r} is read as utf-16-le, though 1.0% of its bytes")


# An ASCII run with one unit alone on the far side of a piece boundary: that unit is read with the run only when the
# pieces read finely take in a margin of their neighbours.
EDGE_UNITS = {
    "first-unit-before-the-boundary": lambda run: 1024 - 2,
    "last-unit-after-the-boundary": lambda run: 1024 + 2 - len(run),
}


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("run", [b"Lampiran 1", b"0123456789ab"], ids=["words", "digits"])
@pytest.mark.parametrize("place", EDGE_UNITS.values(), ids=EDGE_UNITS.keys())
def test_a_run_with_one_unit_across_a_piece_boundary_is_read_whole(tmp_path: Path, place, run: bytes, encoding: str) -> None:
    latin = _latin(8192, encoding)
    at = 4 * 1024 + place(run)
    source = _written(tmp_path, latin[:at] + run + latin[at:])

    assert _lines(source) == _as_loaded(latin[:at].decode(encoding) + run.decode() + latin[at:].decode(encoding))


# Japanese first, so that its script is the text's own, then words and blanks only: read one byte off, such text gives
# ideographs of that script, so the piece where the alignment changes holds no foreign characters to be read finely
# for.
BILINGUAL = "日本語の文章はひらがなとカタカナ\n" * 40 + "peraturan daerah mulai berlaku pada tanggal diundangkan\n" * 60


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
@pytest.mark.parametrize("offset", [300, 600, 850])
def test_the_piece_where_the_alignment_changes_is_read_finely(tmp_path: Path, offset: int, encoding: str) -> None:
    """A stray byte well inside a piece, the pieces after it one byte off: the text from the byte to the piece's end
    reads in the alignment after it (only the word that holds the byte may be misread)."""
    wide = BILINGUAL.encode(encoding)
    at = 4 * 1024 + offset
    source = _written(tmp_path, wide[:at] + b"x" + wide[at:])
    before, after = wide[:at].decode(encoding), wide[at:].decode(encoding)

    read = "".join(_lines(source))

    assert read.startswith(before[:-16]) and read.endswith(after)
    assert len(read) - len(before[:-16]) - len(after) <= 17


# Two ideographs a line, too few to be the text's own: every piece holds foreign units and is read finely, 64 KiB at
# a time.
RARE_PAIRS = (
    "Pasal 1 ayat (2) huruf a, kantor wilayah menetapkan peraturan daerah tentang pajak, 是不 retribusi dan "
    "perizinan usaha kecil menengah.\n"
)


@pytest.mark.parametrize("encoding", ["utf-16-le", "utf-16-be"])
def test_a_long_stretch_one_byte_off_is_read_finely_without_a_cut_character(tmp_path: Path, encoding: str) -> None:
    """After 8-bit text of odd length the rest is one byte off: no window of the fine reading ends inside a unit."""
    wide = (RARE_PAIRS * 2_000).encode(encoding)
    run = b"Lampiran 1\n"
    source = _written(tmp_path, wide[:5000] + run + wide[5000:])

    assert _lines(source) == _as_loaded(wide[:5000].decode(encoding) + run.decode() + wide[5000:].decode(encoding))
