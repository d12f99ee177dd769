"""Decoding of text files whose encoding nobody states: a byte-order mark first, then the zero-byte pattern of
UTF-16 and UTF-32, then UTF-8 (a few invalid bytes replaced), then detection; a file that any plain reader opens never fails to decode."""

from __future__ import annotations

import codecs
import re
import unicodedata

from charset_normalizer import from_bytes
from charset_normalizer.constant import FREQUENCIES

# UTF-32's marks first: its little-endian mark starts with UTF-16's.
_BYTE_ORDER_MARKS = (
    (codecs.BOM_UTF8, "utf-8"),
    (codecs.BOM_UTF32_LE, "utf-32-le"),
    (codecs.BOM_UTF32_BE, "utf-32-be"),
    (codecs.BOM_UTF16_LE, "utf-16-le"),
    (codecs.BOM_UTF16_BE, "utf-16-be"),
)
# Code pages that pages are written in, tried besides what the detector proposes.
_WEB_CODE_PAGES = (
    "cp1252", "cp1254", "cp1250", "cp1255", "cp1251", "koi8-r", "cp1253", "cp1256", "cp1257",
    "iso-8859-6", "iso-8859-7", "iso-8859-8", "cp949", "shift_jis", "euc-jp", "gb18030", "big5",
)
# UTF-8 text but for a few bytes (a character cut in half, a stray code-page byte) has this many valid characters
# beyond ASCII per invalid sequence at least; code-page text read as UTF-8 has far fewer (CJK about a third).
_VALID_PER_INVALID_UTF8 = 2
# Enough text to rank code pages by; the page is then decoded whole.
_SAMPLE_BYTES = 16_384
# Enough code units to tell UTF-16 and UTF-32 without a mark by where their zero bytes fall.
_WIDE_SAMPLE_BYTES = 4_096
# Text in these encodings has a zero byte in this share of its code units at least (ASCII letters, digits, blanks
# and punctuation), and this many times fewer in the other places (a character such as U+0100, or the half of a
# surrogate pair such as the one of U+1F600).
_WIDE_ZERO_SHARE = 0.25
_WIDE_ZERO_RATIO = 3
# Text holds hardly any control characters.
_STRAY_CONTROL_SHARE = 0.05
# Fewer zero bytes than this tell nothing.
_WIDE_MIN_ZEROS = 4
_CONTROL = re.compile(r"[\x00-\x08\x0b\x0e-\x1f\x7f\ufffd]")
_NON_ASCII_BYTE = re.compile(rb"[\x80-\xff]")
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
# Japanese writes kanji and kana in one word.
_SCRIPT_GROUPS = {"CJK": "CJK", "HIRAGANA": "CJK", "KATAKANA": "CJK", "KATAKANA-HIRAGANA": "CJK"}


def decode_text(data: bytes, declared: str | None = None) -> str:
    """The text of a file's bytes: its byte-order mark, else the encoding it declares, else UTF-8, else
    the code page that reads most plausibly."""
    encoding, mark_length = unicode_encoding(data)
    if encoding is not None:
        return data[mark_length:].decode(encoding, errors="replace")
    return decode_declared(data, declared)


def unicode_encoding(data: bytes) -> tuple[str | None, int]:
    """The Unicode encoding that the bytes' byte-order mark or, without one, the places of their zero bytes show, with
    the length of the mark; None where they show none."""
    for mark, encoding in _BYTE_ORDER_MARKS:
        if data.startswith(mark):
            return encoding, len(mark)
    return _wide_encoding(data), 0


def _wide_encoding(data: bytes) -> str | None:
    """UTF-32 or UTF-16 without a byte-order mark, told by the places of its zero bytes, as encoding detectors do."""
    head = data[:_WIDE_SAMPLE_BYTES]
    if head.count(0) < _WIDE_MIN_ZEROS:
        return None
    candidate = _wide_candidate(head)
    if candidate is None:
        return None
    # Binary data can put its zeros alike; text holds hardly any control characters.
    text = head.decode(candidate, errors="replace")
    return candidate if len(_CONTROL.findall(text)) <= _STRAY_CONTROL_SHARE * len(text) else None


def _wide_candidate(head: bytes) -> str | None:
    units = len(head) // 4
    zeros = [head[offset : units * 4 : 4].count(0) for offset in range(4)]
    # Every code point up to U+10FFFF leaves the high byte zero, and every one in the basic plane the next one.
    if units and zeros[3] == units and zeros[2] >= units / 2 and zeros[0] < units:
        return "utf-32-le"
    if units and zeros[0] == units and zeros[1] >= units / 2 and zeros[3] < units:
        return "utf-32-be"
    pairs = len(head) // 2
    even, odd = head[0 : pairs * 2 : 2].count(0), head[1 : pairs * 2 : 2].count(0)
    if odd >= _WIDE_ZERO_SHARE * pairs and even * _WIDE_ZERO_RATIO <= odd:
        return "utf-16-le"
    if even >= _WIDE_ZERO_SHARE * pairs and odd * _WIDE_ZERO_RATIO <= even:
        return "utf-16-be"
    return None


