"""Builds a modality converter from its modalities, task and approach."""

from __future__ import annotations

from typing import Any

from kavo_multimodal.constants import Modality, ModalityConverterApproach, ModalityConverterTask
from kavo_multimodal.modality_converter.audio_to_text import BaseAudioToText, WhisperAudioToText, YouTubeAudioToText

__all__ = ["build_modality_converter"]

_TRANSCRIBERS = {ModalityConverterApproach.WHISPER: WhisperAudioToText, ModalityConverterApproach.YOUTUBE: YouTubeAudioToText}


def build_modality_converter(
    source_modality: Modality,
    target_modality: Modality,
    task_type: ModalityConverterTask,
    approach_type: ModalityConverterApproach,
    preset: str | None = None,
    **kwargs: Any,
) -> BaseAudioToText:
    """Only audio-to-text transcription is built here; `preset` names no preset of its own yet."""
    if (source_modality, target_modality, task_type) != (Modality.AUDIO, Modality.TEXT, ModalityConverterTask.TRANSCRIPT):
        raise ValueError(f"No converter for {source_modality} to {target_modality} ({task_type})")
    if approach_type not in _TRANSCRIBERS:
        raise ValueError(f"Unknown transcription approach: {approach_type}")
    if preset is not None:
        raise ValueError(f"Unknown preset for {approach_type}: {preset}")
    return _TRANSCRIBERS[ModalityConverterApproach(approach_type)](**kwargs)
