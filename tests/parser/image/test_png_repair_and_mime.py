from __future__ import annotations

import base64
import io
import logging
from pathlib import Path

import pytest
from media_files import b64, element, gif_frames, image_item, picture, ztxt_broken_png
from PIL import Image

from kavo_ferrant.exceptions import UnexpectedError
from kavo_ferrant.parser.exceptions import InvalidConfigError
from kavo_ferrant.parser.image import ImageMIMENormalizationParser, ImagePngRepairParser
from kavo_ferrant.parser.image import image_mime_normalization_parser as mime_module


def one_item(elements: list[dict]) -> dict:
    (only,) = elements
    (item,) = only["metadata"]["media"]
    return item


def decoded(item: dict) -> bytes:
    return base64.b64decode(item["media_content"])


def opened(data: bytes) -> Image.Image:
    return Image.open(io.BytesIO(data))


# PNG repair


@pytest.mark.parametrize("prefix", ["", "data:image/png;base64,"], ids=["plain", "data-url"])
def test_a_png_refused_for_its_ztxt_is_stored_without_it(prefix, caplog):
    broken, repaired = ztxt_broken_png()
    with caplog.at_level(logging.INFO):
        item = one_item(ImagePngRepairParser().parse([element(media=[image_item(prefix + b64(broken), "image_z")])]))
    assert item["media_content"] == prefix + b64(repaired)
    assert "Repaired PNG with id image_z" in caplog.messages


@pytest.mark.parametrize(
    "item",
    [
        pytest.param(image_item(b64(picture(image_format="JPEG"))), id="jpeg"),
        pytest.param(image_item("data:image/png;base64,\n" + b64(picture())), id="readable-png-data-url"),
        pytest.param(image_item(b64(ztxt_broken_png()[0]), content_type="url"), id="url-item"),
        pytest.param(image_item("<svg/>", media_type="video", content_type="url"), id="other-type"),
    ],
)
def test_media_that_need_no_repair_pass_unchanged(item, caplog):
    before = dict(item)
    with caplog.at_level(logging.DEBUG):
        assert one_item(ImagePngRepairParser().parse([element(media=[item])])) == before
    assert not [record for record in caplog.records if record.name == "ImagePngRepairParser"]


def test_an_unrepairable_png_is_kept_with_a_warning_and_elements_get_a_media_list(caplog):
    signature_only = b"\x89PNG\r\n\x1a\n" + b"garbage without chunks"
    elements = [element(media=[image_item(b64(signature_only), "image_x")]), element("plain text", "paragraph")]
    with caplog.at_level(logging.WARNING):
        out = ImagePngRepairParser().parse(elements)
    assert out[0]["metadata"]["media"][0]["media_content"] == b64(signature_only)
    assert out[1]["metadata"]["media"] == []
    assert "Failed to repair PNG with id image_x" in caplog.messages
    assert ImagePngRepairParser().parse([]) == []


def test_a_payload_of_wrong_length_fails_the_call():
    with pytest.raises(UnexpectedError):
        ImagePngRepairParser().parse([element(media=[image_item("iVBORw0KGgo")])])


# MIME normalisation


def test_defaults_keep_png_bytes_and_turn_a_jpeg_and_a_gif_into_png():
    png = picture()
    jpeg = picture(image_format="JPEG")
    parsed = ImageMIMENormalizationParser().parse(
        [element(media=[image_item("data:image/png;base64," + b64(png)[:10] + "\n" + b64(png)[10:], "a"), image_item(b64(jpeg), "b"), image_item(b64(gif_frames(3)), "c")])]
    )
    first, second, third = parsed[0]["metadata"]["media"]
    assert first["media_content"] == b64(png)
    assert opened(decoded(second)).format == "PNG"
    assert opened(decoded(third)).format == "PNG"

    kept = ImageMIMENormalizationParser(supported_mime_types={"image/jpeg"}).parse([element(media=[image_item(b64(jpeg))])])
    assert decoded(one_item(kept)) == jpeg


