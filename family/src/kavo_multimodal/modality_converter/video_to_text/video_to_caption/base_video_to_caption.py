"""The contract of video-to-caption converters."""

from __future__ import annotations

from abc import ABC, abstractmethod

from kavo_multimodal.modality_converter.schema import TextResult

__all__ = ["BaseVideoToCaption"]


class BaseVideoToCaption(ABC):
    @abstractmethod
    async def convert(self, source: str) -> TextResult:
        """Caption the video: the summary as `result`, the segment dicts under metadata "segments"."""
