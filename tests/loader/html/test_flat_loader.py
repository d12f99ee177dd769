"""The flat road: pages through HTMLFlatLoader and HTMLFlatParser."""

from __future__ import annotations

import json
from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.loader.html import HTMLFlatLoader
from kavo_ferrant.loader.html.exception import HtmlLoadException
from kavo_ferrant.loader.html.utils.removed_components import RemovedComponents
from kavo_ferrant.parser.html import HTMLFlatParser

SITE = "https://site.example/docs/page.html"
GIVEN = {"source": SITE, "source_type": "html", "loaded_datetime": "2026-01-02 03:04:05"}


def html(body: str, title: str = "") -> str:
    head = f"<title>{title}</title>" if title else ""
    return f"<html><head>{head}</head><body>{body}</body></html>"


def load(body: str, **kwargs: Any) -> list[dict[str, Any]]:
    return HTMLFlatLoader().load(html(body), **kwargs)


def texts(elements: list[dict[str, Any]]) -> list[tuple[str, list[str]]]:
    return [(e["text"], e["metadata"].get("html_tags")) for e in elements]


def media_id(element: dict[str, Any]) -> str:
    return element["metadata"]["media"][0]["media_id"]


def test_title_heads_the_elements_and_every_element_carries_the_head() -> None:
    elements = HTMLFlatLoader().load(
        "<html><head><title>T</title><meta name='description' content='d'></head><body>Hi <b>there</b></body></html>"
    )
    assert texts(elements) == [("T", ["title"]), ("Hi", ["body"]), ("there", ["body", "b"])]
    assert all(e["metadata"]["description"] == "d" and e["metadata"]["source"] == "result" for e in elements)
    assert elements[0]["structure"] == "title"


def test_a_web_document_json_loads_with_its_metadata(tmp_path: Path) -> None:
    path = tmp_path / "page.json"
    document = {"content": html("<p>Read <a href='next.html'>on</a></p>"), "element_metadata": {**GIVEN, "depth": 1}}
    path.write_text(json.dumps(document), encoding="utf-8")
    [paragraph] = HTMLFlatLoader().load(str(path))
    assert paragraph["text"] == "Read [on](https://site.example/docs/next.html)"
    assert (paragraph["metadata"]["source"], paragraph["metadata"]["depth"]) == (SITE, 1)


def test_nested_lists_and_an_ordered_list_of_ten() -> None:
    [nested] = load("<ul><li>A<ul><li>x</li><li>y</li></ul></li><li>B</li></ul>")
    assert nested["text"] == "- A \n  - x\n  - y\n- B"
    [ordered] = load("<ol>" + "".join(f"<li>item {i}<br>more</li>" for i in range(1, 11)) + "</ol>")
    lines = ordered["text"].split("\n")
    assert lines[:2] == ["1. item 1", "   more"] and lines[-2:] == ["10. item 10", "    more"]


def test_links_around_images_keep_the_image_as_its_own_element() -> None:
    elements = load("<a href='x.html'><img src='a.png' alt='A'></a><a href='y.html'>Hello <img src='b.png'></a>")
    only_image, link, image = elements
    assert (only_image["metadata"]["html_tags"], only_image["metadata"]["href"]) == (["body", "a", "img"], "x.html")
    assert only_image["metadata"]["alternate_text"] == "A"
    assert link["text"] == f"[Hello [{media_id(image)}]](y.html)"
    assert link["metadata"]["media"] == image["metadata"]["media"]
    assert image["metadata"]["href"] == "y.html"


def test_a_paragraph_with_several_children_is_one_element() -> None:
    [paragraph] = load("<p>One <em>two</em><br>three <span>four</span></p>")
    assert (paragraph["text"], paragraph["metadata"]["html_tags"]) == ("One two\nthree four", ["body", "p"])


def test_tables_with_spans_sections_and_caption() -> None:
    elements = load(
        "<table><caption>Prices</caption><thead><tr><th>Item</th><th>Qty</th></tr></thead>"
        "<tbody><tr><td rowspan='2'>Fruit</td><td>3</td></tr><tr><td>12</td></tr></tbody>"
        "<tfoot><tr><td>Total</td><td>15</td></tr></tfoot></table>"
    )
    table, caption = elements
    assert table["metadata"]["raw_table"] == [["Item", "Qty"], ["Fruit", "3"], ["Fruit", "12"], ["Total", "15"]]
    assert table["text"].splitlines()[0].split("|")[1].strip() == "Item"
    assert (table["structure"], table["metadata"]["html_tags"]) == ("table", ["body", "table"])
    assert "row_item" not in table["metadata"]
    assert texts([caption]) == [("Prices", ["body", "caption"])]


