"""Converter configurations of the transcribing loaders: their cache key and the lazy, cached build."""

from __future__ import annotations

import hashlib
import json
import logging
from typing import Any

from kavo_multimodal.builder.modality_converter_builder import build_modality_converter
from kavo_multimodal.constants import Modality, ModalityConverterTask
from kavo_multimodal.modality_converter.audio_to_text.audio_to_text import BaseAudioToText

APPROACH_TYPE_KEY = "approach_type"
PRESET_KEY = "preset"
KWARGS_KEY = "kwargs"


def make_converter_cache_key(config: dict[str, Any]) -> str:
    """SHA-256 of the configuration's canonical JSON (sorted keys, no blanks, other values as text)."""
    canonical = json.dumps(config, sort_keys=True, separators=(",", ":"), default=str)
    return hashlib.sha256(canonical.encode("utf-8")).hexdigest()


def cached_converters(
    converter_configs: list[dict[str, Any]], cache: dict[str, BaseAudioToText], logger: logging.Logger
) -> list[BaseAudioToText]:
    """One converter per configuration, in order: taken from `cache`, else built and cached."""
    converters = []
    for config in converter_configs:
        key = make_converter_cache_key(config)
        approach = config[APPROACH_TYPE_KEY]
        if key in cache:
            logger.debug("Reusing cached converter for approach '%s'", approach)
        else:
            logger.info("Initializing converter '%s'", approach)
            cache[key] = build_modality_converter(
                source_modality=Modality.AUDIO,
                target_modality=Modality.TEXT,
                task_type=ModalityConverterTask.TRANSCRIPT,
                approach_type=approach,
                preset=config.get(PRESET_KEY),
                **config.get(KWARGS_KEY, {}),
            )
        converters.append(cache[key])
    return converters