def test_jpeg_target_flattens_rgba_on_white_and_keeps_modes_jpeg_cannot_hold(caplog):
    transparent = picture("RGBA", color=(0, 0, 0, 0))
    parser = ImageMIMENormalizationParser("image/jpeg")
    with caplog.at_level(logging.WARNING):
        parsed = parser.parse(
            [element(media=[image_item(b64(transparent), "rgba"), image_item(b64(picture("P", color=3)), "p"), image_item(b64(picture("LA", color=(9, 9))), "la")])]
        )
    rgba, palette, grey_alpha = parsed[0]["metadata"]["media"]
    flattened = opened(decoded(rgba))
    assert (flattened.format, flattened.mode, flattened.getpixel((1, 1))) == ("JPEG", "RGB", (255, 255, 255))
    assert decoded(palette) == picture("P", color=3)
    assert decoded(grey_alpha) == picture("LA", color=(9, 9))
    assert "Failed to normalize image with id p" in caplog.messages
    assert "Failed to normalize image with id la" in caplog.messages


@pytest.mark.parametrize(("kind", "target", "result_format"), [("emf", "image/png", "PNG"), ("wmf", "image/png", "PNG"), ("emf", "image/jpeg", "JPEG")])
def test_metafiles_are_rendered_by_inkscape(metafiles, kind, target, result_format, caplog):
    with caplog.at_level(logging.INFO):
        item = one_item(ImageMIMENormalizationParser(target).parse([element(media=[image_item(b64(metafiles[kind]), "meta")])]))
    rendered = opened(decoded(item))
    assert rendered.format == result_format
    assert rendered.size[0] >= 40
    assert "Failed to normalize image with id meta" not in caplog.messages


@pytest.mark.parametrize(
    ("script", "timeout"),
    [
        pytest.param("exit 3", None, id="failing-exit"),
        pytest.param("exit 0", None, id="no-output"),
        pytest.param("sleep 30", 1, id="time-out"),
    ],
)
def test_a_failing_inkscape_leaves_the_picture_as_it_came(fake_inkscape, monkeypatch, metafiles, caplog, script, timeout):
    if timeout:
        monkeypatch.setattr(mime_module, "_INKSCAPE_TIMEOUT_SECONDS", timeout)
    record = fake_inkscape(script)
    with caplog.at_level(logging.INFO):
        item = one_item(ImageMIMENormalizationParser().parse([element(media=[image_item("data:image/emf;base64," + b64(metafiles["emf"]), "meta")])]))
    assert decoded(item) == metafiles["emf"]
    assert item["media_content"] == b64(metafiles["emf"])
    arguments = record.read_text().split()
    assert arguments[0].endswith("/input.emf")
    assert arguments[1:3] == ["--export-type=png", "--export-filename"]
    assert arguments[3].endswith("/output.png")
    assert "Image with id meta has mime type application/octet-stream; defaulting Inkscape input to EMF" in caplog.messages
    assert any(message.startswith("Failed to convert EMF to PNG using Inkscape: ") for message in caplog.messages)
    assert "Failed to normalize image with id meta" in caplog.messages
    # Inkscape's profile and caches live in the conversion's folder, which is gone afterwards.
    home = next(line for line in (record.parent / "inkscape-calls.env").read_text().splitlines() if line.startswith("HOME="))
    assert home[len("HOME=") :] == str(Path(arguments[0]).parent)
    assert not Path(arguments[0]).parent.exists()


def test_svg_and_other_items_are_left_alone(caplog):
    svg = b'<svg xmlns="http://www.w3.org/2000/svg" width="4" height="4"/>'
    url_item = image_item("https://example.id/a.jpg", content_type="url")
    with caplog.at_level(logging.WARNING):
        parsed = ImageMIMENormalizationParser().parse([element(media=[image_item(b64(svg), "svg"), dict(url_item)]), element("text", "paragraph")])
    assert decoded(parsed[0]["metadata"]["media"][0]) == svg
    assert parsed[0]["metadata"]["media"][1] == url_item
    assert parsed[1]["metadata"]["media"] == []
    assert "Failed to normalize image with id svg" in caplog.messages


@pytest.mark.parametrize("target", ["image/gif", "IMAGE/PNG"])
def test_unsupported_targets_are_refused(target):
    with pytest.raises(InvalidConfigError) as raised:
        ImageMIMENormalizationParser(target)
    assert str(raised.value) == f"The image target format {target!r} is not supported. Please use one of: image/jpeg, image/png."


def test_a_list_of_supported_types_and_unpadded_base64_fail():
    with pytest.raises(UnexpectedError):
        ImageMIMENormalizationParser(supported_mime_types=["image/jpeg"])
    with pytest.raises(UnexpectedError):
        ImageMIMENormalizationParser().parse([element(media=[image_item("iVBORw0KGgo")])])
