"""UTF-16 without a mark is read in the byte order and the width in which the whole text decodes to characters with
the fewer breaks: every script and symbol reads as itself, whatever its rarity, no NUL comes of a file that holds
none, and one stray byte costs its own place only."""

from __future__ import annotations

import codecs
import random
from pathlib import Path

import pytest
from decoded_files import warnings_of, written

from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.txt import TXTLoader
from kavo_ferrant.parser.html import HTMLNestedParser
from kavo_ferrant.utils.text_decoding import decode_text

SENTENCE = "Peraturan daerah ini mulai berlaku pada tanggal diundangkan, nomor {0}.\n"
# Every unit of Tifinagh (U+2D30-U+2D7F) is two printable ASCII bytes, in either order.
TIFINAGH = "ⴰⵎⴰⵣⵉⵖ ⵉⵜⵜⵓⵙⵏⴰⵎ ⵙ ⵜⵎⵓⵔⵜ ⵏⵏⵙ ⴷ ⵜⵓⵜⵍⴰⵢⵜ ⵏⵏⵙ"
EIGHT_SCRIPTS = (
    "Ελληνικά γράμματα\n", "Русская литература\n", "المملكة العربية\n", "עברית מודרנית\n",
    "हिन्दी भाषा\n", "ภาษาไทย\n", "中华人民共和国\n", "한국어 문장\n",
)
# Mathematical operators and box drawing whose units are two printable ASCII bytes: `∠∧∨∩` is `" "' "(")"` in
# little-endian order.
SYMBOLS = "Sudut ∠∧∨∩ dan ∪⊂⊃ garis ─│┌┐└┘├┤\n"
ORDERS = ["utf-16-le", "utf-16-be"]


def _sentences(start: int, count: int) -> str:
    return "".join(SENTENCE.format(number) for number in range(start, start + count))


