"""Pages in the encodings real sites use, read from files and web-document JSON through both loaders."""

from __future__ import annotations

import codecs
import json
from pathlib import Path

import pytest

from kavo_ferrant.loader.html import HTMLBaseLoader, HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.html.exception import HtmlLoadException
from kavo_ferrant.parser.html import HTMLNestedParser

ARABIC = "مرحبا بكم في موقعنا. هذه صفحة تجريبية مكتوبة باللغة العربية لاختبار قراءة الترميز في المتصفح."
FRENCH = (
    "Le café « Chez Zoé » ouvre à l’aube : les habitués y prennent déjà leur crème, et la patronne prépare des "
    "tartines à la confiture. À midi, la salle est pleine ; on y sert une soupe à l’oignon très appréciée."
)
QUOTED = "café “quoted” – 5 €"


def _page(head: str, text: str) -> str:
    return f"<html><head>{head}</head><body><p>{text}</p></body></html>"


PAGES = {
    "meta-charset-iso-8859-6": (_page("<meta charset='ISO-8859-6'>", ARABIC).encode("iso-8859-6"), ARABIC),
    "windows-1256-under-a-utf-8-meta": (_page('<meta charset="utf-8">', ARABIC).encode("cp1256"), ARABIC),
    "http-equiv-windows-1252": (
        _page('<meta http-equiv="Content-Type" content="text/html; charset=windows-1252">', QUOTED).encode("cp1252"),
        QUOTED,
    ),
    "latin-1-label-read-as-windows-1252": (_page("<meta charset=iso-8859-1>", QUOTED).encode("cp1252"), QUOTED),
    "undeclared-windows-1252": (_page("", FRENCH).encode("cp1252"), FRENCH),
    "utf-16le-with-bom": (codecs.BOM_UTF16_LE + _page("", FRENCH).encode("utf-16-le"), FRENCH),
    "utf-16be-without-bom": (_page("", FRENCH).encode("utf-16-be"), FRENCH),
    "utf-32le-without-bom-over-a-meta": (_page("<meta charset='windows-1252'>", FRENCH).encode("utf-32-le"), FRENCH),
    "utf-8-with-bom-over-a-wrong-meta": (codecs.BOM_UTF8 + _page("<meta charset=cp1252>", FRENCH).encode(), FRENCH),
    "xml-declaration": (
        ("<?xml version='1.0' encoding='ISO-8859-6'?>" + _page("", ARABIC)).encode("iso-8859-6"),
        ARABIC,
    ),
    "meta-in-a-comment-is-no-declaration": (
        _page("<!-- <meta charset='iso-8859-6'> -->", FRENCH).encode("utf-8"),
        FRENCH,
    ),
    "unknown-label-falls-through": (_page("<meta charset='x-no-such'>", FRENCH).encode("utf-8"), FRENCH),
    # windows-1251 reads any byte: a meta honoured from inside the comment would give "ZoĂ©".
    "meta-in-a-comment-under-a-code-page-that-reads-anything": (
        _page("<!-- <meta charset='windows-1251'> -->", "Zoé").encode("utf-8"),
        "Zoé",
    ),
    # As a browser reads it: "<!-->" is a whole comment, so the meta is honoured.
    "meta-after-a-comment-that-ends-at-once": (
        _page("<!--><meta charset='windows-1251'><!-- -->", "Zoé").encode("utf-8"),
        "ZoГ©",
    ),
    **{
        f"label-browsers-do-not-honour-{label}": (_page(f"<meta charset='{label}'>", FRENCH).encode("utf-8"), FRENCH)
        for label in ("ibm037", "cp500", "cp437", "charmap", "utf-7", "unicode-escape", "x-user-defined", "iso-2022-kr")
    },
}


@pytest.mark.parametrize(("data", "text"), PAGES.values(), ids=PAGES.keys())
def test_an_html_file_is_read_in_its_encoding(tmp_path: Path, data: bytes, text: str) -> None:
    path = tmp_path / "page.html"
    path.write_bytes(data)
    elements = HTMLFlatLoader().load(str(path))
    assert [element["text"] for element in elements] == [text]
    nested = HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))
    assert [element["text"] for element in nested] == [text]


