from __future__ import annotations

import base64
import io
import logging

import pytest
from media_files import gif_frames, picture, truncated_png, ztxt_broken_png
from PIL import Image, UnidentifiedImageError

from kavo_ferrant.loader.image import ImageLoader


def media_bytes(element: dict) -> bytes:
    (item,) = element["metadata"]["media"]
    return base64.b64decode(item["media_content"])


@pytest.fixture
def write(tmp_path):
    def write(name: str, data: bytes | str) -> str:
        path = tmp_path / name
        path.write_bytes(data if isinstance(data, bytes) else data.encode())
        return str(path)

    return write


def test_a_jpeg_without_extension_loads_as_its_very_bytes(write):
    jpeg = picture(image_format="JPEG")
    path = write("photo", jpeg)

    (element,) = ImageLoader().load(path, loaded_elements=[{"text": "earlier"}])

    item = element["metadata"]["media"][0]
    assert element["text"] == "[" + item["media_id"] + "]"
    assert element["structure"] == "image"
    assert list(element["metadata"]) == ["source", "source_type", "loaded_datetime", "media"]
    assert element["metadata"]["source"] == "photo"
    assert element["metadata"]["source_type"] == "image"
    assert (item["media_type"], item["media_content_type"]) == ("image", "base64")
    assert media_bytes(element) == jpeg


def test_an_animated_gif_gives_one_single_frame_gif_per_frame(write):
    elements = ImageLoader().load(write("anim.gif", gif_frames(3)), original_source="https://example.id/anim.gif")

    assert len(elements) == 3
    assert len({element["text"] for element in elements}) == 3
    assert {element["metadata"]["loaded_datetime"] for element in elements} == {elements[0]["metadata"]["loaded_datetime"]}
    assert {element["metadata"]["source"] for element in elements} == {"https://example.id/anim.gif"}
    for index, element in enumerate(elements):
        with Image.open(io.BytesIO(media_bytes(element))) as frame:
            assert (frame.format, getattr(frame, "n_frames", 1)) == ("GIF", 1)
            assert frame.convert("L").getpixel((0, 0)) != Image.open(io.BytesIO(media_bytes(elements[index - 1]))).convert("L").getpixel((0, 0))


def test_a_one_frame_gif_keeps_its_bytes(write):
    gif = gif_frames(1)
    (element,) = ImageLoader().load(write("one.gif", gif), original_source="")
    assert media_bytes(element) == gif
    assert element["metadata"]["source"] == "one.gif"


def test_a_png_refused_for_its_ztxt_chunk_loads_without_it(write):
    broken, repaired = ztxt_broken_png()
    (element,) = ImageLoader().load(write("broken.png", broken))
    assert media_bytes(element) == repaired


@pytest.mark.parametrize(
    ("name", "content", "error", "message"),
    [
        pytest.param("notes.png", "plain text, not a picture", ValueError, "File is not a valid image file.", id="text-named-png"),
        pytest.param("logo.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>', UnidentifiedImageError, None, id="svg"),
        pytest.param("cut.png", truncated_png(), OSError, None, id="truncated-png"),
    ],
)
def test_files_that_are_no_loadable_picture_fail(write, name, content, error, message):
    with pytest.raises(error) as raised:
        ImageLoader().load(write(name, content))
    if message:
        assert str(raised.value) == message


def test_a_missing_path_and_a_folder(tmp_path, caplog):
    missing = str(tmp_path / "absent.png")
    with pytest.raises(FileNotFoundError, match="^File .*absent.png does not exist.$"):
        ImageLoader().load(missing)
    with pytest.raises(ValueError, match="^File is not a valid image file.$"):
        ImageLoader().load(str(tmp_path))

    with caplog.at_level(logging.ERROR):
        assert ImageLoader().is_image_file(missing) is False
    assert "Error checking if file is a valid image file: " in caplog.text
