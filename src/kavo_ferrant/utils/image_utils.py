"""Makes image bytes acceptable to Pillow before they are decoded."""

from __future__ import annotations

import io

from PIL import Image, UnidentifiedImageError

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"

_CHUNK_OVERHEAD = 12  # length, type and CRC around a chunk's data
_ZTXT = b"zTXt"
_IEND = b"IEND"


def prepare_image_bytes_for_pil(image_bytes: bytes) -> bytes:
    """Return bytes Pillow can open: the given ones, or a PNG without its zTXt chunks.

    Some PNG files carry compressed text chunks that make Pillow refuse the whole file.
    Raises ``UnidentifiedImageError`` when the bytes stay unreadable.
    """
    prepared, picture = open_prepared_image(image_bytes)
    picture.close()
    return prepared


def open_prepared_image(image_bytes: bytes) -> tuple[bytes, Image.Image]:
    """The bytes `prepare_image_bytes_for_pil` returns, with their picture fully decoded, so that
    a caller that goes on to use the picture decodes it once."""
    try:
        return image_bytes, _decoded(image_bytes)
    except UnidentifiedImageError:
        removed = 0
        if image_bytes.startswith(PNG_SIGNATURE):
            stripped, removed = _strip_png_ztxt_chunks(image_bytes)
        if removed == 0:
            raise
    return stripped, _decoded(stripped)


def _decoded(image_bytes: bytes) -> Image.Image:
    picture = Image.open(io.BytesIO(image_bytes))
    try:
        picture.load()
    except BaseException:
        picture.close()
        raise
    return picture


def _strip_png_ztxt_chunks(png_image_bytes: bytes) -> tuple[bytes, int]:
    """Copy a PNG without its zTXt chunks; CRCs are copied, never checked."""
    output = bytearray(PNG_SIGNATURE)
    removed = 0
    position = len(PNG_SIGNATURE)
    size = len(png_image_bytes)
    while position + _CHUNK_OVERHEAD <= size:
        length = int.from_bytes(png_image_bytes[position : position + 4], "big")
        chunk_type = png_image_bytes[position + 4 : position + 8]
        end = position + _CHUNK_OVERHEAD + length
        if end > size:
            # A chunk that claims more data than there is ends the walk; keep it as it is.
            output += png_image_bytes[position:]
            break
        if chunk_type == _ZTXT:
            removed += 1
        else:
            output += png_image_bytes[position:end]
        position = end
        if chunk_type == _IEND:
            output += png_image_bytes[position:]
            break
    return bytes(output), removed