def test_a_caption_whose_text_stands_in_a_cell_goes_with_the_table() -> None:
    table, caption = load("<table><caption>Total</caption><tr><td>Total</td><td>9</td></tr></table>")
    assert caption["text"] == "Total" and "media" not in caption["metadata"]
    assert table["metadata"]["media"] == []


def test_text_standing_directly_in_a_row_is_no_cell_and_shows_before_the_table() -> None:
    stray, table = load("<table><tr>stray<td>a</td><br><td>b</td></tr></table>")
    assert table["metadata"]["raw_table"] == [["Data 1", "Data 2"], ["a", "b"]]
    assert stray["text"] == "stray"


FORUM_POST = (
    "<table><tr><div id='main'><h2>Willkommen</h2>"
    "<p>Wir pflegen hier ein sehr freundschaftliches Miteinander.</p>"
    "<ul><li>Mobbing, Hetze und der gleichen werden nicht geduldet</li></ul></div></tr>"
    "<tr><td>Forum</td><td>Beitr\u00e4ge</td></tr><tr><td>Allgemein</td><td>12</td></tr>"
    "<tbody><p>Niemand verlangt, dass sich ein Mitglied jeden Tag einloggen soll.</p></tbody></table>"
    "<p>Impressum</p>"
)


def test_content_of_a_table_outside_its_cells_is_read_before_the_table_in_document_order() -> None:
    elements = load(FORUM_POST)

    assert [element["text"] for element in elements] == [
        "Willkommen",
        "Wir pflegen hier ein sehr freundschaftliches Miteinander.",
        "- Mobbing, Hetze und der gleichen werden nicht geduldet",
        "Niemand verlangt, dass sich ein Mitglied jeden Tag einloggen soll.",
        elements[4]["text"],
        "Impressum",
    ]
    assert elements[4]["metadata"]["raw_table"] == [["Data 1", "Data 2"], ["Forum", "Beitr\u00e4ge"], ["Allgemein", "12"]]
    assert elements[1]["metadata"]["html_tags"] == ["body", "div", "p"]


def test_images_in_cells_follow_their_table() -> None:
    table, image = load("<table><tr><th>Pic</th></tr><tr><td><img src='c.png'></td></tr></table>")
    assert f"[{media_id(image)}]" in table["text"]
    assert table["metadata"]["media"] == image["metadata"]["media"]


def test_script_and_style_are_dropped_by_default_and_kept_on_request() -> None:
    body = "<script>var secret = 1;</script><style>p {}</style><p>kept</p>"
    assert texts(load(body)) == [("kept", ["body", "p"])]

    class KeepAll(RemovedComponents):
        def get_html_tags(self) -> list[str]:
            return []

    assert [text for text, _ in texts(load(body, removed_components=KeepAll()))] == ["var secret = 1;", "p {}", "kept"]


def test_removed_classes_drop_whole_subtrees() -> None:
    class NoAds(RemovedComponents):
        def get_partial_class(self) -> list[str]:
            return ["ad"]

    assert texts(load("<div class='box ad'><p>buy</p><img src='x.png'></div><p>ok</p>", removed_components=NoAds())) == [
        ("ok", ["body", "p"])
    ]


def test_a_failure_names_every_level_down_to_the_failing_tag(monkeypatch: pytest.MonkeyPatch) -> None:
    from kavo_ferrant.loader.html.flat import html_flat_merger

    def broken(*_: Any) -> Any:
        raise RuntimeError("boom")

    monkeypatch.setitem(html_flat_merger.TAG_HANDLERS, "p", broken)
    with pytest.raises(HtmlLoadException) as caught:
        load("<section><div><p>x</p></div></section>")
    assert caught.value.message == (
        "Failed to process HTML tag <body>: Failed to process HTML tag <section>: "
        "Failed to process HTML tag <div>: Failed to process HTML tag <p>: boom"
    )
    assert isinstance(caught.value.__cause__.__cause__.__cause__.__cause__, RuntimeError)


def test_head_failures_are_not_wrapped() -> None:
    with pytest.raises(HtmlLoadException, match="^Failed to get metadata from response: element_metadata should"):
        load("<p>x</p>", element_metadata={"source_type": "html"})


