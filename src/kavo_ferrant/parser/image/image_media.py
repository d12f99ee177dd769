"""The walk over an element's base64 image media that the image parsers share."""

from __future__ import annotations

from collections.abc import Callable
from typing import Any

from kavo_core.schema.multimodal import MediaContentType, MediaType

from kavo_ferrant.model.element import Element


def for_each_base64_image(element: Element, handle: Callable[[dict[str, Any]], None]) -> None:
    """Hand every base64 image item of `metadata.media` to `handle`, then write the list back,
    so that an element without media leaves with an empty list."""
    items = getattr(element.metadata, "media", [])
    for item in items:
        if item["media_type"] == MediaType.IMAGE and item["media_content_type"] == MediaContentType.BASE64:
            handle(item)
    element.metadata.media = items
