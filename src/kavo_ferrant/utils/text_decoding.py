"""Decoding of text files whose encoding nobody states: a byte-order mark first, then a declared charset that reads
the whole file cleanly, then UTF-16 and UTF-32 told by samples from the file's start, middle and end and read as text
in all but a small share of the file (each stretch read in its own way), then ISO-2022 where 7-bit text holds its
escapes, then UTF-8 (a few invalid bytes replaced), then detection; a file that any plain reader opens never fails to
decode."""

from __future__ import annotations

import codecs
import functools
import re
import unicodedata
from collections import Counter
from collections.abc import Iterable
from typing import Any, BinaryIO

from charset_normalizer import from_bytes
from charset_normalizer.constant import FREQUENCIES

from kavo_core.logging import LoggerManager

from kavo_ferrant import _native

logger = LoggerManager().get_logger(__name__)

# UTF-32's marks first: its little-endian mark starts with UTF-16's.
_BYTE_ORDER_MARKS = (
    (codecs.BOM_UTF8, "utf-8"),
    (codecs.BOM_UTF32_LE, "utf-32-le"),
    (codecs.BOM_UTF32_BE, "utf-32-be"),
    (codecs.BOM_UTF16_LE, "utf-16-le"),
    (codecs.BOM_UTF16_BE, "utf-16-be"),
)
_LONGEST_MARK = 4
# Code pages that pages are written in, tried besides what the detector proposes.
_WEB_CODE_PAGES = (
    "cp1252", "cp1254", "cp1250", "cp1255", "cp1251", "koi8-r", "cp1253", "cp1256", "cp1257",
    "iso-8859-6", "iso-8859-7", "iso-8859-8", "cp949", "cp932", "euc-jp", "gb18030", "big5",
)
# The frequent characters that each East Asian standard sets apart from its rarer ones (punctuation, full-width forms
# and kana; JIS X 0208's first level of kanji, GB 2312's first level of hanzi, Big5's frequent characters, KS X 1001's
# Hangul), as the lead and trail bytes of their codes: a reading in the wrong code page gives the rarer ones.
_EUC_TRAILS = range(0xA1, 0xFF)
_SHIFT_JIS_TIERS = ((range(0x81, 0x84), range(0x40, 0xFD)), (range(0x88, 0x99), range(0x40, 0xFD)))
_GB_TIERS = ((range(0xA1, 0xA4), _EUC_TRAILS), (range(0xB0, 0xD8), _EUC_TRAILS))
_BIG5_TIERS = ((range(0xA1, 0xC7), (*range(0x40, 0x7F), *_EUC_TRAILS)),)
_KOREAN_TIERS = ((range(0xA1, 0xA4), _EUC_TRAILS), (range(0xB0, 0xC9), _EUC_TRAILS))
_FREQUENT_CODES: dict[str, tuple[tuple[Iterable[int], Iterable[int]], ...]] = {
    "cp932": _SHIFT_JIS_TIERS, "shift_jis": _SHIFT_JIS_TIERS,
    "euc_jp": ((range(0xA1, 0xA6), _EUC_TRAILS), (range(0xB0, 0xD0), _EUC_TRAILS)),
    "gb18030": _GB_TIERS, "gbk": _GB_TIERS, "gb2312": _GB_TIERS,
    "big5": _BIG5_TIERS, "cp950": _BIG5_TIERS, "big5hkscs": _BIG5_TIERS,
    "cp949": _KOREAN_TIERS, "euc_kr": _KOREAN_TIERS,
}
# UTF-8 text but for a few bytes (a character cut in half, a stray code-page byte) has this many valid characters
# beyond ASCII per invalid sequence at least; code-page text read as UTF-8 has far fewer (CJK about a third).
_VALID_PER_INVALID_UTF8 = 2
# The escapes that designate a set of two-byte characters in ISO-2022 text (Japanese ESC $ B and the like, Korean
# ESC $ ) C; terminals write ESC ( B, the return to ASCII, alone), and the codecs that read them, the Japanese from
# the narrowest to the widest.
_ISO_2022_DESIGNATION = re.compile(rb"\x1b\$(?:[@AB]|\([@ABDOPQ]|\)[ACG])")
_KOREAN_DESIGNATION = b"\x1b$)C"
_ISO_2022_KOREAN = ("iso2022_kr",)
_ISO_2022_JAPANESE = ("iso2022_jp", "iso2022_jp_2", "iso2022_jp_ext", "iso2022_jp_2004", "iso2022_jp_3")
# Enough text to rank code pages by; the page is then decoded whole.
_SAMPLE_BYTES = 16_384
# Fewer bytes beyond ASCII than this are too little evidence against the browser's fallback, windows-1252.
_LITTLE_EVIDENCE = 4
# UTF-16 and UTF-32 without a mark are told from this many bytes at the file's start, middle and end; a file up to
# three times as long is read whole.
_WIDE_SAMPLE_BYTES = 4_096
_SAMPLED_ABOVE = 3 * _WIDE_SAMPLE_BYTES
# The rest of an open file is read this many bytes at a time, whole pieces of the sample's size each.
_READ_BYTES = 256 * _WIDE_SAMPLE_BYTES
# A wide reading is checked in pieces of this size; it is the reading when the pieces that do not read as text in it
# hold at most this share of the file (a damaged stretch, a few stray bytes), and a file mostly in another encoding
# falls to the next candidate.
_WIDE_PIECE_BYTES = 1_024
_DAMAGED_SHARE = 0.25
# Pieces spread over a long file that tell a file mostly in another encoding before the whole file is read.
_SPREAD_PIECES = 64
_UTF_16_ORDERS = ("utf-16-le", "utf-16-be")
# Readings in the two byte orders that break within this many times of each other, and this share of the file's
# bytes, are tied: a stray byte or a damaged stretch breaks either a few times.
_TIED_BREAKS = 4
_TIED_BREAKS_SHARE = 0.001
# Text breaks in at most this share (its inverse) of its units: bytes with no zero bytes where wide text has them
# are read as UTF-16 only then.
_WIDE_BREAKS_INVERSE = 8
# How a piece reads, and how a stretch is read, as the engine tells them.
_TEXT, _ONE_BYTE_OFF, _DAMAGED = 0, 1, 2
_WIDE, _EIGHT_BIT = 0, 1
# Text in these encodings has a zero byte in this share of its code units at least (ASCII letters, digits, blanks
# and punctuation), and this many times fewer in the other places (a character such as U+0100, or the half of a
# surrogate pair such as the one of U+1F600).
_WIDE_ZERO_SHARE = 0.25
_WIDE_ZERO_RATIO = 3
_WIDE_CONTROL_RATIO = 1.5
# Fewer zero bytes than this tell nothing.
_WIDE_MIN_ZEROS = 4
# A sample may cut one character at each of its ends.
_STRAY_ALLOWANCE = 2
# A reading with this share of control characters at least (UTF-16 read byte by byte: every other one) is no text.
_FULL_OF_CONTROLS = 0.25
# Fewer code units beyond Latin-1 than this tell nothing of their high bytes.
_MIN_EVIDENCE = 3
# UTF-16 with fewer zero bytes (Cyrillic, Greek, CJK between ASCII blanks and line ends) repeats a few high bytes
# (0x04, 0x03, 0x4E-0x9F): their values are this many times fewer, in effect, than those of the low bytes.
_HIGH_BYTE_CONCENTRATION = 2
_NON_ASCII_BYTE = re.compile(rb"[\x80-\xff]")
_LINE_END = re.compile(rb"[\r\n]")
# The control characters but blanks and line ends, as bytes; translation tables that map the zero byte, and these,
# to zero.
_CONTROL_BYTES = bytes(byte for byte in range(0x20) if byte not in b"\t\n\x0c\r") + b"\x7f"
_ZERO_BYTE = bytes([0]) + bytes([1]) * 255
_CONTROL_BYTE = bytes(0 if byte in _CONTROL_BYTES else 1 for byte in range(256))
_TOKEN = re.compile(r"[^\x00-\x40\x5b-\x60\x7b-\x7f]+")
_EDGE_PUNCTUATION = "«»“”„‘’‚‹›—–…¿¡·•°€£¥©®™§¶"
# Apostrophes, the Catalan middle dot and hyphens, which sit inside words.
_IN_WORD = frozenset("’ʼ‘·‐‑")
# Symbols that text almost never holds and misread bytes often give.
_RARE_SYMBOLS = frozenset("‰†‡¤¦¨¬¯´¸¹¼½¾ˆ˜ƒ\u00ad")
# Icelandic letters, which Turkish and Central European pages give when read as windows-1252.
_RARE_LETTERS = frozenset("þðÞÐ")
# Per language, each frequent letter's place in its list, from 0 for the most frequent.
_LETTER_RANKS = tuple(
    {letter: index / len(frequent) for index, letter in enumerate(frequent)} for frequent in FREQUENCIES.values()
)
# Japanese writes kanji and kana in one word: the engine's wide-text check groups the names' first words alike.
_SCRIPT_GROUPS: dict[str, str] = _native.script_groups()


