from __future__ import annotations

import logging

import pytest
from media_files import element, image_item

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.parser import MediaFilterParser, PipelineParser
from kavo_ferrant.parser.exceptions import InvalidConfigError

SVG_DATA = "data:image/svg+xml;base64,PHN2Zz48L3N2Zz4="


def url(content: str, media_id: str = "image_u") -> dict:
    return image_item(content, media_id, content_type="url")


@pytest.mark.parametrize(
    ("mime_types", "extensions", "item", "filtered"),
    [
        pytest.param(["IMAGE/SVG+XML"], [], image_item(SVG_DATA), True, id="mime-configured-in-capitals"),
        pytest.param(["image/svg+xml"], [], image_item("  Data:Image/SVG+xml;charset=utf-8;base64,AAAA"), True, id="mixed-case-after-spaces"),
        pytest.param(["image/svg+xml"], [], image_item("data:image/svg+xml,<svg/>"), True, id="data-url-without-base64"),
        pytest.param(["image/*"], [], image_item("data:image/png;base64,AAAA"), False, id="no-wildcards"),
        pytest.param(["image/svg+xml"], [".svg"], image_item("PHN2Zz48L3N2Zz4="), False, id="bare-base64"),
        pytest.param([], [".svg"], image_item("https://x.id/icon.svg"), False, id="base64-never-by-extension"),
        pytest.param(["image/svg+xml"], [], url(SVG_DATA), True, id="url-item-holding-a-data-url"),
        pytest.param([], [".svg"], url("https://x.id/a/Icon.SVG?size=2"), True, id="path-with-query"),
        pytest.param([], [".svg"], url("https://x.id/icon.svg;v=2"), True, id="path-parameters-not-in-path"),
        pytest.param([], [".svg"], url("https://x.id/icon.png#x.svg"), False, id="fragment"),
        pytest.param([], [".svg"], url("https://x.id/proxy?file=icon.svg"), False, id="other-parameter"),
        pytest.param([], [".svg"], url("https://x.id/proxy?url=https%3A%2F%2Fcdn.id%2Ficon.svg"), True, id="url-parameter"),
        pytest.param([], [".svg"], url("https://x.id/proxy?url=https%253A%252F%252Fcdn.id%252Ficon.svg"), True, id="url-parameter-twice-encoded"),
        pytest.param([], [".svg"], url("https://x.id/p?url=%2Fa.png&url=%2Fb.svg"), True, id="second-url-parameter"),
        pytest.param([], [".svg"], url("https://x.id/icon.svg "), False, id="trailing-space"),
        pytest.param([], ["svg"], url("https://x.id/imagesvg"), True, id="extension-without-dot"),
        pytest.param([], [""], url("https://x.id/a.png"), True, id="empty-extension"),
        pytest.param([], [".svg"], url("http://[::1/icon.svg"), False, id="unparsable-url"),
    ],
)
def test_which_items_are_filtered(mime_types, extensions, item, filtered):
    parsed = MediaFilterParser(mime_types, extensions).parse([element("para", "paragraph", media=[item])])
    assert ("media" not in parsed[0]["metadata"]) is filtered


def test_references_and_media_less_media_elements_go(caplog):
    elements = [
        element("Intro [image_a]\n\n   [image_b]\n \n\nEnd\twith  tab", "paragraph", media=[image_item("AAAA", "image_a"), url("https://x.id/b.svg", "image_b")]),
        element("[image_c] see [image_b]", "image", media=[url("https://x.id/c.svg", "image_c")]),
        element("all gone", "page", media=[url("https://x.id/d.svg", "image_d")]),
        element("no media", "video"),
        element("empty", "audio", media=[]),
        element("table [image_b]", "table"),
        element("empty content", "paragraph", media=[image_item("", "image_e")]),
    ]
    with caplog.at_level(logging.DEBUG):
        parsed = MediaFilterParser([], [".svg"]).parse(elements)

    assert [item["text"] for item in parsed] == ["Intro [image_a]\nEnd\twith tab", "all gone", "table [image_b]", "empty content"]
    assert parsed[0]["metadata"]["media"] == [image_item("AAAA", "image_a")]
    assert "media" not in parsed[1]["metadata"]
    assert parsed[3]["metadata"]["media"] == [image_item("", "image_e")]
    assert (
        "MediaFilterParser filtered 3 out of 5 media items (2 remaining) from source=doc.pdf. "
        "Filtered media IDs: image_b, image_c, image_d"
    ) in caplog.messages
    assert "Filtering out media (media_id=image_b, source=doc.pdf): https://x.id/b.svg" in caplog.messages


def test_long_contents_are_cut_in_the_log_and_the_input_is_left_alone(caplog):
    content = "data:image/svg+xml;base64," + "A" * 200
    elements = [element("[image_s]", "image", media=[image_item(content, "image_s")])]
    with caplog.at_level(logging.DEBUG):
        assert PipelineParser().parse(elements) == elements
        parser = PipelineParser()
        parser.add_parser(MediaFilterParser(["image/svg+xml"], []))
        assert parser.parse(elements) == []
    assert f"Filtering out media (media_id=image_s, source=doc.pdf): {content[:50]}..." in caplog.messages
    assert elements[0]["metadata"]["media"][0]["media_content"] == content


def test_nothing_with_media_logs_no_summary(caplog):
    with caplog.at_level(logging.INFO):
        parsed = MediaFilterParser(["image/svg+xml"], []).parse([{"text": "t", "metadata": element()["metadata"]}])
    assert parsed[0]["structure"] == "uncategorized"
    assert not [record for record in caplog.records if record.levelno == logging.INFO]


def test_configuration_errors():
    with pytest.raises(InvalidConfigError) as raised:
        MediaFilterParser([], [])
    assert "No media type or file extension was selected for filtering. Please provide at least one MIME type or file extension." in str(raised.value)
    with pytest.raises(UnexpectedError):
        MediaFilterParser(None, [".svg"])
    with pytest.raises(UnexpectedError):
        MediaFilterParser([], [".svg"]).parse([element(media=[{"media_content": "x"}])])
