"""The contract of every image-to-caption converter."""

from __future__ import annotations

from abc import ABC, abstractmethod
from typing import Any

from kavo_multimodal.schema import ConversionOutput

__all__ = ["BaseImageToCaption"]


class BaseImageToCaption(ABC):
    @abstractmethod
    async def convert(self, source: str, *, media_id: str | None = None, **context: Any) -> ConversionOutput:
        """Caption the image ``source`` (a URL or base64 data); ``context`` holds the caption context."""