def decode_text(data: bytes, declared: str | None = None, name: str | None = None) -> str:
    """The text of a file's bytes: its byte-order mark, else the encoding it declares if that reads the whole file
    cleanly, else UTF-16 or UTF-32 as its zero and high bytes show, else ISO-2022 or UTF-8, else the code page that
    reads most plausibly. A wide text is read stretch by stretch; one partly damaged or holding 8-bit text is warned
    of, naming the file (`name`) and the share."""
    encoding, mark_length = _marked_encoding(data)
    if encoding == "utf-8":
        return data[mark_length:].decode(encoding, errors="replace")
    if encoding is not None:
        # The mark settles the encoding: bytes that are valid in it are read in it whole, and only a file with bytes
        # that do not decode is read stretch by stretch.
        marked = data[mark_length:]
        try:
            return marked.decode(encoding)
        except UnicodeDecodeError:
            return _wide_text(marked, encoding, _aligned_from_start(_piece_readings(marked, encoding)), name)
    text = _clean_reading(data, declared)
    if text is not None:
        return text
    wide = _whole_wide_reading(data, len(data))
    if wide is not None:
        return _wide_text(data, *wide, name)
    return decode_declared(data, declared)


def unicode_encoding(data: bytes) -> tuple[str | None, int]:
    """The Unicode encoding that the bytes' byte-order mark or, without one, the places of their zero bytes and the
    values of their high bytes show, with the length of the mark; None where they show none."""
    encoding, mark_length = _marked_encoding(data)
    return (encoding, mark_length) if encoding is not None else (_whole_wide_encoding(data, len(data)), 0)


