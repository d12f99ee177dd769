"""What both roads read off real page shapes: link text beside a picture, scripts and styles in
cells, tables straight inside inner tables, characters XML cannot hold, and the document URL."""

from __future__ import annotations

import json
import re
import warnings
from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.loader.html import HTMLBaseLoader, HTMLFlatLoader, HTMLNestedLoader


def page(body: str, head: str = "") -> str:
    return f"<html><head>{head}</head><body>{body}</body></html>"


def flat_texts(html: str) -> list[str]:
    """The flat road's element texts, each media id (new on every load) as "image"."""
    return [re.sub(r"image_[0-9a-f-]{36}", "image", element["text"]) for element in HTMLFlatLoader().load(html)]


def nested_cells(html: str) -> list[list[str]]:
    """The cells of the first table of the nested road."""
    found: list[list[list[str]]] = []

    def visit(node: Any) -> None:
        if isinstance(node, dict):
            if node.get("tag") == "table":
                found.append(node["content"][0]["table_content"])
            for value in node.values():
                visit(value)
        elif isinstance(node, list):
            for value in node:
                visit(value)

    visit(HTMLNestedLoader().load(html))
    return found[0]


@pytest.mark.parametrize(
    ("body", "expected"),
    [
        ("<h3><a href='https://news.example/x'><img src='a.jpg'> Title of the story</a></h3>",
         ["[[image] Title of the story](https://news.example/x)", "[image]"]),
        ("<ul><li><a href='https://news.example/y'><img src='b.jpg'><span>Caption</span></a></li></ul>",
         ["- [[image] Caption](https://news.example/y)", "[image]"]),
        ("<P><A HREF='https://news.example/z'><IMG SRC='c.jpg'>\n  Split\n  caption</A></P>",
         ["[[image] Split caption](https://news.example/z)", "[image]"]),
        ("<a href='https://news.example/o'><div><a href='https://news.example/i'><img src='d.jpg'><span>Inner</span></a></div></a>",
         ["[[[image] Inner](https://news.example/i)](https://news.example/o)", "[image]"]),
        ("<h2><a href='https://news.example/p'><img src='e.jpg'></a></h2>", ["[image]"]),
    ],
    ids=["heading-card", "list-item-card", "upper-case-split-by-line-breaks", "inside-an-outer-link", "picture-alone"],
)
def test_the_text_of_a_link_beside_its_picture_is_kept(body: str, expected: list[str]) -> None:
    assert flat_texts(page(body)) == expected


@pytest.mark.parametrize(
    ("cell", "text"),
    [
        ("Cell words<script>var ad_slot = 'x';</script>", "Cell words"),
        ("<style>.price { color: red }</style>Styled  price", "Styled price"),
        ("One<noscript>Enable scripts</noscript>Two", "One Two"),
        ("<template><b>Hidden</b></template>Shown", "Shown"),
        ("<span>Left</span><SCRIPT>x()</SCRIPT><span>Right</span>", "Left Right"),
        ("<div>Deep <table><tr><td>in<script>y()</script>ner</td></tr></table></div>", "Deep in ner"),
    ],
    ids=["script-after-words", "style-before-words", "noscript-between", "template", "upper-case-between-spans", "in-an-inner-table"],
)
def test_a_cell_holds_only_the_text_a_reader_sees(cell: str, text: str) -> None:
    cells = nested_cells(page(f"<table><tr><td>{cell}</td><td>b</td></tr><tr><td>c</td><td>d</td></tr></table>"))

    assert cells == [[text, "b"], ["c", "d"]]


INNER_TABLE = "<table><tr><td>a1</td><td>a2</td></tr><table><tr><td>b1</td><td>b2</td></tr></table></table>"
INNER_CAPTION = "<table><caption>Cap <table><tr><td>c1</td><td>c2</td></tr></table></caption><tr><td>a1</td><td>a2</td></tr></table>"


@pytest.mark.parametrize(
    ("inner", "nested", "flat"),
    [
        (INNER_TABLE, "a1 a2; b1 b2", "a1 a2<br>b1 b2"),
        (INNER_CAPTION, "Cap c1 c2; a1 a2", "a1 a2<br>Cap<br>c1 c2"),
        (INNER_TABLE.upper().replace("<TD>", "<TD>\n"), "A1 A2; B1 B2", "A1 A2<br>B1 B2"),
    ],
    ids=["table-straight-in-an-inner-table", "table-in-an-inner-caption", "upper-case-split-by-line-breaks"],
)
def test_a_table_straight_inside_an_inner_table_is_the_line_of_its_words(inner: str, nested: str, flat: str) -> None:
    html = page(f"<table><tr><td>{inner}</td><td>x</td></tr><tr><td>y</td><td>z</td></tr></table>")

    assert nested_cells(html) == [[nested, "x"], ["y", "z"]]
    [table] = flat_texts(html)
    assert "\\|" not in table
    assert table.splitlines()[2].startswith(f"| {flat} ")


# A quoted-printable-like page saved as windows-1252, its generator's name holding control bytes and NULs.
GARBLED = (
    b'<HTML><HEAD><META http-equiv=3DContent-Type content=3D"text/html; charset=3Dwindows-1252">'
    b'<META content=3D"MSHTML 6.00p\xc0l\x07\x00\x02\x00\x00\x00\x02\x00\x00\x80\xc2l\x07.6000.16850" name=3DGENERATOR>'
    b"</HEAD><BODY><P>Caf\xe9\x00 menu\x07 today\x0cand <A title=3D\"x\x01y\" href=3D\"https://a.example/\">more</A></P>"
    b"<TABLE><TR><TD>Cell\x00 one</TD><TD>two</TD></TR></TABLE></BODY></HTML>"
)
XML_INCOMPATIBLE = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\ufffe\uffff]")


