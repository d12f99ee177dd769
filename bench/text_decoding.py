"""The cost of deciding how a text file is encoded, on the shapes that make the decision work hardest: UTF-16
without a mark (every sample decoded and checked, then every piece of the file), 8-bit records cut by NUL bytes (the
wide reading weighed and refused), Cyrillic UTF-16 with few zero bytes (the high bytes counted), UTF-8 with UTF-16
written where the samples fall (the wide reading refused in the pieces between them), UTF-16 of characters beyond
the basic plane (surrogate pairs decoded), a page whose declared charset is tried first, and a delimited file with a
separator of several characters that widens the table; UTF-16 with damaged stretches and with short UTF-8 runs (each
damaged piece told apart and read as UTF-8, the UTF-16 after a run of odd length in its own alignment), Chinese
UTF-16 with few zero bytes, and a Shift-JIS table whose code page is told by its frequent characters; each stretch
read in its own way: UTF-8 words of 8 bytes inside UTF-16, an ASCII header over the first sample, damage in a marked
file, Chinese UTF-16 with zeros in both places of a unit (both byte orders tried), Shift-JIS prose after an ASCII
header (the code pages ranked on the lines beyond ASCII), ISO-2022-JP text, UTF-16 whose every piece holds two
foreign characters in a row (the whole file read finely, the costliest reading), and UTF-16 with a phrase of another
script every 4 KiB (each run of foreign characters kept as text); unmarked UTF-16 in each byte order of eight
scripts, of Tifinagh quotations and of symbol rows (both orders read over the whole text, every piece of the symbols
and of Tifinagh read finely), with the cost of reading both orders set against reading one, and of the whole
decoding against Python's codec on the same bytes.

Targets: each takes under 15 times as long on 10 times the input; where the samples refuse a wide reading, the
decision takes as long on 50 MB as on 1 MB, within a factor of 3, and so it does where pieces spread over the file
are mostly damaged (a wide reading is confirmed on the whole file, which the growth figures bound).
"""

from __future__ import annotations

import logging
import random
import sys
from collections.abc import Callable

from _figures import best_of, report
from _figures import growth as shared_growth

from kavo_ferrant.loader.csv import pandas_loader
from kavo_ferrant.utils import text_decoding
from kavo_ferrant.utils.text_decoding import decode_text, unicode_encoding

DECISION_TARGET = 3
MB = 1_000_000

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
# Reading both byte orders (two piece checks, and the breaks of both) costs at most this many times reading the one
# the zero bytes show.
BOTH_ORDERS_TARGET = 5

# The shapes whose samples show a wide encoding that the file is then read in.
WIDE = {
    "UTF-16 without a mark", "Cyrillic UTF-16 without a mark", "UTF-16 beyond the basic plane",
    "UTF-16 with damaged stretches", "UTF-16 with short UTF-8 runs", "Chinese UTF-16 with few blanks",
    "UTF-16 with UTF-8 words", "UTF-16 with an ASCII header over its first sample",
    "Chinese UTF-16LE with zeros in both places", "UTF-16 read finely in every piece",
    "UTF-16 with a foreign phrase every 4 KiB", *UNMARKED,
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


def decision(name: str, shape: Callable[[int], bytes]) -> bool:
    small, large = shape(MB), shape(50 * MB)
    small_time = best_of(lambda: unicode_encoding(small), 5)
    large_time = best_of(lambda: unicode_encoding(large), 5)
    ratio = large_time / small_time
    print(f"== decision on {name}: 1 MB {small_time * 1e3:.2f} ms, 50 MB {large_time * 1e3:.2f} ms, "
          f"{ratio:.1f} x (target <= {DECISION_TARGET})")
    return report("text_decoding", f"decision on 50 MB against 1 MB, {name}", ratio, "<=", DECISION_TARGET)


def both_orders(name: str, shape: Callable[[int], bytes], size: int) -> bool:
    """Reading a file in both byte orders and weighing their breaks, against reading it in the one order the zero
    bytes show (the decision before both were read), and the whole decoding against Python's codec."""
    data = shape(size)
    order = text_decoding._wide_encoding(text_decoding._samples(data, size))
    one = best_of(lambda: text_decoding._reading_in(data, size, order), 3)
    both = best_of(lambda: text_decoding._whole_wide_reading(data, size), 3)
    whole = best_of(lambda: decode_text(data), 3)
    codec = best_of(lambda: data.decode(order, errors="replace"), 3)
    print(f"== both orders, {name} ({size // MB} MB): one order {one * 1e3:.1f} ms, both {both * 1e3:.1f} ms "
          f"({both / one:.2f} x, target <= {BOTH_ORDERS_TARGET}); decode_text {whole * 1e3:.1f} ms, "
          f"the codec {codec * 1e3:.1f} ms ({whole / codec:.0f} x)")
    return report("text_decoding", f"both byte orders against one, {name}", both / one, "<=", BOTH_ORDERS_TARGET)


def padded_table(size: int) -> Callable[[], object]:
    text = "a::b\n" + "1::2::3\n" * (size // 8)
    return lambda: pandas_loader._padded("short-header.csv", text, "::", 10 * size)


def main() -> int:
    # The damaged shapes are warned of on every round.
    logging.getLogger(text_decoding.__name__).setLevel(logging.ERROR)
    met = True
    for name, shape in SHAPES.items():
        met &= growth(f"decode_text, {name} (1 MB)", decoding(shape), MB)
        if name in WIDE:
            met &= growth(f"unicode_encoding confirmed on the whole file, {name} (1 MB)", confirming(shape), MB)
        else:
            met &= decision(name, shape)
    page = lambda size: b'<meta charset="utf-8"><p>' + SHAPES["NUL-terminated records"](size)  # noqa: E731
    met &= growth("decode_text, declared page of NUL-terminated records (2 MB)", decoding(page, "utf-8"), 2 * MB)
    met &= growth("padding a '::' table one header field short (1 MB)", padded_table, MB)
    for name, shape in UNMARKED.items():
        met &= both_orders(name, shape, 10 * MB)
    return 0 if met else 1


if __name__ == "__main__":
    sys.exit(main())
