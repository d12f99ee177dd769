"""Images sent along with a prompt."""

from __future__ import annotations

import base64
import binascii
from dataclasses import dataclass

__all__ = ["Attachment"]

# Leading bytes of the image formats that language-model providers accept.
_SIGNATURES: tuple[tuple[bytes, str], ...] = (
    (b"\x89PNG\r\n\x1a\n", "image/png"),
    (b"\xff\xd8\xff", "image/jpeg"),
    (b"GIF87a", "image/gif"),
    (b"GIF89a", "image/gif"),
    (b"BM", "image/bmp"),
    (b"II*\x00", "image/tiff"),
    (b"MM\x00*", "image/tiff"),
)


@dataclass(frozen=True)
class Attachment:
    """An image given either as a URL (never fetched here) or as base64 data with its MIME type."""

    url: str | None = None
    data: str | None = None
    mime_type: str | None = None

    @classmethod
    def from_base64(cls, content: str) -> Attachment:
        """Take base64 image data, bare or as a ``data:`` URL, and sniff its image type."""
        if not isinstance(content, str) or not content:
            raise ValueError(f"Attachment.from_base64 needs base64 text, got {type(content).__name__}")
        payload = content.split(",", 1)[1] if content.startswith("data:") else content
        try:
            raw = base64.b64decode(payload, validate=True)
        except (binascii.Error, ValueError) as error:
            raise ValueError(f"Attachment content is not valid base64: {error}") from None
        return cls(data=payload, mime_type=_sniff_image_type(raw))

    @classmethod
    def from_url(cls, content: str) -> Attachment:
        """Take an image URL as it is; the provider fetches it."""
        if not isinstance(content, str) or not content.strip():
            raise ValueError(f"Attachment.from_url needs a URL, got {content!r}")
        return cls(url=content)

    def as_url(self) -> str:
        """The URL to send: the given one, or a ``data:`` URL of the image data."""
        if self.url is not None:
            return self.url
        return f"data:{self.mime_type};base64,{self.data}"


def _sniff_image_type(raw: bytes) -> str:
    for signature, mime_type in _SIGNATURES:
        if raw.startswith(signature):
            return mime_type
    if raw[:4] == b"RIFF" and raw[8:12] == b"WEBP":
        return "image/webp"
    raise ValueError(
        "Attachment content is not an image of a known type (PNG, JPEG, GIF, WebP, BMP or TIFF); "
        f"it starts with {raw[:8]!r}"
    )
