"""Enumerations of the modality converters: modalities, tasks and approaches."""

from __future__ import annotations

from enum import StrEnum

__all__ = ["Modality", "ModalityConverterApproach", "ModalityConverterTask"]


class Modality(StrEnum):
    AUDIO = "audio"
    IMAGE = "image"
    TEXT = "text"
    VIDEO = "video"


class ModalityConverterTask(StrEnum):
    CAPTION = "caption"
    TRANSCRIPT = "transcript"


class ModalityConverterApproach(StrEnum):
    WHISPER = "whisper"
    YOUTUBE = "youtube"
