"""The flat merger's shared operations and its text tags, on element lists given directly."""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

import pytest
from scrapy.http import HtmlResponse

from kavo_ferrant.loader.html.flat import html_flat_merger as merger
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata

Page = Callable[[str], HtmlResponse]
HEAD = ElementMetadata(source="result", source_type="html", loaded_datetime="t", title="T")


def el(text: str, tags: list[str] | None = None, **keys: Any) -> Element:
    metadata: dict[str, Any] = {"source": "child", "source_type": "html", "loaded_datetime": "t", **keys}
    if tags is not None:
        metadata["html_tags"] = tags
    return Element(text=text, metadata=metadata)


def image(media_id: str, tags: list[str] | None = None) -> Element:
    return el(f"[{media_id}]", tags or ["img"], media=[{"media_id": media_id}])


def selector(page: Page, markup: str, tag: str) -> Any:
    return page(markup).css(tag)[0]


def test_default_handler_prepends_its_tag_in_place(page: Page) -> None:
    contents = [el("a "), el("b", ["span"])]
    result = merger.merge_html_elements(selector(page, "<div></div>", "div"), contents, HEAD)
    assert result is contents and [e.metadata.html_tags for e in result] == [["div"], ["div", "span"]]


@pytest.mark.parametrize(
    ("contents", "text"),
    [
        ([el("Hello "), el("world"), el("\n"), el("next")], "Hello world\nnext"),
        ([el("Head"), el("ing", ["em"]), el(" more")], "Heading more"),
        ([el("cell"), el("\nblock\n", ["div"]), el("x", ["p"]), el("y", ["a"])], "cell block x y"),
        ([el("Intro"), el("- a\n- b", ["ul"]), el("after")], "Intro \n- a\n- b\nafter"),
        ([], ""),
        ([el("\n"), el("\n"), el("x")], "x"),
        ([el("a", ["a"], media=[{"media_id": "m1"}]), image("m1", ["a", "img"])], "a"),
        ([image("m1", ["a", "img"]), el("a", ["a"], media=[{"media_id": "m1"}])], "[m1] a"),
        ([image("m1"), image("m1")], "[m1] [m1]"),
    ],
    ids=["line-break", "inline-glued", "blocks-apart", "list-child", "empty", "leading-breaks", "image-after-carrier", "image-before", "twin-images"],
)
def test_flatten_text(contents: list[Element], text: str) -> None:
    assert merger._flatten_elements(contents, HEAD).text == text


def test_flatten_metadata_concatenates_and_the_head_wins() -> None:
    merged = merger._flatten_elements([el("a", href="x"), el("b", href="y"), el("c", href="z")], HEAD)
    assert merged.metadata.href == ["x", "y", "z"]
    assert merged.metadata.model_dump()["source"] == "result" and merged.metadata.title == "T"
    assert merger._flatten_elements([], HEAD).metadata == HEAD


@pytest.mark.parametrize(
    ("existing", "new", "combined"),
    [
        ({"k": 1}, {"k": 2, "j": 3}, {"k": 2, "j": 3}),
        ({"k": 1}, [1], [{"k": 1}, 1]),
        ([1], [2], [1, 2]),
        ([1], "x", [1, "x"]),
        ("x", ["y"], ["x", "y"]),
        ("x", "x", ["x", "x"]),
        ("x", None, ["x", None]),
    ],
)
def test_combine_metadata_rows(existing: Any, new: Any, combined: Any) -> None:
    accumulated = {"value": existing}
    result = merger._combine_metadata(accumulated, el("t", value=new))
    assert result["value"] == combined and accumulated == {"value": existing}


def test_extract_media_elements() -> None:
    first, twin, empty, no_id = image("m1"), image("m1"), el("[]", ["img"], media=[]), el("[x]", ["img"], media=[{"media_id": ""}])
    carrier = el("a", ["a"], media=[{"media_id": "m2"}])
    contents = [first, twin, empty, no_id, carrier]
    assert merger._extract_media_elements(contents) == [first] and first.metadata.html_tags == ["img"]
    assert merger._extract_media_elements(contents, "a", {"href": "x"}) == [first]
    assert (first.metadata.html_tags, first.metadata.href) == (["a", "img"], "x")


