"""Decoding of text files whose encoding nobody states: a byte-order mark first, then a declared charset that reads
the whole file cleanly, then UTF-16 and UTF-32 as the engine's one reading of the whole file decides them (each
stretch read in its own way), then ISO-2022 where 7-bit text holds its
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
_UTF_16_ORDERS = ("utf-16-le", "utf-16-be")
_UTF_32_ORDERS = ("utf-32-le", "utf-32-be")
# Every UTF-32 text holds two zero bytes in a row (the high half of a unit below U+10000, or between two units).
_UTF_32_SIGN = b"\0\0"
# How the engine reads a stretch.
_WIDE, _EIGHT_BIT = 0, 1
_NON_ASCII_BYTE = re.compile(rb"[\x80-\xff]")
_LINE_END = re.compile(rb"[\r\n]")
# The control characters but blanks and line ends, as bytes.
_CONTROL_BYTES = bytes(byte for byte in range(0x20) if byte not in b"\t\n\x0c\r") + b"\x7f"
# A reading with this share of control characters at least (UTF-16 read byte by byte: every other one) is no text.
_FULL_OF_CONTROLS = 0.25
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
    cleanly, else UTF-16 or UTF-32 where the engine reads the whole file likelier in it than as 8-bit text, else
    ISO-2022 or UTF-8, else the code page that reads most plausibly. A wide text holding stretches that do not
    decode in it is warned of, naming the file (`name`) and the share."""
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
            return _wide_text(marked, _native.cheapest_wide_reading(marked, [encoding], True), name)
    text = _clean_reading(data, declared)
    if text is not None:
        return text
    reading = _unmarked_wide_reading(data)
    if reading is not None:
        return _wide_text(data, reading, name)
    return decode_declared(data, declared)


def unicode_encoding(data: bytes) -> tuple[str | None, int]:
    """The Unicode encoding that the bytes' byte-order mark or, without one, the engine's reading of the whole bytes
    shows, with the length of the mark; None where they show none."""
    encoding, mark_length = _marked_encoding(data)
    if encoding is not None:
        return encoding, mark_length
    reading = _unmarked_wide_reading(data)
    return (None if reading is None else reading[0]), 0


def file_unicode_encoding(file: BinaryIO, size: int) -> tuple[str | None, int]:
    """`unicode_encoding` of an open file of `size` bytes: its mark, else the reading of the whole file."""
    file.seek(0)
    encoding, mark_length = _marked_encoding(file.read(_LONGEST_MARK))
    if encoding is not None or not size:
        return encoding, mark_length
    file.seek(0)
    return unicode_encoding(file.read(size))


_Reading = tuple[str, list[tuple[int, int, int]], int, int]


def _unmarked_wide_reading(data: bytes) -> _Reading | None:
    """The engine's likeliest reading of the whole bytes in UTF-16 of either byte order, or UTF-32 where two zero
    bytes stand in a row; None where 8-bit text reads them best, where its wide stretches hold less than half of
    the bytes (a file mostly of another encoding or none) and for 7-bit text with ISO-2022's escapes, whose
    two-byte characters are pairs of ASCII bytes that read as ideographs."""
    if _iso_2022_codecs(data):
        return None
    encodings = [*_UTF_16_ORDERS, *(_UTF_32_ORDERS if _UTF_32_SIGN in data else ())]
    reading = _native.cheapest_wide_reading(data, encodings, False)
    if reading is None or 2 * sum(end - start for start, end, kind in reading[1] if kind == _WIDE) < len(data):
        return None
    return reading


def _wide_text(data: bytes, reading: _Reading, name: str | None) -> str:
    """The bytes read stretch by stretch as the engine cuts them: wide text in its own alignment (a unit that decodes
    to nothing replaced), 8-bit text written into the file as an 8-bit file is read, its NUL separators dropped."""
    encoding, stretches, undecoded, _ = reading
    if len(stretches) == 1 and not undecoded:
        return data.decode(encoding, errors="replace")
    parts = []
    for start, end, kind in stretches:
        if kind == _WIDE:
            parts.append(data[start:end].decode(encoding, errors="replace"))
        elif kind == _EIGHT_BIT:
            parts.append(data[start:end].decode("utf-8", errors="replace").replace("\0", ""))
        else:
            parts.append("\ufffd")
    eight_bit = sum(end - start for start, end, kind in stretches if kind != _WIDE)
    if eight_bit + undecoded:
        _warn_of_damage(name, encoding, (eight_bit + undecoded) / len(data))
    return "".join(parts)


def _warn_of_damage(name: str | None, encoding: str, share: float) -> None:
    logger.warning(
        "%s is read as %s, though %.1f%% of its bytes do not read as text in it (a damaged stretch, or text of "
        "another encoding inside): those stretches are read as UTF-8 where they are 8-bit text, else replaced.",
        repr(name) if name else "A text", encoding, 100 * share,
    )


def _marked_encoding(data: bytes) -> tuple[str | None, int]:
    """The encoding that the bytes' byte-order mark names, with the mark's length."""
    for mark, encoding in _BYTE_ORDER_MARKS:
        if data.startswith(mark):
            return encoding, len(mark)
    return None, 0


def _clean_reading(data: bytes, declared: str | None) -> str | None:
    """``data`` in its declared encoding, when that reads every byte and gives text rather than control characters."""
    if declared is None:
        return None
    try:
        text = data.decode(declared)
    except (UnicodeDecodeError, LookupError):
        return None
    return None if _full_of_controls(text) else text


def _full_of_controls(text: str) -> bool:
    # In UTF-8 every byte below 0x80 is an ASCII character: the bytes count the characters.
    encoded = text.encode("utf-8", "surrogatepass")
    return len(encoded) - len(encoded.translate(None, _CONTROL_BYTES)) >= _FULL_OF_CONTROLS * len(text) > 0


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