def file_unicode_encoding(file: BinaryIO, size: int) -> tuple[str | None, int]:
    """`unicode_encoding` of an open file of `size` bytes, reading only the samples it decides on, and the rest of
    the file piece by piece when they show a wide encoding."""
    file.seek(0)
    encoding, mark_length = _marked_encoding(file.read(_LONGEST_MARK))
    if encoding is not None:
        return encoding, mark_length
    return _whole_wide_encoding(_FileBytes(file), size), 0


def _whole_wide_encoding(data: bytes | _FileBytes, size: int) -> str | None:
    reading = _whole_wide_reading(data, size)
    return None if reading is None else reading[0]


def _whole_wide_reading(data: bytes | _FileBytes, size: int) -> tuple[str, bytes] | None:
    """The wide encoding that the bytes show, with how each piece of the file reads in it (`_native`'s
    `wide_piece_readings`), once the damaged pieces hold at most the damaged share of the file: a file of another
    encoding but where the samples fall is not read as that one, and one damaged stretch, wherever it falls, does
    not refuse the rest. UTF-16 is read in both byte orders, and the order in which the whole text breaks less is
    the text's (`_in_order_of_breaks`)."""
    samples = _samples(data, size)
    readings = []
    for candidate in _wide_readings_to_try(samples):
        reading = _reading_in(data, size, candidate)
        if reading is not None:
            readings.append(reading)
            # Zero bytes in a quarter of the units (ASCII's high bytes) and every piece text: the other order
            # would read them as ideographs one byte off, which breaks more.
            if _zeros_show(samples, candidate) and not reading[1].strip(bytes([_TEXT])):
                break
    if len(readings) == 2:
        readings = _in_order_of_breaks(data, size, readings)
    for reading in readings:
        if not reading[1].startswith(bytes([_DAMAGED])):
            return reading
    # A file starts in step with its encoding: a reading whose first piece is damaged gives way to one that damages
    # fewer pieces.
    return min(readings, key=lambda reading: reading[1].count(_DAMAGED), default=None)


