"""Spoken audio to timed text elements through ordered, lazily built and cached converters."""

from __future__ import annotations

import copy
import os
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.utils.logger_manager import LoggerManager
from kavo_multimodal.constants import ModalityConverterApproach
from kavo_multimodal.modality_converter.audio_to_text.audio_to_text import BaseAudioToText
from kavo_multimodal.modality_converter.schema import AudioTranscript

from kavo_ferrant.loader.audio.audio_converter_utils import (
    APPROACH_TYPE_KEY,
    KWARGS_KEY,
    cached_converters,
    make_converter_cache_key,
)
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import create_base_element_metadata
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import AUDIO, ElementMetadata

_API_KEY = "api_key"


def _build_default_converter_configs() -> list[dict[str, Any]]:
    whisper: dict[str, Any] = {APPROACH_TYPE_KEY: ModalityConverterApproach.WHISPER}
    api_key = os.environ.get("OPENAI_API_KEY")
    if api_key:
        whisper[KWARGS_KEY] = {_API_KEY: api_key}
    return [{APPROACH_TYPE_KEY: ModalityConverterApproach.YOUTUBE}, whisper]


class AudioLoader(BaseLoader):
    """Tries its converters in order and keeps the first one's transcript."""

    def __init__(self, converter_configs: list[dict[str, Any]] | None = None, converter_api_keys: dict[str, str] | None = None) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.default_converter_configs = converter_configs if converter_configs is not None else _build_default_converter_configs()
        self.default_converter_api_keys = dict(converter_api_keys) if converter_api_keys is not None else {}
        self._converter_cache: dict[str, BaseAudioToText] = {}

    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        original_source = kwargs.get("original_source") or source
        configs = self._resolve_converter_configs(kwargs.get("converter_configs"), kwargs.get("converter_api_keys"))
        converters = self._initialize_audio_to_text_converters(configs)
        transcripts = self._transcribe_audio(source, converters)
        return Element.to_list_dict(self._convert_transcripts_to_elements(transcripts, original_source))

    def _resolve_converter_configs(
        self, converter_configs: list[dict[str, Any]] | None, converter_api_keys: dict[str, str] | None
    ) -> list[dict[str, Any]]:
        source_list = converter_configs if converter_configs is not None else self.default_converter_configs
        resolved = [copy.deepcopy(config) for config in source_list]
        fallback_keys = dict(self.default_converter_api_keys)
        if converter_api_keys:
            fallback_keys.update(converter_api_keys)
        for config in resolved:
            approach = config[APPROACH_TYPE_KEY]
            settings = dict(config.get(KWARGS_KEY, {}))
            if _API_KEY not in settings:
                fallback = fallback_keys.get(str(approach))
                if fallback:
                    settings[_API_KEY] = fallback
            config[KWARGS_KEY] = settings
        return resolved

    def _initialize_audio_to_text_converters(self, converter_configs: list[dict[str, Any]]) -> list[BaseAudioToText]:
        return cached_converters(converter_configs, self._converter_cache, self.logger)

    def _transcribe_audio(self, source: str, audio_to_text_converters: list[BaseAudioToText]) -> list[AudioTranscript]:
        if not audio_to_text_converters:
            raise ValueError(
                "No audio to text converters provided for AudioLoader; cannot transcribe '" + source
                + "'. Provide at least one audio to text converter."
            )
        failures = []
        for converter in audio_to_text_converters:
            try:
                return syncify(converter.convert)(source)
            except Exception as error:
                detail = "Audio to Text Converter: " + type(converter).__name__ + " failed on " + source + ": " + str(error)
                failures.append(detail)
                self.logger.debug(detail)
        raise ValueError("All Audio to Text Converters failed to process audio file: " + source + "\nDetails:\n" + "\n".join(failures))

    def _convert_transcripts_to_elements(self, audio_transcripts: list[AudioTranscript], source: str) -> list[Element]:
        return transcript_elements(audio_transcripts, source, AUDIO)

    @staticmethod
    def _make_converter_cache_key(config: dict[str, Any]) -> str:
        return make_converter_cache_key(config)


def transcript_elements(audio_transcripts: list[AudioTranscript], source: str, source_type: str) -> list[Element]:
    """One uncategorised element per transcript piece, all under one base metadata stamp."""
    base = create_base_element_metadata(source, source_type)
    return [
        Element(
            text=transcript.text,
            structure=UNCATEGORIZED_TEXT,
            metadata=ElementMetadata(
                **base.model_dump(),
                start_time=transcript.start_time,
                end_time=transcript.end_time,
                lang_id=transcript.lang_id,
            ),
        )
        for transcript in audio_transcripts
    ]
