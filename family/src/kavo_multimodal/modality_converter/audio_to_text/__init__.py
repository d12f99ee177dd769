"""Audio-to-text converters."""

from __future__ import annotations

from kavo_multimodal.modality_converter.audio_to_text.audio_to_text import BaseAudioToText
from kavo_multimodal.modality_converter.audio_to_text.whisper_audio_to_text import WhisperAudioToText
from kavo_multimodal.modality_converter.audio_to_text.youtube_audio_to_text import YouTubeAudioToText

__all__ = ["BaseAudioToText", "WhisperAudioToText", "YouTubeAudioToText"]