def _wide_readings_to_try(samples: list[bytes]) -> list[str]:
    """The wide encodings to read the file in, the one the zero bytes show first: UTF-16 in both byte orders. Where
    the zero bytes show none, UTF-16 is still read when the samples read in it as text, with fewer breaks than in
    UTF-8, whose reading of a zero byte is a NUL."""
    encoding = _wide_encoding(samples)
    if encoding is None:
        if not any(0 in sample for sample in samples):
            return []
        eight_bit = sum(_native.reading_breaks(sample, "utf-8") for sample in samples)
        units = sum(len(sample) // 2 for sample in samples)
        if not any(
            _WIDE_BREAKS_INVERSE * breaks <= units and breaks < eight_bit
            for breaks in (sum(_native.reading_breaks(sample, order) for sample in samples) for order in _UTF_16_ORDERS)
        ):
            return []
    elif encoding not in _UTF_16_ORDERS:
        return [encoding]
    return sorted(_UTF_16_ORDERS, key=lambda order: order != encoding)


def _zeros_show(samples: list[bytes], encoding: str) -> bool:
    return (encoding, _EVIDENT) in _wide_candidates(samples)


def _in_order_of_breaks(
    data: bytes | _FileBytes, size: int, readings: list[tuple[str, bytes]]
) -> list[tuple[str, bytes]]:
    """The two UTF-16 readings, the one whose units decode to characters with fewer breaks first, over the pieces
    that neither reading finds damaged (8-bit text and damage read as plausible ideographs in one order or the
    other); a near tie (Latin text reads alike in both orders, each piece in its better alignment) keeps the order
    the zero bytes show."""
    counted = bytes(_DAMAGED not in pair for pair in zip(readings[0][1], readings[1][1], strict=True))
    pieces_per_run = len(counted) if isinstance(data, bytes) else _READ_BYTES // _WIDE_PIECE_BYTES
    counts = [
        _native.utf16_order_breaks(run, counted[index * pieces_per_run : (index + 1) * pieces_per_run])
        for index, run in enumerate(_runs(data, size))
    ]
    breaks = dict(zip(_UTF_16_ORDERS, map(sum, zip(*counts)), strict=True))
    if abs(breaks["utf-16-le"] - breaks["utf-16-be"]) <= _TIED_BREAKS + _TIED_BREAKS_SHARE * size:
        return readings
    return sorted(readings, key=lambda reading: breaks[reading[0]])


def _reading_in(data: bytes | _FileBytes, size: int, encoding: str) -> tuple[str, bytes] | None:
    # Pieces spread over the file refuse one mostly in another encoding at a fixed cost; the samples only proposed
    # the encoding, since a stretch of another one may cover any of them.
    if size > _SAMPLED_ABOVE and _mostly_damaged(data, size, encoding):
        return None
    readings = _aligned_from_start(b"".join(_piece_readings(run, encoding) for run in _runs(data, size)))
    return (encoding, readings) if _damaged_bytes(readings, size) <= _DAMAGED_SHARE * size else None


def _aligned_from_start(readings: bytes) -> bytes:
    """The readings with the pieces one byte off before the first that reads as text counted as damaged: a file in
    the encoding starts in step with it, and one byte off is what follows 8-bit text of odd length."""
    first = readings.find(_TEXT)
    head = readings if first < 0 else readings[:first]
    return head.replace(bytes([_ONE_BYTE_OFF]), bytes([_DAMAGED])) + readings[len(head) :]


def _mostly_damaged(data: bytes | _FileBytes, size: int, encoding: str) -> bool:
    """Whether most of a fixed number of pieces spread over the file are damaged: a file mostly of another encoding
    is refused at the cost of a few pieces, whatever its length; one within the damaged share hardly ever is."""
    # From multiples of 4 bytes, so that the code units line up with the file's.
    offsets = (index * size // _SPREAD_PIECES // 4 * 4 for index in range(_SPREAD_PIECES))
    readings = b"".join(_piece_readings(data[offset : offset + _WIDE_PIECE_BYTES], encoding) for offset in offsets)
    return readings.count(_DAMAGED) > len(readings) / 2


def _piece_readings(run: bytes, encoding: str, piece_bytes: int = _WIDE_PIECE_BYTES) -> bytes:
    return _native.wide_piece_readings(run, encoding, piece_bytes)


def _damaged_bytes(readings: bytes, size: int) -> int:
    """The bytes of the damaged pieces of a text of `size` bytes, whose last piece may be shorter."""
    damaged = readings.count(_DAMAGED)
    if damaged and readings[-1] == _DAMAGED:
        return (damaged - 1) * _WIDE_PIECE_BYTES + size - (len(readings) - 1) * _WIDE_PIECE_BYTES
    return damaged * _WIDE_PIECE_BYTES


def _wide_text(data: bytes, encoding: str, readings: bytes, name: str | None) -> str:
    """The bytes read stretch by stretch as the engine cuts them: wide text in its own alignment, 8-bit text written
    into the file as UTF-8 (its NUL separators dropped), and each damaged stretch as one replacement character."""
    stretches = _native.wide_stretches(data, encoding, readings, _WIDE_PIECE_BYTES)
    if all(kind == _WIDE for _, _, kind in stretches):
        return data.decode(encoding, errors="replace")
    parts = []
    for start, end, kind in stretches:
        if kind == _WIDE:
            parts.append(data[start:end].decode(encoding, errors="replace"))
        elif kind == _EIGHT_BIT:
            parts.append(data[start:end].decode("utf-8", errors="replace").replace("\0", ""))
        else:
            parts.append("\ufffd")
    other = sum(end - start for start, end, kind in stretches if kind != _WIDE)
    _warn_of_damage(name, encoding, other / len(data))
    return "".join(parts)


def _warn_of_damage(name: str | None, encoding: str, share: float) -> None:
    logger.warning(
        "%s is read as %s, though %.1f%% of its bytes do not read as text in it (a damaged stretch, or text of "
        "another encoding inside): those stretches are read as UTF-8 where they are 8-bit text, else replaced.",
        repr(name) if name else "A text", encoding, 100 * share,
    )


def _runs(data: bytes | _FileBytes, size: int) -> Iterable[bytes]:
    """The file in runs of whole pieces: bytes in memory at once, an open file a run at a time, never whole."""
    if isinstance(data, bytes):
        return [data]
    return (data[offset : offset + _READ_BYTES] for offset in range(0, size, _READ_BYTES))


def _marked_encoding(data: bytes) -> tuple[str | None, int]:
    """The encoding that the bytes' byte-order mark names, with the mark's length."""
    for mark, encoding in _BYTE_ORDER_MARKS:
        if data.startswith(mark):
            return encoding, len(mark)
    return None, 0


class _FileBytes:
    """Slices of an open file, read when asked for."""

    def __init__(self, file: BinaryIO) -> None:
        self._file = file

    def __getitem__(self, span: slice) -> bytes:
        self._file.seek(span.start)
        return self._file.read(span.stop - span.start)


def _samples(data: bytes | str | _FileBytes, size: int) -> list[Any]:
    """The file (or text) whole when short, else a sample from its start, middle and end, each from a multiple of 4
    bytes so that its code units line up with the file's."""
    if size <= _SAMPLED_ABOVE:
        return [data[0:size]]
    middle = size // 8 * 4
    end = (size - _WIDE_SAMPLE_BYTES) // 4 * 4
    return [data[offset : offset + _WIDE_SAMPLE_BYTES] for offset in (0, middle, end)]


def _clean_reading(data: bytes, declared: str | None) -> str | None:
    """``data`` in its declared encoding, when that reads every byte and gives text rather than control characters."""
    if declared is None:
        return None
    try:
        text = data.decode(declared)
    except (UnicodeDecodeError, LookupError):
        return None
    return None if _full_of_controls("".join(_samples(text, len(text)))) else text


def _full_of_controls(text: str) -> bool:
    # In UTF-8 every byte below 0x80 is an ASCII character: the bytes count the characters.
    encoded = text.encode("utf-8", "surrogatepass")
    return len(encoded) - len(encoded.translate(None, _CONTROL_BYTES)) >= _FULL_OF_CONTROLS * len(text) > 0


def _wide_encoding(samples: list[bytes]) -> str | None:
    """UTF-32 or UTF-16 without a byte-order mark, told by the places of the samples' zero bytes, as encoding
    detectors do, or, with fewer zeros, by what the rest of the bytes show."""
    for encoding, evidence in _wide_candidates(samples):
        if evidence == _EVIDENT or _supports_few_zeros(samples, encoding, evidence):
            return encoding
    return None


# What the zero bytes show of a wide encoding: enough on their own, its byte order only, or nothing beyond control
# bytes in the places of its high bytes.
_EVIDENT, _FEW_ZEROS, _CONTROLS = "evident", "few zeros", "controls"


def _wide_candidates(samples: list[bytes]) -> list[tuple[str, str]]:
    """The wide encodings that the places of the zero bytes point to, and how far they show each, the best shown
    first."""
    zeros = [0, 0, 0, 0]
    units = 0
    for sample in samples:
        count = len(sample) // 4
        units += count
        for offset in range(4):
            zeros[offset] += sample[offset : count * 4 : 4].count(0)
    # Every code point up to U+10FFFF leaves the high byte zero, and every one in the basic plane the next one.
    if units and zeros[3] == units and zeros[2] >= units / 2 and zeros[0] < units:
        return [("utf-32-le", _EVIDENT)]
    if units and zeros[0] == units and zeros[1] >= units / 2 and zeros[3] < units:
        return [("utf-32-be", _EVIDENT)]
    pairs = sum(len(sample) // 2 for sample in samples)
    even_zeros, odd_zeros = _aligned_zero_counts(samples)
    for encoding, high, low in (("utf-16-le", odd_zeros, even_zeros), ("utf-16-be", even_zeros, odd_zeros)):
        if high >= _WIDE_MIN_ZEROS and low * _WIDE_ZERO_RATIO <= high:
            # CJK between a few ASCII blanks and line ends: the zeros show the byte order, not the encoding.
            return [(encoding, _EVIDENT if high >= _WIDE_ZERO_SHARE * pairs else _FEW_ZEROS)]
    candidates = []
    # Fewer zeros: the high bytes of Cyrillic, Greek and the other scripts below U+2000 are control bytes too, and
    # so are the low bytes of Cyrillic capitals from U+0410 to U+041F.
    even, odd = _count_by_parity(samples, _CONTROL_BYTE)
    for encoding, high, low in (("utf-16-le", odd, even), ("utf-16-be", even, odd)):
        if high >= _WIDE_MIN_ZEROS and low * _WIDE_CONTROL_RATIO <= high:
            candidates.append((encoding, _CONTROLS))
            break
    # Zeros in both places: CJK whose blanks and line ends have a zero high byte and whose U+4E00 and U+3000 a zero
    # low byte. Either order may be the text's; the pieces tell which.
    if max(even_zeros, odd_zeros) >= _WIDE_MIN_ZEROS:
        candidates.append(("utf-16-le" if odd_zeros >= even_zeros else "utf-16-be", _FEW_ZEROS))
    return candidates


def _count_by_parity(samples: list[bytes], table: bytes) -> tuple[int, int]:
    """How many of the samples' bytes at even and at odd places the table maps to zero."""
    counts = [_sample_parity(sample, table) for sample in samples]
    return sum(even for even, _ in counts), sum(odd for _, odd in counts)


def _aligned_zero_counts(samples: list[bytes]) -> tuple[int, int]:
    """The zero bytes of the samples at even and at odd places, those of a later sample swapped where they show the
    other order than the first sample's: UTF-16 after 8-bit text of odd length is one byte off."""
    first, *later = [_sample_parity(sample, _ZERO_BYTE) for sample in samples]
    aligned = [first, *((odd, even) if _opposite_orders(first, (even, odd)) else (even, odd) for even, odd in later)]
    return sum(even for even, _ in aligned), sum(odd for _, odd in aligned)


def _opposite_orders(first: tuple[int, int], other: tuple[int, int]) -> bool:
    def order(even: int, odd: int) -> int:
        if max(even, odd) >= _WIDE_MIN_ZEROS and min(even, odd) * _WIDE_ZERO_RATIO <= max(even, odd):
            return 1 if odd > even else -1
        return 0

    return order(*first) * order(*other) < 0


def _sample_parity(sample: bytes, table: bytes) -> tuple[int, int]:
    length = len(sample) // 2 * 2
    return sample[0:length:2].translate(table).count(0), sample[1:length:2].translate(table).count(0)


def _supports_few_zeros(samples: list[bytes], encoding: str, evidence: str) -> bool:
    """Whether UTF-16 with fewer zero bytes than the quarter share is shown by the rest: byte by byte the samples
    read as no UTF-8 text, and, where no zero bytes show the byte order, their high bytes repeat a few values."""
    eight_bit = "".join(_decode_sample(sample, "utf-8", errors="replace") or "" for sample in samples)
    invalid = eight_bit.count("\ufffd")
    if invalid <= _STRAY_ALLOWANCE * len(samples) and not _full_of_controls(eight_bit):
        return False
    if evidence == _FEW_ZEROS:
        return True
    units = [unit for sample in samples for unit in _units_beyond_latin_1(sample, encoding)]
    if len(units) < _MIN_EVIDENCE:
        return False
    return _effective_values(Counter(low for _, low in units)) >= _HIGH_BYTE_CONCENTRATION * _effective_values(
        Counter(high for high, _ in units)
    )


def _effective_values(counts: Counter[int]) -> float:
    """How many values the counts spread over, in effect: the inverse of the chance that two draws agree."""
    total = sum(counts.values())
    agreeing = sum(count * (count - 1) for count in counts.values())
    return total * (total - 1) / agreeing if agreeing else float(total)


def _units_beyond_latin_1(sample: bytes, encoding: str) -> list[tuple[int, int]]:
    """The (high, low) bytes of the sample's UTF-16 code units whose high byte is not zero."""
    length = len(sample) // 2 * 2
    first, second = sample[0:length:2], sample[1:length:2]
    high, low = (second, first) if encoding == "utf-16-le" else (first, second)
    return [(h, l) for h, l in zip(high, low) if h]


def _script(character: str) -> str:
    name = unicodedata.name(character, "UNKNOWN").split(" ")[0]
    return _SCRIPT_GROUPS.get(name, name)


def decode_declared(data: bytes, declared: str | None) -> str:
    """``data`` in the encoding it declares, else in ISO-2022 where it is 7-bit text with ISO-2022's escapes, else
    UTF-8 (a few invalid bytes replaced), else the code page that reads most plausibly."""
    # A declaration can lie (bytes of one code page declared as UTF-8): what fails to decode falls through.
    for encoding in dict.fromkeys(filter(None, (declared, *_iso_2022_codecs(data), "utf-8"))):
        try:
            return data.decode(encoding)
        except (UnicodeDecodeError, LookupError):
            continue
    mostly_utf8 = _mostly_utf8(data)
    if mostly_utf8 is not None:
        return mostly_utf8
    detected = _detect(data)
    return detected if detected is not None else data.decode("utf-8", errors="replace")


def _iso_2022_codecs(data: bytes) -> tuple[str, ...]:
    """The ISO-2022 codecs to try on 7-bit text that designates a character set by an ISO-2022 escape (which
    ASCII would keep as control characters), Korean first where its designation stands; none for other text."""
    if not data.isascii() or _ISO_2022_DESIGNATION.search(data) is None:
        return ()
    return _ISO_2022_KOREAN + _ISO_2022_JAPANESE if _KOREAN_DESIGNATION in data else _ISO_2022_JAPANESE


def _mostly_utf8(data: bytes) -> str | None:
    """``data`` as UTF-8 with its invalid sequences replaced, when it is UTF-8 but for a few of them."""
    text = data.decode("utf-8", errors="replace")
    invalid = text.count("\ufffd")
    valid = len(text) - len(text.encode("ascii", errors="ignore")) - invalid
    return text if valid >= _VALID_PER_INVALID_UTF8 * invalid else None


def _detect(data: bytes) -> str | None:
    # Short pages score alike in several code pages, so the detector's candidates and the web's usual code pages
    # are ranked by how plausible a sample of their text reads; a tie goes to the browser's fallback, windows-1252.
    sample = _sample(data)
    # Each distinct reading of the sample once, with its code page and its place among the web's code pages.
    candidates: dict[str, tuple[str, int]] = {}
    for place, encoding in enumerate(_WEB_CODE_PAGES):
        text = _decode_sample(sample, encoding)
        if text is not None:
            candidates.setdefault(text, (encoding, place))
    for match in from_bytes(data):
        text = _decode_sample(sample, match.encoding)
        if text is not None:
            candidates.setdefault(text, (match.encoding, len(_WEB_CODE_PAGES)))

    # Code pages no browser guesses (Mac, DOS) come after the web's; then the rarity of the letters decides, then
    # the order above, windows-1252 first. On a few letters only a plain misreading counts: a word of accented
    # letters is as likely as one of another script.
    little_evidence = len(_NON_ASCII_BYTE.findall(sample)) < _LITTLE_EVIDENCE

    def rank(text: str) -> tuple[float, bool, float, int]:
        _, place = candidates[text]
        tokens = _non_ascii_tokens(text)
        implausibility = _implausibility(tokens, _frequent_characters(codecs.lookup(candidates[text][0]).name))
        if little_evidence:
            implausibility = float(int(implausibility))
        return (implausibility, place == len(_WEB_CODE_PAGES), _rarity(tokens, candidates[text][0]), place)

    for text in sorted(candidates, key=rank):
        try:
            return data.decode(candidates[text][0])
        except UnicodeDecodeError:
            continue
    return None


def _sample(data: bytes) -> bytes:
    """The lines that hold bytes beyond ASCII, up to the sample's size, wherever they stand: a long ASCII header or
    ASCII lines between tell nothing of the code page. Each from the word that holds its first such byte, so that
    it starts on a character's first byte; line ends are ASCII in every code page ranked, so lines join cleanly."""
    parts: list[bytes] = []
    taken = position = 0
    while taken < _SAMPLE_BYTES:
        first = _NON_ASCII_BYTE.search(data, position)
        if first is None:
            break
        start = first.start()
        word_start = max(start - 64, position)
        start = max(data.rfind(b" ", word_start, start), data.rfind(b">", word_start, start), word_start - 1) + 1
        limit = start + _SAMPLE_BYTES - taken
        line_end = _LINE_END.search(data, first.start(), limit)
        end = line_end.end() if line_end else min(limit, len(data))
        parts.append(data[start:end])
        taken += end - start
        position = end
    return b"".join(parts) if parts else data[:_SAMPLE_BYTES]


def _decode_sample(sample: bytes, encoding: str, errors: str = "strict") -> str | None:
    try:
        # Not final: a character cut at the sample's end is no fault.
        return codecs.getincrementaldecoder(encoding)(errors).decode(sample, final=False)
    except (UnicodeDecodeError, LookupError):
        return None


def _non_ascii_tokens(text: str) -> list[str]:
    return [token for token in _TOKEN.findall(text) if not token.isascii()]


def _implausibility(tokens: list[str], frequent: frozenset[str]) -> float:
    """How many words read as no writing does: stray symbols inside a word, scripts mixed in a word, a capital after
    a small letter; words made only of accented Latin letters or only of capitals count half, words with a letter
    that few languages write a quarter."""
    cost = 0.0
    for token in tokens:
        word = token.strip(_EDGE_PUNCTUATION)
        if any(character in _RARE_SYMBOLS or _is_broken(character) for character in token):
            cost += 1
        elif word and _misread(word, frequent):
            cost += 1
        elif len(word) >= 3 and (_all_accented_latin(word) or _all_capitals(word)):
            cost += 0.5
        elif any(character in _RARE_LETTERS for character in word):
            cost += 0.25
    return cost


def _rarity(tokens: list[str], encoding: str) -> float:
    """How rare, on average, the words' characters are: in an East Asian code page the share outside its frequent
    ones, else the rank of the letters of scripts other than Latin in the most fitting language's list of frequent
    letters, 0 for the most frequent, 1 for a letter outside the list."""
    frequent = _frequent_characters(codecs.lookup(encoding).name)
    if frequent:
        characters = [c for token in tokens for c in token if not c.isascii()]
        return round(sum(c not in frequent for c in characters) / len(characters), 1) if characters else 0.0
    letters = [c for token in tokens for c in token if c.isalpha() and not c.isascii() and _scripts(c) != {"LATIN"}]
    if not letters:
        return 0.0
    best = min(sum(ranks.get(letter.lower(), 1.0) for letter in letters) for ranks in _LETTER_RANKS)
    return round(best / len(letters), 1)


@functools.cache
def _frequent_characters(codec: str) -> frozenset[str]:
    """The characters of the code page's frequent codes; empty for a code page without such tiers."""
    characters = set()
    for leads, trails in _FREQUENT_CODES.get(codec, ()):
        for lead in leads:
            for trail in trails:
                try:
                    characters.add(bytes((lead, trail)).decode(codec))
                except UnicodeDecodeError:
                    continue
    return frozenset(characters)


def _all_capitals(word: str) -> bool:
    # Three capitals at least: a full-width letter after kanji ("製品Ａ") is no word of capitals.
    return word.isupper() and not word.isascii() and sum(map(str.isupper, word)) >= 3


def _all_accented_latin(word: str) -> bool:
    return not any(character.isascii() for character in word) and _scripts(word) == {"LATIN"}


def _misread(word: str, frequent: frozenset[str]) -> bool:
    """Whether the word reads as no writing does; the symbols among a code page's frequent characters (the dashes,
    leaders and middle dots of an East Asian standard's first rows) are its punctuation."""
    previous = ""
    for character in word:
        category = unicodedata.category(character)
        if (
            category[0] not in "LMN"
            and character not in _IN_WORD
            and not _is_cjk_punctuation(character)
            and character not in frequent
        ):
            return True
        if category == "Mn" and not previous.isalpha():
            return True
        if category == "Lu" and previous and unicodedata.category(previous) == "Ll":
            return True
        # A mark on a letter that already carries one: two accents on a Latin letter.
        if category == "Mn" and _scripts(previous) == {"LATIN"} and unicodedata.decomposition(previous):
            return True
        previous = character
    return len(_scripts(word)) > 1


def _scripts(word: str) -> set[str]:
    return {_script(character) for character in word if character.isalpha()}


def _is_broken(character: str) -> bool:
    return character == "\ufffd" or unicodedata.category(character) in {"Cc", "Co", "Cn", "Cs"}


def _is_cjk_punctuation(character: str) -> bool:
    return "\u3000" <= character <= "\u303f" or "\uff01" <= character <= "\uff65"
