"""The cost of deciding how a text file is encoded, on the shapes that make the decision work hardest: UTF-16
without a mark (the whole file read once in each byte order by the engine's cheapest-reading pass), 8-bit records cut
by NUL bytes, Cyrillic UTF-16 with few zero bytes, UTF-8 with UTF-16 written in places, UTF-16 of characters beyond
the basic plane, a page whose declared charset is tried first, a delimited file with a separator of several
characters that widens the table; UTF-16 with damaged stretches, with short UTF-8 runs and words, Chinese UTF-16
with few zero bytes, a Shift-JIS table and prose told by their frequent characters, ISO-2022-JP text, UTF-16 with a
phrase of another script every 4 KiB, and unmarked UTF-16 of eight scripts, Tifinagh quotations and symbol rows;
then `decode_text` on unmarked UTF-16 of 1 MB and 10 MB in each byte order against Python's codec on the same bytes
in the same run, and the text loader's peak memory on a file of 300 MB.

Targets: each takes under 15 times as long on 10 times the input; `decode_text` on 10 MB of unmarked UTF-16 within 20
times the codec; the text loader's peak at most 3 times the file's size.
"""

from __future__ import annotations

import logging
import os
import random
import subprocess
import sys
import tempfile
from collections.abc import Callable

from _figures import best_of, report
from _figures import growth as shared_growth

from kavo_ferrant.loader.csv import pandas_loader
from kavo_ferrant.utils import text_decoding
from kavo_ferrant.utils.text_decoding import decode_text, unicode_encoding

CODEC_TARGET = 20
PEAK_TARGET = 3
MB = 1_000_000
PEAK_FILE_BYTES = 300 * MB

SAMPLE_BYTES = 4_096


