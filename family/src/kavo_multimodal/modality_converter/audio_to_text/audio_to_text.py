"""The contract of audio-to-text converters."""

from __future__ import annotations

from abc import ABC, abstractmethod

from kavo_multimodal.modality_converter.schema import AudioTranscript

__all__ = ["BaseAudioToText"]


class BaseAudioToText(ABC):
    @abstractmethod
    async def convert(self, source: str) -> list[AudioTranscript]:
        """Transcribe the source into timed transcript pieces."""