# Short undeclared (or falsely declared) pages: too little text for frequency statistics to tell code pages apart.
SHORT_PAGES = {
    "latin-1-french": ("latin-1", "", "Déjà vu café naïve façade"),
    "windows-1252-quotes-dash-euro": ("cp1252", "", "Déjà vu café naïve façade — “quoted” 5 €"),
    "windows-1252-apostrophe-in-a-word": ("cp1252", "", "Le café « Chez Zoé » ouvre à l’aube."),
    "windows-1252-short-words": ("cp1252", "", "Dîner “à la carte” — 12 €"),
    "latin-1-german": ("latin-1", "", "Müller äußert Bedenken gegenüber Übergrößen"),
    "windows-1252-german": ("cp1252", "", "Größe über Straße"),
    "windows-1250-polish": ("cp1250", "", "Zażółć gęślą jaźń"),
    "windows-1250-czech": ("cp1250", "", "Příliš žluťoučký kůň úpěl ďábelské ódy"),
    "windows-1251-russian": ("cp1251", "", "Привет, мир! Съешь же ещё"),
    "windows-1251-two-words": ("cp1251", "", "Привет, мир!"),
    "koi8-r-russian": ("koi8-r", "", "Привет, мир! Съешь же ещё"),
    "windows-1253-greek": ("cp1253", "", "Καλημέρα κόσμε"),
    "windows-1254-turkish": ("cp1254", "", "Günaydın dünya, şişli ığdır"),
    "windows-1255-hebrew": ("cp1255", "", "שלום עולם"),
    "windows-1256-arabic-under-a-utf-8-meta": ("cp1256", '<meta charset="utf-8">', "مرحبا بالعالم نص عربي"),
    "iso-8859-6-arabic": ("iso-8859-6", "", "مرحبا بالعالم نص عربي"),
    "shift-jis-japanese": ("shift_jis", "", "こんにちは世界、日本語のテキスト"),
    "gb18030-chinese": ("gb18030", "", "你好世界，这是中文文本"),
    "euc-kr-korean": ("euc-kr", "", "안녕하세요 세계, 한국어 텍스트"),
}


@pytest.mark.parametrize(("encoding", "head", "text"), SHORT_PAGES.values(), ids=SHORT_PAGES.keys())
def test_a_short_page_reads_in_its_code_page(tmp_path: Path, encoding: str, head: str, text: str) -> None:
    path = tmp_path / "page.html"
    path.write_bytes(_page(head, text).encode(encoding))
    assert [element["text"] for element in HTMLFlatLoader().load(str(path))] == [text]
    nested = HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))
    assert " ".join(element["text"] for element in nested) == text


def test_a_long_page_is_read_in_the_code_page_of_its_text(tmp_path: Path) -> None:
    path = tmp_path / "page.html"
    text = "Déjà vu café naïve façade."
    path.write_bytes(_page("", "<br>".join(["plain ascii"] * 5000 + [text] * 5000)).encode("cp1252"))
    elements = HTMLFlatLoader().load(str(path))
    assert text in elements[0]["text"] and "ą" not in elements[0]["text"]


def test_a_short_arabic_page_under_a_false_utf_8_meta_reads_as_arabic(tmp_path: Path) -> None:
    path = tmp_path / "page.html"
    markup = '<html><head><meta charset="utf-8"></head><body><h1>عنوان</h1><p>مرحبا بالعالم نص عربي</p></body></html>'
    path.write_bytes(markup.encode("cp1256"))
    assert [element["text"] for element in HTMLFlatLoader().load(str(path))] == ["عنوان", "مرحبا بالعالم نص عربي"]
    nested = HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))
    assert " ".join(element["text"] for element in nested) == "عنوان مرحبا بالعالم نص عربي"


