"""Decoding of HTML files and web-document JSON as a browser reads them: a byte-order mark first, then the
charset the page declares, then UTF-8, then detection; a page never fails to decode."""

from __future__ import annotations

import codecs
import json
import re

from kavo_ferrant.utils.text_decoding import decode_declared, decode_text

# A declaration may sit behind long head scripts; past this the page has started.
_DECLARATION_WINDOW = 65_536
_COMMENT = re.compile(rb"<!--.*?(?:-->|\Z)", re.S)
_META = re.compile(rb"<meta(?=[\s/>])[^>]*>", re.I)
_ATTRIBUTE = re.compile(rb"""([^\s"'>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*)))?""")
_CHARSET_PARAMETER = re.compile(rb"""charset\s*=\s*["']?([^\s;"'>]+)""", re.I)
_XML_DECLARATION = re.compile(rb"""\A\s*<\?xml\s[^>]*?encoding\s*=\s*["']([^"']+)["']""")

# Labels that browsers read as a wider encoding than the name says, and the ones they never honour in a meta.
_BROWSER_ENCODINGS = {
    "ascii": "cp1252",
    "us-ascii": "cp1252",
    "iso-8859-1": "cp1252",
    "iso8859-1": "cp1252",
    "latin1": "cp1252",
    "latin-1": "cp1252",
    "l1": "cp1252",
    "iso-8859-9": "cp1254",
    "latin5": "cp1254",
    "iso-8859-11": "cp874",
    "tis-620": "cp874",
    "euc-kr": "cp949",
    "ks_c_5601-1987": "cp949",
    "gb2312": "gb18030",
    "gbk": "gb18030",
    "x-gbk": "gb18030",
    "utf-16": "utf-8",
    "utf-16le": "utf-8",
    "utf-16be": "utf-8",
}
# Codecs that Python knows and no browser reads pages in.
_NOT_PAGE_ENCODINGS = frozenset({"utf-7", "unicode-escape", "raw-unicode-escape", "idna", "punycode", "undefined"})


def decode_html(data: bytes) -> str:
    """The text of an HTML page's bytes."""
    return decode_text(data, declared_charset(data))


def decode_json(data: bytes) -> str:
    """The text of a JSON file's bytes: the encoding JSON's own rules find (a mark or the null-byte pattern)."""
    return decode_declared(data, json.detect_encoding(data))


def declared_charset(data: bytes) -> str | None:
    """The codec of the charset a page declares in an XML declaration or a meta element, if Python has it."""
    window = data[:_DECLARATION_WINDOW]
    declaration = _XML_DECLARATION.match(window)
    if declaration:
        return _codec(declaration.group(1))
    for meta in _META.finditer(_COMMENT.sub(b"", window)):
        label = _meta_charset(meta.group(0))
        if label is not None:
            return _codec(label)
    return None


def _meta_charset(tag: bytes) -> bytes | None:
    attributes: dict[bytes, bytes] = {}
    for match in _ATTRIBUTE.finditer(tag, len(b"<meta")):
        name = match.group(1).lower()
        value = next((group for group in match.groups()[1:] if group is not None), b"")
        attributes.setdefault(name, value)
    if b"charset" in attributes:
        return attributes[b"charset"]
    if attributes.get(b"http-equiv", b"").strip().lower() == b"content-type":
        parameter = _CHARSET_PARAMETER.search(attributes.get(b"content", b""))
        return parameter.group(1) if parameter else None
    return None


def _codec(label: bytes) -> str | None:
    name = label.decode("ascii", errors="replace").strip().lower()
    name = _BROWSER_ENCODINGS.get(name, name)
    try:
        codec = codecs.lookup(name).name
    except LookupError:
        return None
    return None if codec in _NOT_PAGE_ENCODINGS else codec
