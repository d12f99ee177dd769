from __future__ import annotations

import base64
import io
import logging
from typing import Any

import pymupdf
import pytest
from PIL import Image

from kavo_ferrant.loader.pdf.pymupdf_utils import (
    _fused,
    _inverse,
    convert_page_to_image_base64,
    create_page_element,
    extract_image_element,
    find_related_link,
    fix_image_with_transform,
)
from kavo_ferrant.model.element_metadata import ElementMetadata

BASE = ElementMetadata(source="doc.pdf", source_type="pdf", loaded_datetime="2024-05-06 07:08:09", extra_key="dropped")


def two_colour_picture(size: tuple[int, int], split: str, image_format: str = "PNG") -> bytes:
    """Red in the first half (left or top), blue in the second."""
    picture = Image.new("RGB", size, (0, 0, 255))
    width, height = size
    first_half = (0, 0, width // 2, height) if split == "vertical" else (0, 0, width, height // 2)
    picture.paste((255, 0, 0), first_half)
    buffer = io.BytesIO()
    picture.save(buffer, image_format)
    return buffer.getvalue()


def decoded(image_bytes: bytes) -> Image.Image:
    picture = Image.open(io.BytesIO(image_bytes))
    picture.load()
    return picture


def is_red(pixel: tuple[int, ...]) -> bool:
    return pixel[0] > 200 and pixel[2] < 50


def is_blue(pixel: tuple[int, ...]) -> bool:
    return pixel[2] > 200 and pixel[0] < 50


def test_upright_placement_in_own_density_keeps_the_pixels() -> None:
    source = two_colour_picture((100, 50), "vertical")
    result = decoded(fix_image_with_transform(source, (200, 0, 0, 100, 5, 5)))
    assert (result.format, result.size) == ("PNG", (100, 50))
    assert result.tobytes() == decoded(source).convert("RGB").tobytes()


@pytest.mark.parametrize(
    ("size", "split", "transform", "output_size", "red_at", "blue_at"),
    [
        pytest.param((100, 100), "vertical", (200, 0, 0, 100, 0, 0), (200, 100), (50, 50), (150, 50), id="stretched"),
        pytest.param((100, 100), "horizontal", (200, 0, 0, -100, 0, 0), (200, 100), (100, 90), (100, 10), id="flipped"),
        pytest.param((100, 50), "vertical", (0, 100, -50, 0, 0, 0), (50, 100), (25, 10), (25, 90), id="quarter-turn"),
    ],
)
def test_placement_is_redrawn_as_the_page_shows_it(
    size: tuple[int, int], split: str, transform: tuple[float, ...], output_size: tuple[int, int],
    red_at: tuple[int, int], blue_at: tuple[int, int],
) -> None:
    result = decoded(fix_image_with_transform(two_colour_picture(size, split), transform))
    assert (result.format, result.size) == ("PNG", output_size)
    assert is_red(result.getpixel(red_at)) and is_blue(result.getpixel(blue_at))


@pytest.mark.parametrize(
    "transform",
    [pytest.param((0, 0, 0, 0, 0, 0), id="all-zero"), pytest.param((2, 4, 1, 2, 0, 0), id="collinear")],
)
def test_degenerate_placement_keeps_the_picture_at_its_own_size(transform: tuple[float, ...]) -> None:
    result = decoded(fix_image_with_transform(two_colour_picture((30, 20), "vertical", "JPEG"), transform))
    assert (result.format, result.size) == ("PNG", (30, 20))


def test_cmyk_picture_becomes_rgb_png() -> None:
    buffer = io.BytesIO()
    Image.new("CMYK", (10, 10), (0, 255, 255, 0)).save(buffer, "JPEG")
    result = decoded(fix_image_with_transform(buffer.getvalue(), (10, 0, 0, -10, 0, 0)))
    assert (result.format, result.mode) == ("PNG", "RGB")


def test_placement_needs_six_numbers() -> None:
    with pytest.raises(ValueError, match="6"):
        fix_image_with_transform(two_colour_picture((4, 4), "vertical"), (1, 0, 0, 1))


def test_a_redraw_beyond_the_pixel_budget_keeps_the_picture_at_its_own_size(caplog) -> None:
    bar = two_colour_picture((1000, 1), "vertical")
    with caplog.at_level(logging.WARNING):
        result = decoded(fix_image_with_transform(bar, (1, 0, 0, 1000, 0, 0)))
    assert result.size == (1000, 1)
    assert "exceeds the budget" in caplog.text
    small = decoded(fix_image_with_transform(two_colour_picture((10, 10), "vertical"), (20, 0, 0, 10, 0, 0), 199))
    assert small.size == (10, 10)
    assert decoded(fix_image_with_transform(two_colour_picture((10, 10), "vertical"), (20, 0, 0, 10, 0, 0), 200)).size == (20, 10)


def image_block(image: bytes, transform: Any = None, bbox: tuple[float, ...] = (10.5, 20.5, 30.5, 40.5)) -> dict[str, Any]:
    block: dict[str, Any] = {"image": image, "bbox": bbox}
    if transform is not None:
        block["transform"] = transform
    return block


def media_bytes(element: Any) -> bytes:
    return base64.b64decode(element.metadata.media[0]["media_content"])


@pytest.mark.parametrize("image", [b"", None])
def test_block_without_picture_gives_nothing(image: Any) -> None:
    assert extract_image_element({"image": image, "bbox": (0, 0, 1, 1)}, 0, BASE, 600, 800) is None


@pytest.mark.parametrize(
    ("transform", "kept"),
    [
        pytest.param(None, True, id="no-transform"),
        pytest.param((40, 0, 0, 20, 3, 4), False, id="upright-own-proportions"),
        pytest.param((40, 0, 0, 40, 3, 4), False, id="stretched"),
        pytest.param((40, 0, 0, -20, 3, 4), False, id="mirrored"),
        pytest.param((0, 20, -40, 0, 3, 4), False, id="turned"),
    ],
)
def test_stored_bytes_are_kept_only_without_a_placement(transform: Any, kept: bool) -> None:
    jpeg = two_colour_picture((40, 20), "vertical", "JPEG")
    element = extract_image_element(image_block(jpeg, transform), 0, BASE, 600, 800)
    assert (media_bytes(element) == jpeg) is kept
    assert decoded(media_bytes(element)).format == ("JPEG" if kept else "PNG")


def test_exact_fit_gains_no_fill_column_from_rounding_noise() -> None:
    # 12.1 * (50 / 12.1) is 50.00000000000001 in floating point.
    source = two_colour_picture((50, 50), "vertical")
    result = decoded(fix_image_with_transform(source, (12.1, 0, 0, 12.1, 0, 0)))
    assert result.size == (50, 50)
    assert result.tobytes() == decoded(source).convert("RGB").tobytes()


# The redraw's arithmetic gives the bits the array library gave before (LU with partial pivoting, dividing by
# the pivots' reciprocals; products summed in one rounding): the redrawn pictures keep their bytes.
@pytest.mark.parametrize(
    ("matrix", "inverse"),
    [
        pytest.param((0.3, 0.7, 0.1, 0.9), (4.500000000000001, -3.4999999999999996, -0.5, 1.4999999999999998), id="no-pivot"),
        pytest.param((0.48, 0.1, 0.2, 0.48), (2.281368821292776, -0.4752851711026618, -0.9505703422053235, 2.281368821292776),
                     id="near-diagonal"),
        pytest.param((0.0, -2.0, 0.5, 0.0), (0.0, 2.0, -0.5, -0.0), id="turned-pivoted"),
        pytest.param((1.0, 0.0, 0.0, -1.0), (1.0, 0.0, -0.0, -1.0), id="mirrored"),
    ],
)
def test_placement_inverse_keeps_the_bits_of_before(matrix: tuple[float, ...], inverse: tuple[float, ...]) -> None:
    assert _inverse(*matrix) == inverse


def test_placement_sums_round_once() -> None:
    assert (_fused(0.1, 10.0, -1.0), 0.1 * 10.0 - 1.0) == (5.551115123125783e-17, 0.0)


def test_image_element_fields() -> None:
    element = extract_image_element(image_block(two_colour_picture((4, 4), "vertical")), 2, BASE, 600, 800)
    [media] = element.metadata.media
    assert element.text == f"[{media['media_id']}]" and element.structure == "image"
    assert media["media_type"] == "image" and media["media_content_type"] == "base64"
    assert "\n" not in media["media_content"]
    assert list(element.metadata.model_dump()) == [
        "source", "source_type", "loaded_datetime", "coordinates", "layout_width", "layout_height", "page_number", "media",
    ]
    assert (element.metadata.coordinates, element.metadata.page_number) == ([10, 30, 40, 20], 3)
    assert (element.metadata.layout_width, element.metadata.layout_height) == (600, 800)


@pytest.mark.parametrize(
    "image",
    [
        pytest.param(b"definitely not a picture", id="not-a-picture"),
        pytest.param(two_colour_picture((50, 50), "vertical", "JPEG")[:300], id="truncated-jpeg"),
    ],
)
def test_unreadable_picture_is_skipped_with_a_warning(image: bytes, caplog) -> None:
    with caplog.at_level(logging.WARNING):
        assert extract_image_element(image_block(image, (0, 50, -50, 0, 0, 0)), 4, BASE, 600, 800) is None
    assert "Skipped an unreadable image on page 5" in caplog.text


LINK = {"from": pymupdf.Rect(100, 100, 200, 120), "uri": "https://a"}


@pytest.mark.parametrize(
    ("text_rect", "links", "found"),
    [
        pytest.param((80, 100, 110, 120), [LINK], None, id="border-band-only"),
        pytest.param((150, 105, 160, 115), [LINK], LINK, id="inside"),
        pytest.param((150, 105, 160, 115), [], None, id="no-links"),
        pytest.param((150, 105, 160, 115), [{"from": pymupdf.Rect(100, 100, 100, 120)}], None, id="no-width"),
        pytest.param((150, 105, 160, 115), [{"from": pymupdf.Rect(100, 110, 200, 110)}], None, id="no-height"),
    ],
)
def test_find_related_link(text_rect: tuple[float, ...], links: list[dict[str, Any]], found: Any) -> None:
    assert find_related_link(text_rect, links) is found


def test_first_matching_link_wins() -> None:
    second = {"from": pymupdf.Rect(100, 100, 200, 120), "uri": "https://b"}
    assert find_related_link((150, 105, 160, 115), [LINK, second]) is LINK


@pytest.mark.parametrize(("dpi", "size"), [(150, (1275, 1650)), (72, (612, 792))])
def test_page_rendering_resolution(dpi: int, size: tuple[int, int]) -> None:
    document = pymupdf.open()
    page = document.new_page(width=612, height=792)
    picture = decoded(base64.b64decode(convert_page_to_image_base64(page, dpi)))
    assert (picture.format, picture.mode, picture.size) == ("PNG", "RGB", size)


def test_page_element_fields() -> None:
    document = pymupdf.open()
    page = document.new_page(width=595.3, height=841.9)
    element = create_page_element("aGVsbG8=", 7, page, BASE)
    [media] = element.metadata.media
    assert element.structure == "image" and element.text == f"[{media['media_id']}]"
    assert media["media_content"] == "aGVsbG8="
    assert element.metadata.model_dump() == {
        "source": "doc.pdf", "source_type": "pdf", "loaded_datetime": "2024-05-06 07:08:09",
        "media": [media], "coordinates": [0, 595, 842, 0], "layout_width": 595, "layout_height": 842, "page_number": 7,
    }
    assert create_page_element("x", 1, page, BASE, "page").structure == "page"


def test_a_stored_png_that_needs_no_redraw_keeps_its_bytes_and_a_jpeg_becomes_png() -> None:
    png = two_colour_picture((40, 20), "vertical")
    jpeg = two_colour_picture((40, 20), "vertical", "JPEG")
    own_density = (20, 0, 0, 10, 5, 5)
    assert fix_image_with_transform(png, own_density) == png
    assert decoded(fix_image_with_transform(jpeg, own_density)).tobytes() == decoded(jpeg).tobytes()
    assert decoded(fix_image_with_transform(jpeg, own_density)).format == "PNG"


def test_a_stored_png_with_a_broken_text_chunk_comes_back_without_it() -> None:
    png = two_colour_picture((40, 20), "vertical")
    broken_chunk = (4).to_bytes(4, "big") + b"zTXt" + b"k\x00\x00x" + b"\x00\x00\x00\x00"
    with_broken_chunk = png[:33] + broken_chunk + png[33:]
    result = fix_image_with_transform(with_broken_chunk, (20, 0, 0, 10, 0, 0))
    assert result == png