def test_line_ends_of_a_decoded_file_read_as_lf(tmp_path: Path) -> None:
    path = tmp_path / "page.html"
    path.write_bytes(codecs.BOM_UTF16_LE + "<html><body>a\r\nb\rc</body></html>".encode("utf-16-le"))
    received: list[str] = []
    HTMLBaseLoader(lambda url, content, removed, metadata: received.append(content)).load(str(path))
    assert received == ["<html><body>a\nb\nc</body></html>"]


def test_bytes_no_encoding_explains_still_load(tmp_path: Path) -> None:
    path = tmp_path / "page.html"
    path.write_bytes(b"<html><body><p>ok \x81\x8d\x8f\x90\x9d\xff\xfe end</p></body></html>")
    [element] = HTMLFlatLoader().load(str(path))
    assert element["text"].startswith("ok") and element["text"].endswith("end")


GIVEN = {"source": "https://site.example/p.html", "source_type": "html", "loaded_datetime": "2026-01-02 03:04:05"}
DOCUMENT = {"content": _page("", FRENCH), "element_metadata": GIVEN}

JSON_FILES = {
    "utf-8-with-bom": codecs.BOM_UTF8 + json.dumps(DOCUMENT, ensure_ascii=False).encode(),
    "utf-16": json.dumps(DOCUMENT, ensure_ascii=False).encode("utf-16"),
    "utf-16le-without-bom": json.dumps(DOCUMENT, ensure_ascii=False).encode("utf-16-le"),
    "windows-1252-bytes": json.dumps(DOCUMENT, ensure_ascii=False).encode("cp1252"),
}


@pytest.mark.parametrize("data", JSON_FILES.values(), ids=JSON_FILES.keys())
def test_a_web_document_json_is_read_in_its_encoding(tmp_path: Path, data: bytes) -> None:
    path = tmp_path / "page.json"
    path.write_bytes(data)
    [element] = HTMLFlatLoader().load(str(path))
    assert (element["text"], element["metadata"]["source"]) == (FRENCH, GIVEN["source"])


@pytest.mark.parametrize("loader", [HTMLFlatLoader, HTMLNestedLoader])
def test_a_lone_surrogate_is_refused_naming_the_page(tmp_path: Path, loader: type) -> None:
    path = tmp_path / "page.json"
    path.write_text(json.dumps({**DOCUMENT, "content": _page("", "bad \ud800 text")}), encoding="utf-8")
    with pytest.raises(HtmlLoadException, match=r"page\.json holds the character '\\ud800' at position \d+"):
        loader().load(str(path))
    with pytest.raises(HtmlLoadException, match="given as text holds the character"):
        loader().load(_page("", "bad \udfff"))


def _ibm420_page(markup_codec: str) -> bytes:
    # IBM420 (EBCDIC Arabic) has no codec: its letters sit at 0x42-0xFE, a space is 0x40, a line end 0x25 or 0x15.
    letters = bytes(range(0x42, 0xFF)).replace(b"\x4c", b"").replace(b"\x6e", b"")
    words = b"\x40".join(letters[i : i + 5] for i in range(0, len(letters), 5))
    head, tail = (
        part.encode(markup_codec)
        for part in ("<html><head><meta charset='IBM420'><title>t</title></head><body><p>", "</p></body></html>")
    )
    return head + words + b"\x25\x15" + words + tail


@pytest.mark.parametrize("markup_codec", ["ascii", "cp500"], ids=["ascii-markup", "ebcdic-markup"])
def test_a_page_in_a_code_page_without_a_codec_loads_garbled(
    tmp_path: Path, markup_codec: str, capsys: pytest.CaptureFixture[str]
) -> None:
    path = tmp_path / "ibm420.html"
    path.write_bytes(_ibm420_page(markup_codec))
    flat = HTMLFlatLoader().load(str(path))
    nested = HTMLNestedParser().parse(HTMLNestedLoader().load(str(path)))
    assert all(len("".join(e["text"] for e in elements)) > 100 for elements in (flat, nested))
    assert capsys.readouterr().out == ""
