from __future__ import annotations

import io
import struct
import zlib

import pytest
from PIL import Image, UnidentifiedImageError

from kavo_ferrant.utils import image_utils
from kavo_ferrant.utils.image_utils import PNG_SIGNATURE, _strip_png_ztxt_chunks, prepare_image_bytes_for_pil

IHDR_END = len(PNG_SIGNATURE) + 25


def encode(image_format: str) -> bytes:
    buffer = io.BytesIO()
    Image.new("RGB", (4, 3), (200, 10, 10)).save(buffer, image_format)
    return buffer.getvalue()


def chunk(chunk_type: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + chunk_type + data + struct.pack(">I", zlib.crc32(chunk_type + data))


def with_chunks_after_header(png: bytes, *chunks: bytes) -> bytes:
    return png[:IHDR_END] + b"".join(chunks) + png[IHDR_END:]


PNG = encode("PNG")
VALID_ZTXT = chunk(b"zTXt", b"Comment\x00\x00" + zlib.compress(b"hello"))
# An unknown compression method makes Pillow give up on the whole file.
BROKEN_ZTXT = chunk(b"zTXt", b"Comment\x00\x01" + zlib.compress(b"hello"))


@pytest.mark.parametrize(
    "image_bytes",
    [
        pytest.param(PNG, id="png"),
        pytest.param(encode("JPEG"), id="jpeg"),
        pytest.param(encode("GIF"), id="gif"),
        pytest.param(with_chunks_after_header(PNG, VALID_ZTXT), id="png-with-valid-ztxt"),
    ],
)
def test_readable_images_come_back_as_the_very_bytes(image_bytes):
    assert prepare_image_bytes_for_pil(image_bytes) is image_bytes


def test_png_refused_for_its_ztxt_is_repaired_byte_for_byte():
    broken = with_chunks_after_header(PNG, BROKEN_ZTXT, chunk(b"tEXt", b"Author\x00Ana"), BROKEN_ZTXT)
    with pytest.raises(UnidentifiedImageError):
        Image.open(io.BytesIO(broken))

    repaired = prepare_image_bytes_for_pil(broken)

    assert repaired == with_chunks_after_header(PNG, chunk(b"tEXt", b"Author\x00Ana"))
    with Image.open(io.BytesIO(repaired)) as image:
        assert image.size == (4, 3)


def test_ztxt_before_the_header_is_stripped_too():
    broken = PNG_SIGNATURE + BROKEN_ZTXT + PNG[len(PNG_SIGNATURE) :]
    assert prepare_image_bytes_for_pil(broken) == PNG


@pytest.mark.parametrize(
    "image_bytes",
    [
        pytest.param(b"no picture at all", id="not-an-image"),
        pytest.param(PNG_SIGNATURE + b"\x00" * 40, id="png-without-ztxt"),
        pytest.param(
            PNG_SIGNATURE + PNG[8:IHDR_END - 4] + b"\x00" * 4 + struct.pack(">I", 10_000) + b"zTXt" + b"data",
            id="bad-header-crc-and-only-ztxt-overruns",
        ),
    ],
)
def test_unreadable_data_raises_unidentified_image_error(image_bytes):
    with pytest.raises(UnidentifiedImageError):
        prepare_image_bytes_for_pil(image_bytes)


def test_png_still_unreadable_after_stripping_raises_the_second_error():
    broken = PNG_SIGNATURE + BROKEN_ZTXT + b"\x00" * 30
    with pytest.raises(UnidentifiedImageError):
        prepare_image_bytes_for_pil(broken)


def test_decode_error_of_a_recognised_png_passes_without_stripping(monkeypatch):
    idat = PNG.index(b"IDAT")
    length = struct.unpack(">I", PNG[idat - 4 : idat])[0]
    garbled = PNG[: idat + 4] + b"\xff" * length + PNG[idat + 4 + length :]
    stripping = []
    monkeypatch.setattr(image_utils, "_strip_png_ztxt_chunks", lambda data: stripping.append(data))

    with pytest.raises(OSError) as caught:
        prepare_image_bytes_for_pil(with_chunks_after_header(garbled, VALID_ZTXT))

    assert not isinstance(caught.value, UnidentifiedImageError)
    assert stripping == []


@pytest.mark.parametrize(
    ("tail", "kept"),
    [
        pytest.param(PNG + b"trailer", PNG + b"trailer", id="bytes-after-iend-kept"),
        pytest.param(PNG[:-12] + b"\x00" * 11, PNG[:-12], id="short-tail-without-iend-dropped"),
    ],
)
def test_strip_walk_ends(tail, kept):
    source = with_chunks_after_header(tail, VALID_ZTXT, VALID_ZTXT)
    assert _strip_png_ztxt_chunks(source) == (with_chunks_after_header(kept), 2)


def test_strip_copies_an_overrunning_chunk_with_everything_after_it():
    overrun = struct.pack(">I", 10_000) + b"zTXt" + b"data"
    source = PNG[:IHDR_END] + overrun + PNG[IHDR_END:]
    assert _strip_png_ztxt_chunks(source) == (source, 0)


def test_strip_keeps_chunks_whose_type_differs_in_case():
    source = with_chunks_after_header(PNG, chunk(b"ztxt", b"x"), chunk(b"iTXt", b"y"))
    assert _strip_png_ztxt_chunks(source) == (source, 0)


def test_strip_of_short_input_is_the_bare_signature():
    assert _strip_png_ztxt_chunks(b"\x00" * 19) == (PNG_SIGNATURE, 0)