def decode_declared(data: bytes, declared: str | None) -> str:
    """``data`` in the encoding it declares, else UTF-8 (a few invalid bytes replaced), else the code page that reads
    most plausibly."""
    # A declaration can lie (bytes of one code page declared as UTF-8): what fails to decode falls through.
    for encoding in dict.fromkeys(filter(None, (declared, "utf-8"))):
        try:
            return data.decode(encoding)
        except (UnicodeDecodeError, LookupError):
            continue
    mostly_utf8 = _mostly_utf8(data)
    if mostly_utf8 is not None:
        return mostly_utf8
    detected = _detect(data)
    return detected if detected is not None else data.decode("utf-8", errors="replace")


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
    # the order above, windows-1252 first.
    def rank(text: str) -> tuple[float, bool, float, int]:
        _, place = candidates[text]
        tokens = _non_ascii_tokens(text)
        return (_implausibility(tokens), place == len(_WEB_CODE_PAGES), _rarity(tokens), place)

    for text in sorted(candidates, key=rank):
        try:
            return data.decode(candidates[text][0])
        except UnicodeDecodeError:
            continue
    return None


def _sample(data: bytes) -> bytes:
    # From the word that holds the first byte that is not ASCII, so the sample starts on a character's first byte.
    first = _NON_ASCII_BYTE.search(data)
    start = first.start() if first else 0
    word_start = max(start - 64, 0)
    start = max(data.rfind(b" ", word_start, start), data.rfind(b">", word_start, start), word_start - 1) + 1
    return data[start : start + _SAMPLE_BYTES]


def _decode_sample(sample: bytes, encoding: str) -> str | None:
    try:
        # Not final: a character cut at the sample's end is no fault.
        return codecs.getincrementaldecoder(encoding)().decode(sample, final=False)
    except (UnicodeDecodeError, LookupError):
        return None


def _non_ascii_tokens(text: str) -> list[str]:
    return [token for token in _TOKEN.findall(text) if not token.isascii()]


def _implausibility(tokens: list[str]) -> float:
    """How many words read as no writing does: stray symbols inside a word, scripts mixed in a word, a capital after
    a small letter; words made only of accented Latin letters or only of capitals count half, words with a letter
    that few languages write a quarter."""
    cost = 0.0
    for token in tokens:
        word = token.strip(_EDGE_PUNCTUATION)
        if any(character in _RARE_SYMBOLS or _is_broken(character) for character in token):
            cost += 1
        elif word and _misread(word):
            cost += 1
        elif len(word) >= 3 and (_all_accented_latin(word) or (word.isupper() and not word.isascii())):
            cost += 0.5
        elif any(character in _RARE_LETTERS for character in word):
            cost += 0.25
    return cost


def _rarity(tokens: list[str]) -> float:
    """How rare, on average, the words' letters of scripts other than Latin are in the most fitting language's list
    of frequent letters: 0 for the most frequent, 1 for a letter outside the list."""
    letters = [c for token in tokens for c in token if c.isalpha() and not c.isascii() and _scripts(c) != {"LATIN"}]
    if not letters:
        return 0.0
    best = min(sum(ranks.get(letter.lower(), 1.0) for letter in letters) for ranks in _LETTER_RANKS)
    return round(best / len(letters), 1)


def _all_accented_latin(word: str) -> bool:
    return not any(character.isascii() for character in word) and _scripts(word) == {"LATIN"}


def _misread(word: str) -> bool:
    previous = ""
    for character in word:
        category = unicodedata.category(character)
        if category[0] not in "LMN" and character not in _IN_WORD and not _is_cjk_punctuation(character):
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
    scripts = set()
    for character in word:
        if not character.isalpha():
            continue
        name = unicodedata.name(character, "UNKNOWN").split(" ")[0]
        scripts.add(_SCRIPT_GROUPS.get(name, name))
    return scripts


def _is_broken(character: str) -> bool:
    return character == "\ufffd" or unicodedata.category(character) in {"Cc", "Co", "Cn", "Cs"}


def _is_cjk_punctuation(character: str) -> bool:
    return "\u3000" <= character <= "\u303f" or "\uff01" <= character <= "\uff65"