def strings(value: Any) -> list[str]:
    """Every key and text in a tree of dicts and lists."""
    if isinstance(value, str):
        return [value]
    if isinstance(value, dict):
        return [text for key, item in value.items() for text in (*strings(key), *strings(item))]
    if isinstance(value, list):
        return [text for item in value for text in strings(item)]
    return []


def test_characters_that_xml_cannot_hold_never_reach_the_tree(tmp_path: Path) -> None:
    source = tmp_path / "garbled.htm"
    source.write_bytes(GARBLED)

    flat = HTMLFlatLoader().load(str(source))
    nested = HTMLNestedLoader().load(str(source))

    assert not [text for text in strings([flat, nested]) if XML_INCOMPATIBLE.search(text)]
    assert [element["text"] for element in flat][:1] == ['Café menu today and [more](3D"https://a.example/")']
    assert nested[0]["metadata"]["3DGENERATOR"] == '3D"MSHTML'
    assert nested_cells(GARBLED.decode("cp1252", "replace")) == [["Cell one", "two"]]


class Recorder:
    def __init__(self) -> None:
        self.urls: list[str] = []

    def __call__(self, url: str, *_: Any) -> list[Any]:
        self.urls.append(url)
        return []


def web_document(tmp_path: Path, source: Any) -> str:
    path = tmp_path / "page.json"
    metadata = {"source_type": "html", "loaded_datetime": "2026-01-02 03:04:05"} | ({} if source is None else {"source": source})
    path.write_text(json.dumps({"content": page("<p>x</p>"), "element_metadata": metadata}), encoding="utf-8")
    return str(path)


@pytest.mark.parametrize(
    ("make", "recorded", "document_url"),
    [
        (lambda folder: str(folder / "page.html"), "page.html", lambda folder: (folder / "page.html").as_uri()),
        (lambda folder: web_document(folder, "https://site.example/a/p.html"), "https://site.example/a/p.html", lambda _: "https://site.example/a/p.html"),
        (lambda folder: web_document(folder, "p.html"), "p.html", lambda folder: (folder / "page.json").as_uri()),
        (lambda folder: web_document(folder, None), "result", lambda folder: (folder / "page.json").as_uri()),
        (lambda _: page("<p>x</p>"), "result", lambda _: "about:blank"),
    ],
    ids=["file", "web-document", "web-document-of-a-relative-source", "web-document-without-source", "text"],
)
def test_the_page_is_parsed_at_an_absolute_url_and_keeps_its_recorded_source(tmp_path: Path, make, recorded: str, document_url) -> None:
    (tmp_path / "page.html").write_text(page("<p>x</p>"), encoding="utf-8")
    recorder = Recorder()

    HTMLBaseLoader(recorder).load(make(tmp_path))

    [url] = recorder.urls
    assert (url, url.document_url) == (recorded, document_url(tmp_path))


@pytest.mark.parametrize("loader", [HTMLFlatLoader, HTMLNestedLoader])
def test_loading_a_page_warns_of_no_relative_base_url(tmp_path: Path, loader) -> None:
    source = tmp_path / "page.html"
    source.write_text(page("<p>Text <a href='rel/x.html'>link</a></p>", "<title>T</title>"), encoding="utf-8")

    with warnings.catch_warnings():
        warnings.simplefilter("error", DeprecationWarning)
        from_file = loader().load(str(source))
        from_text = loader().load(source.read_text(encoding="utf-8"))

    assert (from_file[0]["metadata"]["source"], from_text[0]["metadata"]["source"]) == ("page.html", "result")


def comparable(elements: Any) -> str:
    """The loaded elements without what changes on every load (times and media ids)."""
    return re.sub(r"image_[0-9a-f-]{36}|\d{4}-\d\d-\d\d \d\d:\d\d:\d\d", "<varies>", json.dumps(elements, default=str))


TEMPLATE_ATTRIBUTES = {
    "link": (page('<p>Intro <a{} href="https://a.example/x">link text</a> after</p>'), ' {count}=""'),
    "picture": (page('<p>See <img{} src="https://a.example/p.png" alt="A picture"> here</p>'), ' {n}="" @click="open()"'),
    "table-cell": (page("<table><tr><th>Head</th></tr><tr><td{}>Cell</td></tr></table>"), ' {c}="" (click)="x"'),
    "upper-case": (page("<DIV{}><P>Shouted</P></DIV>").upper(), ' {COUNT}=""'),
    "frameset": ('<html><frameset><frame src="a.html"></frameset><noframes><p{}>No frames</p></noframes></html>', ' {x}=""'),
}


@pytest.mark.parametrize("loader", [HTMLFlatLoader, HTMLNestedLoader])
@pytest.mark.parametrize(("markup", "attributes"), TEMPLATE_ATTRIBUTES.values(), ids=TEMPLATE_ATTRIBUTES.keys())
def test_an_attribute_whose_name_is_no_xml_name_is_dropped_and_its_element_stays(loader, markup: str, attributes: str) -> None:
    """As a template left in a page writes it; the page reads as it would without that attribute."""
    clean = loader().load(markup.format(""))

    assert comparable(loader().load(markup.format(attributes))) == comparable(clean)
    assert clean
