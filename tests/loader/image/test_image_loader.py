from __future__ import annotations

import base64
import io
import logging
import re
import subprocess
import sys

import pytest
from media_files import delta_gif, gif_frames, picture, truncated_png, ztxt_broken_png
from PIL import Image, UnidentifiedImageError

from kavo_ferrant.loader.exceptions import UnreadableImageError
from kavo_ferrant.loader.image import ImageLoader, image_loader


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
        pytest.param("notes.png", "plain text, not a picture", UnreadableImageError, "File is not a valid image file. {path!r} holds no "
                     "picture by its content (its MIME type is no image type); check that it is an image file.", id="text-named-png"),
        pytest.param("empty.jpg", b"", UnreadableImageError, "File is not a valid image file. {path!r} holds no picture", id="empty"),
        pytest.param("logo.svg", '<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>', UnidentifiedImageError, None, id="svg"),
        pytest.param("cut.png", truncated_png(), OSError, None, id="truncated-png"),
    ],
)
def test_files_that_are_no_loadable_picture_fail(write, name, content, error, message):
    path = write(name, content)
    with pytest.raises(error) as raised:
        ImageLoader().load(path)
    if message:
        assert str(raised.value).startswith(message.format(path=path))


def test_a_missing_path_and_a_folder(tmp_path, caplog):
    missing = str(tmp_path / "absent.png")
    # Refused at the door that every file loader shares, each naming the path.
    with pytest.raises(FileNotFoundError) as raised:
        ImageLoader().load(missing)
    assert raised.value.filename == missing
    with pytest.raises(UnreadableImageError, match=f"^Cannot read {re.escape(repr(str(tmp_path)))}: it is a folder"):
        ImageLoader().load(str(tmp_path))

    with caplog.at_level(logging.ERROR):
        assert ImageLoader().is_image_file(missing) is False
    assert "Error checking if file is a valid image file: " in caplog.text


BUDGET_CHILD = """
import resource, sys
resource.setrlimit(resource.RLIMIT_AS, (3 << 30, 3 << 30))
resource.setrlimit(resource.RLIMIT_CPU, (30, 30))
from kavo_ferrant.loader.image import ImageLoader
try:
    ImageLoader().load(sys.argv[1])
except ValueError as error:
    print(error)
"""


def test_the_pixel_budget_counts_every_frame_of_an_image(write):
    """3,000 one-pixel delta frames on an 800 x 800 canvas: 69 KB on disk, 1.9 G pixels to decode."""
    path = write("bomb.gif", delta_gif(3000, (800, 800)))
    result = subprocess.run([sys.executable, "-c", BUDGET_CHILD, path], capture_output=True, text=True, timeout=300)
    assert result.returncode == 0, result.stderr[-2000:]
    assert result.stdout.startswith(f"Refusing to read {path!r}: its 3000 frames of 800 x 800 pixels come to 1920000000 pixels, above the limit of 178956970 pixels")


@pytest.mark.parametrize(
    ("content", "budget", "elements"),
    [
        pytest.param(gif_frames(3), 3 * 8 * 8, 3, id="frames-at-the-budget"),
        pytest.param(gif_frames(3), 3 * 8 * 8 - 1, None, id="frames-one-pixel-over"),
        pytest.param(picture(size=(16, 12)), 16 * 12, 1, id="single-at-the-budget"),
        pytest.param(picture(size=(16, 12)), 16 * 12 - 1, None, id="single-one-pixel-over"),
    ],
)
def test_the_pixel_budget_is_inclusive(write, monkeypatch, content, budget, elements):
    monkeypatch.setattr(image_loader, "MAX_TOTAL_PIXELS", budget)
    path = write("picture.gif", content)
    if elements is None:
        with pytest.raises(ValueError, match=f"above the limit of {budget} pixels for all frames of an image"):
            ImageLoader().load(path)
    else:
        assert len(ImageLoader().load(path)) == elements
