"""Decoding of text files whose encoding nobody states: a byte-order mark first, then UTF-8, then
detection; a file that any plain reader opens never fails to decode."""

from __future__ import annotations

import codecs

from charset_normalizer import CharsetMatch, from_bytes

_BYTE_ORDER_MARKS = (
    (codecs.BOM_UTF8, "utf-8"),
    (codecs.BOM_UTF16_LE, "utf-16-le"),
    (codecs.BOM_UTF16_BE, "utf-16-be"),
)
_WEB_DEFAULT = "cp1252"
_TIE = 0.03
# A short table of a few accented words reads as letters in many code pages and scores far apart in
# them; the desktop programs that write such files use the Western one unless another reads clearly better.
_TEXT_FILE_TIE = 0.2


def decode_text(data: bytes) -> str:
    """The text of a file's bytes when no encoding is given."""
    for mark, encoding in _BYTE_ORDER_MARKS:
        if data.startswith(mark):
            return data[len(mark) :].decode(encoding, errors="replace")
    return _decode_first(data, None, tie=_TEXT_FILE_TIE)


def _decode_first(data: bytes, declared: str | None, *, tie: float = _TIE) -> str:
    # A declaration can lie (bytes of one code page declared as UTF-8): what fails to decode falls through.
    for encoding in dict.fromkeys(filter(None, (declared, "utf-8"))):
        try:
            return data.decode(encoding)
        except (UnicodeDecodeError, LookupError):
            continue
    detected = _detect(data, tie=tie)
    return str(detected) if detected is not None else data.decode("utf-8", errors="replace")


def _detect(data: bytes, *, tie: float = _TIE) -> CharsetMatch | None:
    matches = from_bytes(data)
    best = matches.best()
    if best is None:
        return None
    # Short Latin texts score about alike in several code pages; a near tie goes to the web's usual one.
    for match in matches:
        if _WEB_DEFAULT in match.could_be_from_charset and match.chaos <= best.chaos + tie:
            return match
    return best