def wide_where_sampled(size: int) -> bytes:
    """UTF-8 lines with 4 KiB of UTF-16 in the three places the samples are taken from."""
    wide = ("Bab 1 ketentuan umum\n".encode("utf-16-le") * (SAMPLE_BYTES // 42 + 1))[: SAMPLE_BYTES - 2] + "\n".encode("utf-16-le")
    data = bytearray("Pasal 1 ayat (2) huruf a, café.\n".encode() * (size // 33 + 1))[:size]
    for place in (0, size // 8 * 4, (size - SAMPLE_BYTES) // 4 * 4):
        data[place : place + SAMPLE_BYTES] = wide
    return bytes(data)


def damaged_every(size: int) -> bytes:
    """UTF-16 with 512 random bytes every 64 KiB: each damaged piece told apart and read as UTF-8."""
    data = bytearray("Pasal 1 ayat (2) huruf a, café.\n".encode("utf-16-le") * (size // 64 + 1))[:size]
    noise = random.Random(7).randbytes(512)
    for place in range(40_000, size - 512, 1 << 16):
        data[place : place + 512] = noise
    return bytes(data)


def utf_8_runs(size: int) -> bytes:
    """UTF-16 with a short UTF-8 line every 32 KiB, of odd length one time in two: the UTF-16 after it one byte off."""
    block = "Pasal 1 ayat (2) huruf a, café.\n".encode("utf-16-le") * 512
    runs = [b"Lampiran nomor 1 halaman 2\n", b"Lampiran nomor 1 halaman 23\n"]
    return b"".join(block + runs[index % 2] for index in range(size // len(block) + 1))[:size // 2 * 2]


def utf_8_words(size: int) -> bytes:
    """UTF-16 with an 8-byte UTF-8 word every 64 KiB: too short for the piece check, found by its foreign units."""
    block = ("Pasal 1 ayat (2) huruf a, café.\n".encode("utf-16-le") * 2048)[: 1 << 16]
    return b"".join(block + "kaf\u00e9\r\n ".encode() for _ in range(size // len(block) + 1))[: size // 2 * 2]


def header_over_first_sample(size: int) -> bytes:
    """UTF-16 whose first 3,600 bytes are an ASCII header: the samples propose UTF-16, the pieces decide."""
    header = b"".join(b"Header line %04d of plain ASCII text.\n" % n for n in range(100))[:3600]
    return header + SHAPES["UTF-16 without a mark"](size)[3600:]


def marked_and_damaged(size: int) -> bytes:
    return b"\xff\xfe" + damaged_every(size)


def foreign_phrases(size: int) -> bytes:
    """Indonesian UTF-16 with a phrase of another script every 4 KiB, Greek, Russian, Chinese and emoji in turn: every
    piece that holds one is read finely, its run of foreign characters kept as text."""
    block = "".join(f"Peraturan daerah ini mulai berlaku pada tanggal diundangkan, nomor {n}.\n" for n in range(28))
    phrases = ("Ελληνικά γράμματα", "Русская литература", "中华人民共和国宪法规定公民享有权利", "🇮🇩👍🏽😀🎉🚀🔥")
    blocks = [f"{block}Kutipan: {phrase}\n".encode("utf-16-le") for phrase in phrases]
    return b"".join(blocks[index % len(blocks)] for index in range(size // len(blocks[0]) + 2))[: size // 2 * 2]


def shift_jis_after_a_header(size: int) -> bytes:
    header = b"The project text, plain ASCII, as such files begin.\r" * 240
    return header + JAPANESE_PROSE.encode("cp932") * ((size - len(header)) // 87)


CJK_ARTICLES = "".join(f"第{n}条 本法所称的公民，是指具有中华人民共和国国籍的人。\n" for n in "一二三四五六七八九十")
JAPANESE_TABLE = "名前,部署,備考\n田中,営業部,製品Ａの担当\n鈴木,開発部,お得な価格です\n"
JAPANESE_PROSE = "――それから、何分かの後である。男は、所々の柱を見上げた……。ドア・ノブに手をかけた。\r"
RARE_PAIRS = (
    "Pasal 1 ayat (2) huruf a, kantor wilayah menetapkan peraturan daerah tentang pajak, 是不 retribusi dan "
    "perizinan usaha kecil menengah.\n"
)
CHINESE_WITH_BLANKS = "\u7b2c\u4e00\u6761 \u4eba\u4eba\u6709\u5de5\u4f5c\u6743\u5229\u3002\n"
EIGHT_SCRIPTS = (
    "Ελληνικά γράμματα\nРусская литература\nالمملكة العربية\nעברית מודרנית\nहिन्दी भाषा\nภาษาไทย\n"
    "中华人民共和国\n한국어 문장\n"
)
TIFINAGH = "Peraturan daerah ini mulai berlaku, nomor 1.\nKutipan: ⴰⵎⴰⵣⵉⵖ ⵉⵜⵜⵓⵙⵏⴰⵎ ⵙ ⵜⵎⵓⵔⵜ ⵏⵏⵙ\n"
SYMBOL_ROWS = "Sudut ∠∧∨∩ dan ∪⊂⊃ garis ─│┌┐└┘├┤\n"


def unmarked(text: str, encoding: str) -> Callable[[int], bytes]:
    def shape(size: int) -> bytes:
        data = text.encode(encoding)
        return (data * (size // len(data) + 1))[: size // 2 * 2]

    return shape


UNMARKED = {
    f"{name} in UTF-16{order.upper()} without a mark": unmarked(text, f"utf-16-{order}")
    for name, text in (("eight scripts", EIGHT_SCRIPTS), ("Tifinagh quotations", TIFINAGH), ("symbol rows", SYMBOL_ROWS))
    for order in ("le", "be")
}
SHAPES: dict[str, Callable[[int], bytes]] = {
    "UTF-16 without a mark": lambda size: "Pasal 1 ayat (2) huruf a.\n".encode("utf-16-le") * (size // 52),
    "NUL-terminated records": lambda size: b"./ab%03d\0" * (size // 8),
    "Cyrillic UTF-16 without a mark": lambda size: "Статья 1, пункт 2.\n".encode("utf-16-le") * (size // 38),
    "8-bit text with NUL cells": lambda size: b"ann,\0,12,\0\n" * (size // 11),
    "UTF-8 with UTF-16 where sampled": wide_where_sampled,
    # Surrogate pairs, decoded into characters beyond the basic plane.
    "UTF-16 beyond the basic plane": lambda size: "Pasal 1 \U00020000\U00020001\U00020002 ayat\n".encode("utf-16-le") * (size // 40),
    "UTF-16 with damaged stretches": damaged_every,
    "UTF-16 with short UTF-8 runs": utf_8_runs,
    "Chinese UTF-16 with few blanks": lambda size: CJK_ARTICLES.encode("utf-16-le") * (size // 580),
    # The code pages ranked on a sample; the file is then decoded whole.
    "Shift-JIS table": lambda size: JAPANESE_TABLE.encode("cp932") * (size // 67),
    "UTF-16 with UTF-8 words": utf_8_words,
    "UTF-16 with an ASCII header over its first sample": header_over_first_sample,
    "marked UTF-16 with damaged stretches": marked_and_damaged,
    "Chinese UTF-16LE with zeros in both places": lambda size: CHINESE_WITH_BLANKS.encode("utf-16-le") * (size // 26),
    "Shift-JIS prose after an ASCII header": shift_jis_after_a_header,
    # Two ideographs a line, too few to be the text's own: every piece holds a foreign pair and is read finely.
    "UTF-16 read finely in every piece": lambda size: RARE_PAIRS.encode("utf-16-le") * (size // 266),
    "ISO-2022-JP text": lambda size: "日本語の文章です。カタカナとひらがな。\n".encode("iso2022_jp") * (size // 45),
    "UTF-16 with a foreign phrase every 4 KiB": foreign_phrases,
    **UNMARKED,
}


def growth(name: str, make: Callable[[int], Callable[[], object]], size: int) -> bool:
    return shared_growth("text_decoding", name, make, size, rounds=3)


def decoding(shape: Callable[[int], bytes], declared: str | None = None) -> Callable[[int], Callable[[], object]]:
    def make(size: int) -> Callable[[], object]:
        data = shape(size)
        return lambda: decode_text(data, declared)

    return make


def confirming(shape: Callable[[int], bytes]) -> Callable[[int], Callable[[], object]]:
    def make(size: int) -> Callable[[], object]:
        data = shape(size)
        return lambda: unicode_encoding(data)

    return make


def against_the_codec(name: str, shape: Callable[[int], bytes], encoding: str) -> bool:
    """`decode_text` on 1 MB and 10 MB of unmarked UTF-16, each against Python's codec on the same bytes."""
    met = True
    for size in (MB, 10 * MB):
        data = shape(size)
        whole = best_of(lambda: decode_text(data), 3)
        codec = best_of(lambda: data.decode(encoding, errors="replace"), 3)
        print(f"== decode_text against the codec, {name} ({size // MB} MB): {whole * 1e3:.1f} ms, the codec "
              f"{codec * 1e3:.1f} ms ({whole / codec:.1f} x, target <= {CODEC_TARGET})")
        if size == 10 * MB:
            met &= report("text_decoding", f"decode_text against the codec on 10 MB, {name}", whole / codec, "<=",
                          CODEC_TARGET)
    return met


PEAK_CHILD = """
import resource, sys
from kavo_ferrant.loader.txt import TXTLoader
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
elements = TXTLoader().load(sys.argv[1])
print(before * 1024, resource.getrusage(resource.RUSAGE_SELF).ru_maxrss * 1024, len(elements))
"""


def text_loader_peak() -> bool:
    """The text loader's peak resident memory, beyond what the interpreter held before, on a UTF-16 file of 300 MB
    of 600 000 lines (under the loader's bound of lines), made under the temporary folder and deleted after."""
    line = ("Pasal {0} ayat (2) huruf a, kantor wilayah menetapkan peraturan daerah tentang pajak. " * 3)[:250] + "\n"
    with tempfile.NamedTemporaryFile(suffix=".txt", delete=False) as file:
        path = file.name
        number = 0
        while file.tell() < PEAK_FILE_BYTES:
            file.write("".join(line.format(number + n) for n in range(1000)).encode("utf-16-le"))
            number += 1000
    try:
        size = os.path.getsize(path)
        out = subprocess.run([sys.executable, "-c", PEAK_CHILD, path], capture_output=True, text=True, check=True)
        before, peak, elements = map(int, out.stdout.split())
    finally:
        os.unlink(path)
    ratio = (peak - before) / size
    print(f"== TXTLoader peak on {size / MB:.0f} MB of UTF-16 ({elements} lines): {(peak - before) / MB:.0f} MB "
          f"beyond the interpreter's {before / MB:.0f} MB, {ratio:.2f} x the file (target <= {PEAK_TARGET})")
    return report("text_decoding", "TXTLoader peak memory against the file's size, 300 MB", ratio, "<=", PEAK_TARGET)


def padded_table(size: int) -> Callable[[], object]:
    text = "a::b\n" + "1::2::3\n" * (size // 8)
    return lambda: pandas_loader._padded("short-header.csv", text, "::", 10 * size)


def main() -> int:
    # The damaged shapes are warned of on every round.
    logging.getLogger(text_decoding.__name__).setLevel(logging.ERROR)
    met = True
    for name, shape in SHAPES.items():
        met &= growth(f"decode_text, {name} (1 MB)", decoding(shape), MB)
        met &= growth(f"unicode_encoding on the whole file, {name} (1 MB)", confirming(shape), MB)
    page = lambda size: b'<meta charset="utf-8"><p>' + SHAPES["NUL-terminated records"](size)  # noqa: E731
    met &= growth("decode_text, declared page of NUL-terminated records (2 MB)", decoding(page, "utf-8"), 2 * MB)
    met &= growth("padding a '::' table one header field short (1 MB)", padded_table, MB)
    for order in ("le", "be"):
        latin = unmarked("Pasal 1 ayat (2) huruf a, kantor café “nomor” — 12.\n", f"utf-16-{order}")
        met &= against_the_codec(f"Latin UTF-16{order.upper()} without a mark", latin, f"utf-16-{order}")
    met &= text_loader_peak()
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
