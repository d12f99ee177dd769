"""An address that urllib cannot split (a CMS's broken link, an unclosed IPv6 bracket) costs neither the page nor the
element: it keeps its text and its address as written, with a debug line, on both roads and in every attribute that
holds one; so does a page whose own address cannot be split."""

from __future__ import annotations

import json
import logging
from pathlib import Path

import pytest

from kavo_ferrant.loader.html import HTMLFlatLoader, HTMLNestedLoader
from kavo_ferrant.loader.html.utils import html_utils
from kavo_ferrant.parser.html import HTMLFlatParser

GUARDIAN_LINK = "http://[http://www.theguardian.com/..."
ARTICLE = " ".join(f"word{number}" for number in range(540))

UNSPLITTABLE = {
    "cms-broken-link": GUARDIAN_LINK,
    "unclosed-ipv6-bracket": "http://[::1/picture.png",
    "bracketed-name": "https://[not-an-address]/x",
    "closing-bracket-alone": "http://a]b/",
    "scheme-relative": "//[v1.x/a",
    "invalid-after-nfkc": "http://exa\uff03mple.com/",
}


def _page(body: str) -> str:
    return f"<html><head><title>News</title></head><body>{body}</body></html>"


@pytest.mark.parametrize("address", UNSPLITTABLE.values(), ids=UNSPLITTABLE.keys())
def test_a_link_urllib_cannot_split_keeps_its_text_and_address_and_the_page_reads(
    address: str, caplog: pytest.LogCaptureFixture
) -> None:
    page = _page(f'<p>{ARTICLE}</p><p>See <a href="{address}">the story</a> here.</p>')

    with caplog.at_level(logging.DEBUG, logger=html_utils.__name__):
        flat = [element["text"] for element in HTMLFlatLoader().load(page)]
    nested = HTMLNestedLoader().load(page)

    assert flat == ["News", ARTICLE, f"See [the story]({address}) here."]
    assert nested[1]["content"][1] == {"tag": "a", "href": address, "class": None, "content": [{"tag": "text", "content": "the story"}]}
    assert any(address in record.getMessage() and record.levelno == logging.DEBUG for record in caplog.records)


@pytest.mark.parametrize(
    ("markup", "shown"),
    [
        (f'<img src="{GUARDIAN_LINK}" alt="a picture">', None),
        (f'<iframe src="{GUARDIAN_LINK}"></iframe>', f"({GUARDIAN_LINK})"),
        (f'<embed src="{GUARDIAN_LINK}"></embed>', f"({GUARDIAN_LINK})"),
        (f'<video src="{GUARDIAN_LINK}"></video>', GUARDIAN_LINK),
        (f'<audio><source src="{GUARDIAN_LINK}" type="audio/ogg"></audio>', GUARDIAN_LINK),
        (f'<a href="{GUARDIAN_LINK}"><img src="/p.png"></a>', None),
    ],
    ids=["img", "iframe", "embed", "video", "audio-source", "linked-picture"],
)
def test_every_address_of_a_page_that_urllib_cannot_split_stays_as_written(markup: str, shown: str | None) -> None:
    """Given an absolute page address, relative ones are resolved: the one that cannot be is kept."""
    elements = HTMLFlatLoader().load(_page(f"<p>before</p>{markup}<p>after</p>"), element_metadata=_given("https://news.example/a/b.html"))
    texts = [element["text"] for element in elements]

    assert texts[:2] == ["News", "before"] and texts[-1] == "after"
    media = [item["media_content"] for element in elements for item in element["metadata"].get("media") or []]
    if shown is not None:
        assert shown in texts
    else:
        assert GUARDIAN_LINK in media or any(element["metadata"].get("href") == GUARDIAN_LINK for element in elements)


def _given(source: str) -> dict[str, str]:
    return {"source": source, "source_type": "html", "loaded_datetime": "2026-01-02 03:04:05"}


def test_a_page_whose_own_address_urllib_cannot_split_reads_with_its_addresses_as_written(tmp_path: Path) -> None:
    document = tmp_path / "page.json"
    body = '<p>Read <a href="more.html">more</a></p><img src="img/a.png"><iframe src="f.html"></iframe>'
    document.write_text(json.dumps({"content": _page(body), "element_metadata": _given("http://[broken/page.html")}))

    elements = HTMLFlatLoader().load(str(document))
    parsed = HTMLFlatParser().parse(elements)

    assert [element["text"] for element in elements][1:] == ["Read [more](more.html)", elements[2]["text"], "(f.html)"]
    assert elements[2]["metadata"]["media"][0]["media_content"] == "img/a.png"
    assert "Read [more](more.html)" in [element["text"] for element in parsed]
    assert HTMLNestedLoader().load(str(document))[0]["content"][1]["href"] == "more.html"