def _eight_scripts(size: int) -> str:
    """The eight scripts, line after line, cut to `size` bytes of UTF-16 at a line end."""
    block = "".join(EIGHT_SCRIPTS)
    text = block * (size // (2 * len(block)) + 1)
    return text[: size // 2].rsplit("\n", 1)[0] + "\n"


SHAPES = {
    "tifinagh-once": _sentences(0, 40) + f"Kutipan: {TIFINAGH}\n" + _sentences(40, 40),
    "tifinagh-300-times": "".join(SENTENCE.format(n) + f"Kutipan: {TIFINAGH}\n" for n in range(300)),
    "eight-scripts-592-b": _eight_scripts(592),
    "eight-scripts-592-kb": _eight_scripts(592_000),
    "symbol-lines": _sentences(0, 20) + SYMBOLS * 30 + _sentences(20, 20),
    "symbol-lines-alone": SYMBOLS.split(" ", 1)[1] * 20,
}


def test_the_eight_scripts_are_as_long_as_measured() -> None:
    assert len(SHAPES["eight-scripts-592-b"].encode("utf-16-le")) in range(560, 593)
    assert len(SHAPES["eight-scripts-592-kb"].encode("utf-16-le")) in range(591_000, 592_001)


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize("text", SHAPES.values(), ids=SHAPES.keys())
def test_unmarked_utf_16_decodes_to_itself(text: str, encoding: str, caplog: pytest.LogCaptureFixture) -> None:
    assert decode_text(text.encode(encoding)) == text
    assert warnings_of(caplog) == []


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize("text", SHAPES.values(), ids=SHAPES.keys())
def test_the_text_loader_reads_every_line(tmp_path: Path, text: str, encoding: str) -> None:
    source = written(tmp_path, "text.txt", text.encode(encoding))

    assert [element["text"] for element in TXTLoader().load(source)] == text.splitlines(keepends=True)


def _page(text: str) -> str:
    paragraphs = "".join(f"<p>{line}</p>\n" for line in text.splitlines())
    return f"<html><body>\n{paragraphs}</body></html>\n"


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize("text", SHAPES.values(), ids=SHAPES.keys())
def test_the_html_loaders_read_every_paragraph(tmp_path: Path, text: str, encoding: str) -> None:
    source = written(tmp_path, "page.html", _page(text).encode(encoding))

    flat = [element["text"] for element in HTMLFlatLoader().load(source)]
    nested = [element["text"] for element in HTMLNestedParser().parse(HTMLNestedLoader().load(source))]

    lines = text.splitlines()
    for texts in (flat, nested):
        assert texts == lines
        assert not any("\0" in text for text in texts)


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize("text", SHAPES.values(), ids=SHAPES.keys())
def test_a_unicode_text_export_reads_every_cell(tmp_path: Path, text: str, encoding: str) -> None:
    """A spreadsheet's "Unicode text" export, tab-delimited, here without its mark."""
    rows = [["nomor", "catatan"]] + [[str(number), line] for number, line in enumerate(text.splitlines())]
    table_text = "\r\n".join("\t".join(row) for row in rows) + "\r\n"
    source = written(tmp_path, "export.csv", table_text.encode(encoding))

    [table] = PandasLoader().load(source, sep="\t")

    assert table["metadata"]["raw_table"] == rows


LATIN = _sentences(0, 500)
STRAY_PLACES = {"in-the-second-piece": 1601, "at-a-piece-boundary": 4096, "in-the-middle": 20_001, "late": 60_000}
STRAY_BYTES = {"ascii": b"A", "invalid-in-utf-8": b"\xff", "zero": b"\x00", "latin-1": b"\xe9"}


def _with_stray(encoding: str, place: int, stray: bytes) -> bytes:
    data = LATIN.encode(encoding)
    return data[:place] + stray + data[place:]


def _reads_on_in_step(read: str, place: int) -> None:
    """The text before the stray byte's unit and after the unit that follows it reads whole, with at most one
    character between them: the stray byte's own, or one replacement."""
    before, after = LATIN[: place // 2 - 1], LATIN[place // 2 + 1 :]
    assert read.startswith(before) and read.endswith(after)
    assert len(read) - len(LATIN) <= 1


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize("stray", STRAY_BYTES.values(), ids=STRAY_BYTES.keys())
@pytest.mark.parametrize("place", STRAY_PLACES.values(), ids=STRAY_PLACES.keys())
def test_one_stray_byte_costs_one_character(place: int, stray: bytes, encoding: str) -> None:
    read = decode_text(_with_stray(encoding, place, stray))

    assert "\0" not in read
    _reads_on_in_step(read, place)


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize("place", STRAY_PLACES.values(), ids=STRAY_PLACES.keys())
def test_the_loaders_read_on_in_step_after_a_stray_byte(tmp_path: Path, place: int, encoding: str) -> None:
    data = _with_stray(encoding, place, b"\xff")
    text = "".join(element["text"] for element in TXTLoader().load(written(tmp_path, "text.txt", data)))
    _reads_on_in_step(text, place)

    lines = LATIN.splitlines()
    page = _page(LATIN).encode(encoding)
    at = page.index(SENTENCE.format(250).strip().encode(encoding)) + place % 2
    source = written(tmp_path, "page.html", page[:at] + b"\xff" + page[at:])
    for texts in (
        [element["text"] for element in HTMLFlatLoader().load(source)],
        [element["text"] for element in HTMLNestedParser().parse(HTMLNestedLoader().load(source))],
    ):
        assert len(texts) == len(lines)
        assert sum(read != line for read, line in zip(texts, lines, strict=True)) <= 1

    rows = [["nomor", "catatan"]] + [[str(number), line] for number, line in enumerate(lines)]
    table = ("\r\n".join("\t".join(row) for row in rows) + "\r\n").encode(encoding)
    at = table.index(SENTENCE.format(250).strip().encode(encoding)) + place % 2
    [read_table] = PandasLoader().load(written(tmp_path, "export.csv", table[:at] + b"\xff" + table[at:]), sep="\t")
    read_rows = read_table["metadata"]["raw_table"]
    assert len(read_rows) == len(rows)
    assert sum(read != row for read, row in zip(read_rows, rows, strict=True)) <= 1


# Phrases of every kind of script, symbol and emoji, drawn into random mixtures.
POOL = (
    "Peraturan daerah ini mulai berlaku", "Ελληνικά γράμματα", "Русская литература", "المملكة العربية السعودية",
    "עברית מודרנית", "हिन्दी भाषा", "ภาษาไทย", "中华人民共和国宪法", "日本語の文章はひらがなとカタカナ", "한국어 문장",
    TIFINAGH, "Հայերեն լեզու", "ქართული ენა", "አማርኛ ቋንቋ", "தமிழ் மொழி", "ᏣᎳᎩ ᎦᏬᏂᎯᏍᏗ", "ꦧꦱꦗꦮ", "ᠮᠣᠩᠭᠣᠯ",
    "∠∧∨∩∪⊂⊃", "─│┌┐└┘├┤", "←↑→↓↔", "😀😃🎉🚀", "🇮🇩👍🏽", "€£¥©®™", "1234567890",
)
MARKS = {"utf-16-le": codecs.BOM_UTF16_LE, "utf-16-be": codecs.BOM_UTF16_BE}


def _mixture(seed: int) -> str:
    draw = random.Random(seed)
    return "".join(draw.choice(POOL) + draw.choice((" ", "\n", ", ")) for _ in range(draw.randint(1, 40)))


@pytest.mark.parametrize("seed", range(0, 400, 50), ids=lambda seed: f"seeds-{seed}-{seed + 49}")
def test_random_mixtures_of_scripts_and_symbols_read_back(seed: int) -> None:
    for text in map(_mixture, range(seed, seed + 50)):
        for encoding in ORDERS:
            for mark in (b"", MARKS[encoding]):
                read = decode_text(mark + text.encode(encoding))
                assert "\0" not in read
                assert read == text, (encoding, bool(mark), text)


# The rules that decide between wide and 8-bit text inside a UTF-16 file, each alone: a run whose units read as
# characters costs only where it breaks the reading (a letter of another script than the one before it), so a
# quotation of any script and a row of symbols stay wide text; 8-bit text written into the file, read as units,
# breaks inside, or holds zero bytes where a letter follows it, and is read as 8-bit text; a unit that decodes to
# nothing is the one character replaced.
RUNS = {
    "a-quotation-of-one-script": ("utf-16", "Kutipan ⵜⴰⵎⴰⵣⵉⵖⵜ ⵜⵓⵜⵍⴰⵢⵜ "),
    "a-row-of-symbols-inside-a-word": ("utf-16", "a∠∧∨∩b"),
    "a-utf-8-word": ("utf-8", "kafé\r\n "),
    "ascii-whose-units-change-script": ("utf-8", "Lampiran 1"),
    "a-lone-half-of-a-surrogate-pair": ("replaced", "\udc00"),
}


@pytest.mark.parametrize("encoding", ORDERS)
@pytest.mark.parametrize(("written_as", "run"), RUNS.values(), ids=RUNS.keys())
def test_each_rule_of_the_stretch_reader(written_as: str, run: str, encoding: str) -> None:
    head, tail = _sentences(0, 30), _sentences(30, 30)
    middle = run.encode(encoding, "surrogatepass") if written_as != "utf-8" else run.encode()
    read = decode_text(head.encode(encoding) + middle + tail.encode(encoding))

    assert read == head + (run if written_as != "replaced" else "\ufffd") + tail
