"""Runs of the assigned letters and symbols of every part of Unicode, from 1 to 200 characters without a blank, read
as themselves in unmarked and marked UTF-16 of either order: inside a sentence, on a line of their own and alone.

The parts are the rows of 128 code points, in which Unicode lays out its blocks, from Python's character data, which
is Unicode 14.0 as the engine's (it counts what came later as unassigned); a row of fewer than four letters and
symbols is left out, since a run of one character repeated reads alike in both byte orders."""

from __future__ import annotations

import codecs
import sys
import unicodedata

import pytest
from decoded_files import warnings_of

from kavo_ferrant.utils.text_decoding import decode_text

LENGTHS = (1, 2, 7, 30, 200)
SENTENCE = "The council agreed the budget. "
MARKS = {"utf-16-le": codecs.BOM_UTF16_LE, "utf-16-be": codecs.BOM_UTF16_BE}
# Alone, a run reads as itself from this many bytes: shorter, any bytes read as some 8-bit text as well.
ALONE_FROM = 32


def _parts() -> dict[str, str]:
    """Up to 200 letters and symbols spread over each row of 128 code points that holds four at least."""
    rows: dict[int, list[str]] = {}
    for code in range(sys.maxunicode + 1):
        character = chr(code)
        # The replacement character stands for what did not decode: it is no text of its own.
        if unicodedata.category(character)[0] in "LS" and code != 0xFFFD:
            rows.setdefault(code >> 7, []).append(character)
    return {
        f"U+{row << 7:04X}": "".join(chars[:: max(1, len(chars) // 200)][:200])
        for row, chars in rows.items()
        if len(chars) >= 4
    }


PARTS = _parts()


def test_the_character_data_is_the_engines_version() -> None:
    assert unicodedata.unidata_version == "14.0.0"
    assert len(PARTS) > 1000


def _runs(characters: str) -> list[str]:
    return [(characters * (length // len(characters) + 1))[:length] for length in LENGTHS]


# Ideographs whose high byte is a separator of delimited text (';' and '|'): a long run of them in either order is a
# separator between one-byte fields of printable ASCII, which 8-bit delimited text holds as well.
BETWEEN_SEPARATORS = {"U+3B00", "U+7C00"}
BETWEEN_SEPARATORS_REASON = "read as 8-bit fields of one byte between separators"


def _decodes(text: str) -> list[tuple[str, bool, str]]:
    """The forms of the text (each byte order, without and with a mark) that do not read back as it."""
    wrong = []
    for encoding, mark in MARKS.items():
        for prefix in (b"", mark):
            read = decode_text(prefix + text.encode(encoding))
            if read != text or "\0" in read:
                wrong.append((encoding, bool(prefix), read[:40]))
    return wrong


def _marked_open(names: set[str], reason: str, parts: dict[str, str] = PARTS) -> list[object]:
    return [
        pytest.param(characters, id=name, marks=pytest.mark.xfail(reason=reason, strict=True)) if name in names
        else pytest.param(characters, id=name)
        for name, characters in parts.items()
    ]


@pytest.mark.parametrize("characters", _marked_open(BETWEEN_SEPARATORS, BETWEEN_SEPARATORS_REASON))
def test_runs_of_every_row_read_as_themselves_in_a_sentence_and_on_a_line(
    characters: str, caplog: pytest.LogCaptureFixture
) -> None:
    for run in _runs(characters):
        for text in (SENTENCE * 3 + run + SENTENCE * 3, SENTENCE * 3 + "\n" + run + "\n" + SENTENCE * 3):
            assert _decodes(text) == [], len(run)
    assert warnings_of(caplog) == []


def _code_page_bytes(run: str) -> bool:
    """Whether a byte order writes the run in bytes beyond ASCII only, as a code page writes its text: alone, the
    model reads such bytes as 8-bit text, which decoding then tells the code page of."""
    return any(sum(byte < 0x80 for byte in run.encode(encoding)) * 4 < len(run) for encoding in MARKS)


# Alone, runs beyond the basic plane (surrogate pairs, whose bytes are mostly beyond ASCII) read as 8-bit text: left
# open, as the rows of the basic plane whose bytes a code page writes as well.
BASIC_PLANE = {name: characters for name, characters in PARTS.items() if ord(characters[0]) < 0x10000}


@pytest.mark.parametrize("characters", _marked_open(BETWEEN_SEPARATORS, BETWEEN_SEPARATORS_REASON, BASIC_PLANE))
def test_runs_of_every_row_read_as_themselves_alone(characters: str, caplog: pytest.LogCaptureFixture) -> None:
    for run in _runs(characters):
        if len(run.encode("utf-16-le")) < ALONE_FROM:
            continue
        if not _code_page_bytes(run):
            assert _decodes(run) == [], len(run)
    assert warnings_of(caplog) == []
