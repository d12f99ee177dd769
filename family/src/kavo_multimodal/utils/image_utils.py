"""Image helpers: the encoded bytes of a media item's content."""

from __future__ import annotations

import base64
import binascii

import httpx

__all__ = ["get_image_binary"]

_URL_PREFIXES = ("http://", "https://")
_FETCH_TIMEOUT_SECONDS = 30.0


async def get_image_binary(media_content: str) -> tuple[bytes, str | None]:
    """The image's bytes and its declared MIME type (None when nothing declares one).

    The content is a URL (fetched), a data URL or plain base64 text.
    """
    if media_content.startswith(_URL_PREFIXES):
        async with httpx.AsyncClient(timeout=_FETCH_TIMEOUT_SECONDS, follow_redirects=True) as client:
            response = await client.get(media_content)
            response.raise_for_status()
            content_type = response.headers.get("content-type")
            return response.content, content_type.split(";", 1)[0].strip() if content_type else None
    mime_type = None
    payload = media_content
    if media_content.startswith("data:") and "," in media_content:
        head, payload = media_content.split(",", 1)
        mime_type = head[5:].split(";", 1)[0].strip() or None
    try:
        return base64.b64decode(payload, validate=False), mime_type
    except (binascii.Error, ValueError) as error:
        raise ValueError("The media content is neither a URL nor base64 image data: " + str(error)) from error
