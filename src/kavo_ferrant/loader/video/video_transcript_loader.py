"""A video's sound track to timed transcript elements."""

from __future__ import annotations

import base64
import os
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.utils.logger_manager import LoggerManager
from kavo_multimodal.constants import ModalityConverterApproach
from kavo_multimodal.modality_converter.audio_to_text.audio_to_text import BaseAudioToText
from kavo_multimodal.modality_converter.schema import AudioTranscript

from kavo_ferrant.loader.audio.audio_converter_utils import APPROACH_TYPE_KEY, KWARGS_KEY, cached_converters, make_converter_cache_key
from kavo_ferrant.loader.audio.audio_loader import transcript_elements
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.video.video_loader_utils import convert_video_to_audio_bytes, is_supported_video_file
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import VIDEO


def _build_default_converter_configs() -> list[dict[str, Any]]:
    whisper: dict[str, Any] = {APPROACH_TYPE_KEY: ModalityConverterApproach.WHISPER}
    api_key = os.environ.get("OPENAI_API_KEY")
    if api_key:
        whisper[KWARGS_KEY] = {"api_key": api_key}
    return [whisper]


class VideoTranscriptLoader(BaseLoader):
    """Extracts the sound as 16 kHz mono WAV and transcribes it; the first converter that succeeds wins."""

    def __init__(self, converter_configs: list[dict[str, Any]] | None = None) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.default_converter_configs = converter_configs if converter_configs is not None else _build_default_converter_configs()
        self._converter_cache: dict[str, BaseAudioToText] = {}

    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        if not os.path.exists(source):
            raise FileNotFoundError("Video file not found: " + source)
        if not is_supported_video_file(source):
            raise ValueError("VideoLoader only supports video files compatible with GStreamer. Got: " + source)
        self.logger.info("Starting video processing pipeline for: " + source)
        self.logger.info("Converting video to audio...")
        audio_base64 = base64.b64encode(convert_video_to_audio_bytes(source)).decode("utf-8")
        self.logger.info("Transcribing audio to text...")
        converters = self._resolve_converters(kwargs.get("converter_configs"))
        transcripts = self._transcribe_audio(audio_base64, converters, video_path=source)
        self.logger.debug("Transcription completed. Results: " + str(transcripts))
        self.logger.info("Converting audio transcripts to elements...")
        elements = Element.to_list_dict(self._convert_audio_transcripts_to_elements(transcripts, kwargs.get("original_source") or source))
        self.logger.info("Video processing pipeline completed. Total elements: " + str(len(elements)))
        return elements

    def _resolve_converters(self, converter_configs: list[dict[str, Any]] | None) -> list[BaseAudioToText]:
        configs = self.default_converter_configs if converter_configs is None else converter_configs
        return self._initialize_audio_to_text_converters(configs)

    @staticmethod
    def _make_converter_cache_key(config: dict[str, Any]) -> str:
        return make_converter_cache_key(config)

    def _initialize_audio_to_text_converters(self, converter_configs: list[dict[str, Any]]) -> list[BaseAudioToText]:
        return cached_converters(converter_configs, self._converter_cache, self.logger)

    def _transcribe_audio(self, source: str, audio_to_text_converters: list[BaseAudioToText], video_path: str | None = None) -> list[AudioTranscript]:
        # The error names the video, never the base64 sound it would otherwise carry into every log.
        if not audio_to_text_converters:
            raise ValueError(
                "No audio to text converters provided for VideoTranscriptLoader; cannot transcribe '"
                + (video_path if video_path is not None else f"<{len(source)} characters of base64 audio>")
                + "'. Provide at least one audio to text converter."
            )
        failures = []
        for converter in audio_to_text_converters:
            name = type(converter).__name__
            try:
                self.logger.debug("Trying converter: " + name)
                transcripts = syncify(converter.convert)(source)
                self.logger.info("Successfully transcribed audio using " + name)
                return transcripts
            except Exception as error:
                detail = "Audio to Text Converter: " + name + " failed (payload length: " + str(len(source)) + " bytes): " + str(error)
                failures.append(detail)
                self.logger.debug(detail)
        raise ValueError(
            "All Audio to Text Converters failed to process audio file (payload length: " + str(len(source)) + " bytes).\nDetails:\n"
            + "\n".join(failures)
        )

    def _convert_audio_transcripts_to_elements(self, audio_transcripts: list[AudioTranscript], source: str) -> list[Element]:
        return transcript_elements(audio_transcripts, source, VIDEO)
