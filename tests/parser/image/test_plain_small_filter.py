from __future__ import annotations

import asyncio
import logging

import pytest
from media_files import b64, element, half_black, image_item, picture

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.parser.image import ImagePlainSmallFilterParser

SOLID = b64(picture(size=(30, 30)))
HALF_BLACK = b64(half_black())


def kept(parser: ImagePlainSmallFilterParser, elements: list[dict]) -> list[str]:
    return [item["text"] for item in parser.parse(elements)]


@pytest.mark.parametrize(
    ("metadata", "is_kept"),
    [
        pytest.param({}, True, id="no-media-no-coordinates"),
        pytest.param({"coordinates": [10, 14, 200, 196]}, True, id="exactly-the-minimum"),
        pytest.param({"coordinates": [10.0, 13.9, 0, 50]}, False, id="3-wide"),
        pytest.param({"coordinates": [10.0, 13.9, 50, 0]}, False, id="3-wide-swapped"),
        pytest.param({"media": [image_item(SOLID)]}, False, id="solid-colour"),
        pytest.param({"media": [image_item("data:image/png;base64," + HALF_BLACK)]}, True, id="half-black"),
        pytest.param({"media": [image_item(SOLID), image_item(HALF_BLACK)]}, False, id="only-the-first-item-counts"),
        pytest.param({"media": [image_item("not a picture at all")], "coordinates": [0, 100, 0, 100]}, True, id="no-picture-judged-by-size"),
        pytest.param({"media": [image_item("http://127.0.0.1:9/unreachable.png", content_type="url")], "coordinates": [0, 2, 0, 100]}, False, id="unfetchable-url-too-small"),
    ],
)
def test_image_elements_are_kept_or_dropped(metadata, is_kept):
    assert kept(ImagePlainSmallFilterParser(), [element("img", **metadata)]) == (["img"] if is_kept else [])


def test_other_elements_pass_whatever_they_carry_and_the_logs_tell_why(caplog):
    elements = [
        element("tiny", coordinates=[0, 3, 0, 100]),
        element("page", "page", media=[image_item(SOLID)], coordinates=[0, 1, 0, 1]),
        element("solid", media=[image_item(SOLID)]),
        element("video", "video", media=[image_item(SOLID)]),
    ]
    with caplog.at_level(logging.DEBUG):
        assert kept(ImagePlainSmallFilterParser(), elements) == ["page", "video"]
    assert "Image too small: 3x100, minimum: 4x4" in caplog.messages
    assert "Image has very low contrast: 0.0" in caplog.messages
    assert "Image has insufficient meaningful content" in caplog.messages
    assert kept(ImagePlainSmallFilterParser(contrast_threshold=-1), [element("solid", media=[image_item(SOLID)])]) == ["solid"]
    assert ImagePlainSmallFilterParser().parse([]) == []


def test_a_url_picture_is_fetched(web_site):
    url = web_site.add("/pictures/solid.png", picture(size=(30, 30)), headers={"Content-Type": "image/png"})
    assert kept(ImagePlainSmallFilterParser(), [element("solid", media=[image_item(url, content_type="url")])]) == []


def test_it_works_inside_a_running_event_loop():
    async def host() -> list[str]:
        return kept(ImagePlainSmallFilterParser(), [element("solid", media=[image_item(SOLID)]), element("half", media=[image_item(HALF_BLACK)])])

    assert asyncio.run(host()) == ["half"]


def test_three_coordinates_fail_the_call():
    with pytest.raises(UnexpectedError):
        ImagePlainSmallFilterParser().parse([element("img", coordinates=[1, 2, 3])])
