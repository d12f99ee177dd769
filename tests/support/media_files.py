"""Pictures made in memory for the image loader and the image parsers."""

from __future__ import annotations

import base64
import io
import struct
import zlib
from typing import Any

from PIL import Image

PNG_HEADER_END = 8 + 25  # signature and IHDR chunk


def encoded(image: Image.Image, image_format: str = "PNG", **options: Any) -> bytes:
    buffer = io.BytesIO()
    image.save(buffer, image_format, **options)
    return buffer.getvalue()


def picture(mode: str = "RGB", size: tuple[int, int] = (16, 12), color: Any = (200, 30, 30), image_format: str = "PNG") -> bytes:
    return encoded(Image.new(mode, size, color), image_format)


def half_black(size: tuple[int, int] = (20, 10), image_format: str = "PNG") -> bytes:
    image = Image.new("L", size, 255)
    image.paste(0, (0, 0, size[0] // 2, size[1]))
    return encoded(image, image_format)


def gif_frames(count: int) -> bytes:
    frames = [Image.new("RGB", (8, 8), (index * 90, 255 - index * 90, 0)) for index in range(count)]
    return encoded(frames[0], "GIF", save_all=count > 1, append_images=frames[1:], duration=100)


def delta_gif(frames: int, size: tuple[int, int]) -> bytes:
    """A GIF of `frames` frames on a canvas of `size`, each frame one changed pixel: tiny on disk,
    a full canvas per frame once decoded."""
    width, height = size
    screen = b"GIF89a" + struct.pack("<HHBBB", width, height, 0x80, 0, 0) + b"\x00\x00\x00\xff\xff\xff"
    one_pixel = b"\x02\x02\x44\x01\x00"  # LZW data of a single pixel of colour 1
    body = b"".join(
        b"\x21\xf9\x04\x04\x01\x00\x00\x00"  # keep the canvas, 10 ms
        + b"\x2c" + struct.pack("<HHHHB", index % width, (index // width) % height, 1, 1, 0) + one_pixel
        for index in range(frames)
    )
    return screen + body + b"\x3b"


def png_chunk(chunk_type: bytes, data: bytes) -> bytes:
    return struct.pack(">I", len(data)) + chunk_type + data + struct.pack(">I", zlib.crc32(chunk_type + data))


# An unknown compression method makes Pillow refuse the whole file.
BROKEN_ZTXT = png_chunk(b"zTXt", b"Comment\x00\x01" + zlib.compress(b"hello"))


def ztxt_broken_png() -> tuple[bytes, bytes]:
    """A PNG that Pillow refuses for its zTXt chunk, and the same PNG without that chunk."""
    png = half_black()
    return png[:PNG_HEADER_END] + BROKEN_ZTXT + png[PNG_HEADER_END:], png


def truncated_png() -> bytes:
    png = encoded(Image.effect_noise((64, 64), 80))
    return png[: len(png) // 2]


def b64(data: bytes) -> str:
    return base64.b64encode(data).decode("ascii")


def image_item(content: str, media_id: str = "image_1", content_type: str = "base64", media_type: str = "image") -> dict[str, Any]:
    return {"media_id": media_id, "media_type": media_type, "media_content": content, "media_content_type": content_type}


def element(text: str = "", structure: str = "image", **metadata: Any) -> dict[str, Any]:
    return {
        "text": text,
        "structure": structure,
        "metadata": {"source": "doc.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-02 03:04:05", **metadata},
    }
