"""Decoding of HTML files and web-document JSON as a browser reads them: a byte-order mark first, then the
charset the page declares, then UTF-8, then detection; a page never fails to decode."""

from __future__ import annotations

import json
import re

from kavo_ferrant.utils.text_decoding import decode_declared, decode_text

# A declaration may sit behind long head scripts; past this the page has started.
_DECLARATION_WINDOW = 65_536
# A comment ends at the first "-->" after "<!", as the browser's pre-scan reads it: "<!-->" and "<!--->" end at once.
_COMMENT = re.compile(rb"<!--(?:>|->|.*?(?:-->|\Z))", re.S)
_META = re.compile(rb"<meta(?=[\s/>])[^>]*>", re.I)
_ATTRIBUTE = re.compile(rb"""([^\s"'>/=]+)(?:\s*=\s*(?:"([^"]*)"|'([^']*)'|([^\s>]*)))?""")
_CHARSET_PARAMETER = re.compile(rb"""charset\s*=\s*["']?([^\s;"'>]+)""", re.I)
_XML_DECLARATION = re.compile(rb"""\A\s*<\?xml\s[^>]*?encoding\s*=\s*["']([^"']+)["']""")

# The labels of the WHATWG Encoding Standard, by the codec that reads as its encoding does; browsers honour no other
# label. A meta's UTF-16 labels mean UTF-8 (the page is ASCII-compatible if the meta was read), and the labels of the
# replacement encoding and x-user-defined are ignored.
_LABELS_BY_CODEC = {
    "utf-8": "unicode-1-1-utf-8 unicode11utf8 unicode20utf8 utf-8 utf8 x-unicode20utf8 unicodefffe utf-16be csunicode "
    "iso-10646-ucs-2 ucs-2 unicode unicodefeff utf-16 utf-16le",
    "cp866": "866 cp866 csibm866 ibm866",
    "iso8859-2": "csisolatin2 iso-8859-2 iso-ir-101 iso8859-2 iso88592 iso_8859-2 iso_8859-2:1987 l2 latin2",
    "iso8859-3": "csisolatin3 iso-8859-3 iso-ir-109 iso8859-3 iso88593 iso_8859-3 iso_8859-3:1988 l3 latin3",
    "iso8859-4": "csisolatin4 iso-8859-4 iso-ir-110 iso8859-4 iso88594 iso_8859-4 iso_8859-4:1988 l4 latin4",
    "iso8859-5": "csisolatincyrillic cyrillic iso-8859-5 iso-ir-144 iso8859-5 iso88595 iso_8859-5 iso_8859-5:1988",
    "iso8859-6": "arabic asmo-708 csiso88596e csiso88596i csisolatinarabic ecma-114 iso-8859-6 iso-8859-6-e "
    "iso-8859-6-i iso-ir-127 iso8859-6 iso88596 iso_8859-6 iso_8859-6:1987",
    "iso8859-7": "csisolatingreek ecma-118 elot_928 greek greek8 iso-8859-7 iso-ir-126 iso8859-7 iso88597 iso_8859-7 "
    "iso_8859-7:1987 sun_eu_greek",
    "iso8859-8": "csiso88598e csisolatinhebrew hebrew iso-8859-8 iso-8859-8-e iso-ir-138 iso8859-8 iso88598 iso_8859-8 "
    "iso_8859-8:1988 visual csiso88598i iso-8859-8-i logical",
    "iso8859-10": "csisolatin6 iso-8859-10 iso-ir-157 iso8859-10 iso885910 l6 latin6",
    "iso8859-13": "iso-8859-13 iso8859-13 iso885913",
    "iso8859-14": "iso-8859-14 iso8859-14 iso885914",
    "iso8859-15": "csisolatin9 iso-8859-15 iso8859-15 iso885915 iso_8859-15 l9",
    "iso8859-16": "iso-8859-16",
    "koi8-r": "cskoi8r koi koi8 koi8-r koi8_r",
    "koi8-u": "koi8-ru koi8-u",
    "mac-roman": "csmacintosh mac macintosh x-mac-roman",
    "cp874": "dos-874 iso-8859-11 iso8859-11 iso885911 tis-620 windows-874",
    "cp1250": "cp1250 windows-1250 x-cp1250",
    "cp1251": "cp1251 windows-1251 x-cp1251",
    "cp1252": "ansi_x3.4-1968 ascii cp1252 cp819 csisolatin1 ibm819 iso-8859-1 iso-ir-100 iso8859-1 iso88591 "
    "iso_8859-1 iso_8859-1:1987 l1 latin1 us-ascii windows-1252 x-cp1252",
    "cp1253": "cp1253 windows-1253 x-cp1253",
    "cp1254": "cp1254 csisolatin5 iso-8859-9 iso-ir-148 iso8859-9 iso88599 iso_8859-9 iso_8859-9:1989 l5 latin5 "
    "windows-1254 x-cp1254",
    "cp1255": "cp1255 windows-1255 x-cp1255",
    "cp1256": "cp1256 windows-1256 x-cp1256",
    "cp1257": "cp1257 windows-1257 x-cp1257",
    "cp1258": "cp1258 windows-1258 x-cp1258",
    "mac-cyrillic": "x-mac-cyrillic x-mac-ukrainian",
    "gb18030": "chinese csgb2312 csiso58gb231280 gb2312 gb_2312 gb_2312-80 gbk iso-ir-58 x-gbk gb18030",
    "big5hkscs": "big5 big5-hkscs cn-big5 csbig5 x-x-big5",
    "euc_jp": "cseucpkdfmtjapanese euc-jp x-euc-jp",
    "iso2022_jp": "csiso2022jp iso-2022-jp",
    "cp932": "csshiftjis ms932 ms_kanji shift-jis shift_jis sjis windows-31j x-sjis",
    "cp949": "cseuckr csksc56011987 euc-kr iso-ir-149 korean ks_c_5601-1987 ks_c_5601-1989 ksc5601 ksc_5601 "
    "windows-949",
}
_CODEC_OF_LABEL = {label: codec for codec, labels in _LABELS_BY_CODEC.items() for label in labels.split()}
# Blanks a label may carry around it.
_LABEL_BLANKS = "\t\n\f\r "


def decode_html(data: bytes) -> str:
    """The text of an HTML page's bytes."""
    return decode_text(data, declared_charset(data))


def decode_json(data: bytes) -> str:
    """The text of a JSON file's bytes: the encoding JSON's own rules find (a mark or the null-byte pattern)."""
    return decode_declared(data, json.detect_encoding(data))


def declared_charset(data: bytes) -> str | None:
    """The codec of the charset a page declares in an XML declaration or a meta element, if the label is one that
    browsers know."""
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
    return _CODEC_OF_LABEL.get(label.decode("ascii", errors="replace").strip(_LABEL_BLANKS).lower())