def test_spans_read_as_browsers_read_them_and_nothing_is_printed(capsys: pytest.CaptureFixture[str]) -> None:
    elements = load(
        "<table><tr><td rowspan='2px'>a</td><td>b</td></tr><tr><td>c</td></tr></table>"
        "<table><tr><td>a</td><td colspan=''>b</td></tr><tr><td colspan='2.5'>c</td><td>d</td></tr></table>"
        "<table><tr><td colspan='9000000'>wide</td><td>end</td></tr></table><table></table><p>after</p>"
    )
    assert capsys.readouterr().out == ""
    assert [e["metadata"]["raw_table"] for e in elements[:2]] == [
        [["Data 1", "Data 2"], ["a", "b"], ["a", "c"]],
        [["Data 1", "Data 2", "Data 3"], ["a", "b", ""], ["c", "c", "d"]],
    ]
    assert [e["text"] for e in elements][-1] == "after"
    wide = elements[-2]["metadata"]["raw_table"]
    assert len(wide[1]) == 1001 and wide[1][0] == wide[1][999] == "wide" and wide[1][1000] == "end"


def test_a_page_nested_past_the_limit_fails_with_the_limit_named() -> None:
    with pytest.raises(HtmlLoadException) as caught:
        load("<div>" * 1000 + "deep" + "</div>" * 1000)
    message = caught.value.message
    assert message.startswith("Failed to process HTML tag <body>: Failed to process HTML tag <div>: ")
    assert message.endswith("the page nests deeper than the limit of 512 levels (MAX_NESTING_DEPTH)")
    assert message.count("Failed to process HTML tag") == 513


def test_a_page_at_the_limit_loads() -> None:
    [element] = load("<div>" * 511 + "deep" + "</div>" * 511)
    assert len(element["metadata"]["html_tags"]) == 512


def test_a_20_mb_page_loads() -> None:
    paragraph = "<p>" + "word " * 2000 + "</p>"
    body = paragraph * (20_000_000 // len(paragraph) + 1)
    elements = load(body)
    assert len(elements) == body.count("<p>") and elements[-1]["text"].startswith("word word")


@pytest.mark.parametrize(
    ("path", "structure"),
    [
        (["body", "h2"], "heading 2"),
        (["body", "header", "h1"], "header"),
        (["body", "footer", "table"], "footer"),
        (["body", "table"], "table"),
        (["body", "div", "p", "img"], "image"),
        (["body", "header", "svg"], "image"),
        (["body", "div", "video"], "video"),
        (["body", "audio"], "audio"),
        (["body", "p", "iframe"], "paragraph"),
        (["title"], "title"),
        (["body", "div"], "paragraph"),
        (["body", "H1"], "paragraph"),
        ([], "paragraph"),
    ],
)
def test_flat_parser_maps_the_outermost_tag(path: list[str], structure: str) -> None:
    elements = [{"text": "x", "structure": "table", "metadata": {"html_tags": path}}]
    assert HTMLFlatParser().parse(elements) is elements
    assert elements[0]["structure"] == structure


def test_flat_parser_refuses_an_element_without_metadata_before_changing_any() -> None:
    from kavo_ferrant.exceptions import InvalidElementsError

    elements = [{"text": "a", "metadata": {"html_tags": ["body", "h1"]}}, {"text": "b"}]
    with pytest.raises(InvalidElementsError, match="element 1 has no 'metadata' key"):
        HTMLFlatParser().parse(elements)
    assert all("structure" not in element for element in elements)


def test_flat_road_end_to_end_structures() -> None:
    page = html("<header><h1>Site</h1></header><h2>Part</h2><p>text</p><img src='i.png'>", title="T")
    elements = HTMLFlatParser().parse(HTMLFlatLoader().load(page))
    assert [(e["text"][:4], e["structure"]) for e in elements] == [
        ("T", "title"),
        ("Site", "header"),
        ("Part", "heading 2"),
        ("text", "paragraph"),
        ("[ima", "image"),
    ]


@pytest.mark.parametrize("level", range(1, 7))
def test_every_heading_level_is_one_block_with_its_structure(level: int) -> None:
    elements = HTMLFlatParser().parse(load(f"<h{level}>Part <b>one</b></h{level}>"))
    assert [(e["text"], e["structure"], e["metadata"]["html_tags"]) for e in elements] == [
        ("Part one", f"heading {level}", ["body", f"h{level}"])
    ]
