"""Video captions through a hybrid converter built per call from a preset and per-call model settings."""

from __future__ import annotations

import os
from typing import Any, ClassVar

from kavo_core.utils.logger_manager import LoggerManager
from kavo_multimodal.modality_converter.video_to_text.video_to_caption.hybrid_video_to_caption import (
    HybridPreset,
    HybridVideoToCaption,
)

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.video.video_caption_loader import VideoCaptionLoader

_CAPTIONER = "video_captioner_kwargs"
_TRANSCRIBER = "video_transcriber_kwargs"


class MultiModelVideoCaptionLoader(BaseLoader):
    """Holds fallback defaults, used only as one set, and API keys by model id; builds nothing ahead."""

    REQUIRED_KWARGS_BY_PRESET: ClassVar[dict[HybridPreset, str]] = {
        HybridPreset.E2E_LM_ONLY: _CAPTIONER,
        HybridPreset.E2E_AUDIO_DRIVEN: _TRANSCRIBER,
        HybridPreset.TORVEL_E2E_AUDIO_DRIVEN: _TRANSCRIBER,
    }

    def __init__(
        self,
        model_api_keys: dict[str, str] | None = None,
        default_preset_name: HybridPreset | None = None,
        default_video_captioner_kwargs: dict[str, Any] | None = None,
        default_video_transcriber_kwargs: dict[str, Any] | None = None,
    ) -> None:
        super().__init__()
        self.model_api_keys = model_api_keys or {}
        self.default_preset_name = default_preset_name
        self.default_video_captioner_kwargs = default_video_captioner_kwargs or {}
        self.default_video_transcriber_kwargs = default_video_transcriber_kwargs or {}
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        preset, captioner_kwargs, transcriber_kwargs = self._resolve_config(
            kwargs.get("preset_name"), kwargs.get(_CAPTIONER), kwargs.get(_TRANSCRIBER)
        )
        self.logger.info(
            "Building video captioner — preset: %s, video_captioner_kwargs: %s, video_transcriber_kwargs: %s",
            preset,
            list(captioner_kwargs),
            list(transcriber_kwargs),
        )
        converter = HybridVideoToCaption.from_preset(
            preset_name=preset, video_captioner_kwargs=captioner_kwargs, transcriber_kwargs=transcriber_kwargs
        )
        converter.denormalize_time = preset == HybridPreset.E2E_LM_ONLY
        loader = VideoCaptionLoader(converter)
        elements = loader.load(
            source,
            loaded_elements,
            original_source=kwargs["original_source"] if "original_source" in kwargs else source,
            segment_level_elements=kwargs["segment_level_elements"] if "segment_level_elements" in kwargs else False,
        )
        kept = [element for element in elements if element.get("text")]
        if not kept:
            self.logger.warning("Video captioner returned no elements with text for %s", source)
            raise ValueError("Video captioner returned no elements with text for " + str(source))
        return kept

    def _resolve_config(
        self, preset_name: HybridPreset | None, video_captioner_kwargs: dict[str, Any] | None, video_transcriber_kwargs: dict[str, Any] | None
    ) -> tuple[HybridPreset, dict[str, Any], dict[str, Any]]:
        captioner = video_captioner_kwargs or {}
        transcriber = video_transcriber_kwargs or {}
        preset = preset_name
        if preset is None:
            if captioner or transcriber:
                raise ValueError(
                    "Partial configuration is not allowed: `preset_name` is required when providing per-request "
                    "model kwargs (`video_captioner_kwargs` or `video_transcriber_kwargs`)."
                )
            if self.default_preset_name is None:
                raise ValueError("`preset_name` is required but was not provided, and no `default_preset_name` was set at initialization.")
            preset = self.default_preset_name
            captioner = dict(self.default_video_captioner_kwargs)
            transcriber = dict(self.default_video_transcriber_kwargs)
        if preset not in self.REQUIRED_KWARGS_BY_PRESET:
            supported = ", ".join(key.value for key in self.REQUIRED_KWARGS_BY_PRESET)
            raise ValueError("Unsupported `preset_name`: " + str(preset) + ". Supported presets: " + supported + ".")
        required = self.REQUIRED_KWARGS_BY_PRESET[preset]
        active = captioner if required == _CAPTIONER else transcriber
        if not active:
            raise ValueError(f"`{required}` is required for preset `{preset}` but was empty.")
        if not active.get("model_id"):
            raise ValueError(f"`model_id` is required in `{required}` but was not provided.")
        shaped_captioner = self._build_captioner_kwargs(captioner) if captioner else {}
        shaped_transcriber = self._build_transcriber_kwargs(transcriber) if transcriber else {}
        return preset, shaped_captioner, shaped_transcriber

    def _build_captioner_kwargs(self, captioner_kwargs: dict[str, Any]) -> dict[str, Any]:
        shaped = dict(captioner_kwargs)
        model_id = shaped.pop("model_id", None)
        supplied_invoker = shaped.pop("lm_invoker_kwargs", None)
        invoker = dict(supplied_invoker) if isinstance(supplied_invoker, dict) and supplied_invoker else {}
        invoker["model_id"] = model_id
        api_key = self._resolve_api_key(model_id, shaped.pop("api_key", None))
        if api_key is not None:
            invoker["credentials"] = api_key
        shaped["lm_invoker_kwargs"] = invoker
        return shaped

    def _build_transcriber_kwargs(self, transcriber_kwargs: dict[str, Any]) -> dict[str, Any]:
        shaped = dict(transcriber_kwargs)
        api_key = self._resolve_api_key(shaped.get("model_id"), shaped.get("api_key"))
        if api_key is not None:
            shaped["api_key"] = api_key
        return shaped

    def _resolve_api_key(self, model_id: str | None, inline_key: str | None) -> str | None:
        if inline_key is not None:
            return inline_key
        return self.model_api_keys.get(model_id) or None