@pytest.mark.parametrize(
    ("tag", "texts", "expected"),
    [
        ("ul", ["a", "b"], "- a\n- b"),
        ("ol", ["a", "b"], "1. a\n2. b"),
        ("ul", ["A\n- x\n- y"], "- A\n  - x\n  - y"),
        ("ol", ["A\n- x\n- y"], "1. A\n   - x\n   - y"),
        ("ol", [*"abcdefghi", "p\nq"], "\n".join([*(f"{i}. {c}" for i, c in enumerate("abcdefghi", 1)), "10. p", "    q"])),
        ("ul", ["a", "\n", "b"], "- a\n- \n  \n- b"),
    ],
    ids=["ul", "ol", "ul-nested", "ol-nested", "tenth", "line-break-child"],
)
def test_list_lines(page: Page, tag: str, texts: list[str], expected: str) -> None:
    [merged] = merger._handle_list(selector(page, f"<{tag}></{tag}>", tag), [el(t) for t in texts], HEAD)
    assert (merged.text, merged.metadata.html_tags) == (expected, [tag])


def test_list_of_a_list_and_an_empty_list(page: Page) -> None:
    ul = selector(page, "<ul></ul>", "ul")
    [merged] = merger._handle_list(ul, [el("- a\n- b", ["ul"])], HEAD)
    assert merged.text == "- - a\n  - b"
    [empty] = merger._handle_list(ul, [], HEAD)
    assert empty.text == "" and empty.metadata.model_dump() == {**HEAD.model_dump(), "html_tags": ["ul"]}


def test_an_item_carrying_an_image_numbers_past_the_image(page: Page) -> None:
    ol = selector(page, "<ol></ol>", "ol")
    item = el("[m1]", ["li"], media=[{"media_id": "m1"}])
    picture = image("m1", ["li", "img"])
    merged, returned = merger._handle_list(ol, [item, picture, el("next", ["li"])], HEAD)
    assert merged.text == "1. [m1]\n2. next" and returned is picture
    assert picture.metadata.html_tags == ["ol", "li", "img"] and merged.metadata.media == [{"media_id": "m1"}]


def test_links(page: Page) -> None:
    link = selector(page, "<a href='docs/a.html'></a>", "a")
    [merged] = merger._handle_a(link, [el("text")], HEAD)
    assert (merged.text, merged.metadata.href, merged.metadata.html_tags) == ("[text](docs/a.html)", "docs/a.html", ["a"])
    [no_href] = merger._handle_a(selector(page, "<a></a>", "a"), [el("text")], HEAD)
    assert no_href.text == "[text]()"
    absolute = HEAD.model_copy(update={"source": "https://site.example/p.html"})
    [to_page] = merger._handle_a(selector(page, "<a></a>", "a"), [el("text")], absolute)
    assert to_page.text == "[text](https://site.example/p.html)"
    assert merger._handle_a(link, [], HEAD) == []


def test_media_shortcut_drops_carriers_and_keeps_images(page: Page) -> None:
    link = selector(page, "<a href='t'></a>", "a")
    listed = el("- [m1]", ["ul"], media=[{"media_id": "m1"}])
    picture = image("m1", ["ul", "li", "img"])
    assert merger._handle_a(link, [listed, picture], HEAD) == [picture]
    p = selector(page, "<p></p>", "p")
    one, two = image("m2"), image("m2")
    assert merger._handle_p(p, [one, two], HEAD) == [one]


def test_heading_inside_a_link_leaves_only_the_link_tag(page: Page) -> None:
    h2 = selector(page, "<h2></h2>", "h2")
    [heading] = merger._handle_h(h2, [el("Title")], HEAD)
    [link] = merger._handle_a(selector(page, "<a href='t'></a>", "a"), [heading], HEAD)
    assert (link.text, link.metadata.html_tags) == ("[Title](t)", ["a"])


def test_list_item_holding_only_an_image(page: Page) -> None:
    li = selector(page, "<li></li>", "li")
    picture = image("m1")
    item, returned = merger._handle_list_item(li, [picture], HEAD)
    assert (item.text, item.metadata.media, returned) == ("[m1]", [{"media_id": "m1"}], picture)
