"""Captions image elements with a language model chosen per call, one cached captioner per configuration."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager
from kavo_inference.lm_invoker import build_lm_invoker
from kavo_inference.prompt_builder import PromptBuilder
from kavo_multimodal.modality_converter.image_to_text.image_to_caption import LMBasedImageToCaption
from kavo_multimodal.modality_converter.image_to_text.image_to_caption.preset_image_to_caption import (
    DEFAULT_SYSTEM_PROMPT,
    DEFAULT_USER_PROMPT,
)

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.data_generator.data_generator_utils import lm_invoker_kwargs, model_settings_key
from kavo_ferrant.data_generator.image_data_generator.image_caption_data_generator import ImageCaptionDataGenerator
from kavo_ferrant.model.element import IMAGE, UNCATEGORIZED_TEXT

__all__ = ["DEFAULT_MODEL_ID", "MultiModelImageCaptionDataGenerator"]

DEFAULT_MODEL_ID = "google/gemini-2.5-flash"


class MultiModelImageCaptionDataGenerator(BaseDataGenerator):
    def __init__(self, model_api_keys: Mapping[str, str] | None = None) -> None:
        self._image_caption_data_generators: dict[str, ImageCaptionDataGenerator] = {}
        self.default_model_api_keys = model_api_keys if model_api_keys else {}
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def generate(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        # A dict without "structure" is uncategorized, as the element model reads it.
        if not any(element.get("structure", UNCATEGORIZED_TEXT) == IMAGE for element in elements):
            return elements
        model_id = kwargs.get("model_id", DEFAULT_MODEL_ID)
        system_prompt = kwargs.get("system_prompt", DEFAULT_SYSTEM_PROMPT)
        user_prompt = kwargs.get("user_prompt", DEFAULT_USER_PROMPT)
        default_hyperparameters = kwargs.get("default_hyperparameters", {})
        retry_config = kwargs.get("retry_config", {})
        api_key = kwargs.get("api_key")
        if api_key is None:
            api_key = self.default_model_api_keys.get(model_id)
        generator_key = self._create_generator_key(
            model_id, system_prompt, user_prompt, retry_config, default_hyperparameters, api_key
        )
        self.logger.debug(
            "Generator key for model '%s', system prompt '%s', user prompt '%s', retry config '%s': %s, "
            "default hyperparameters '%s'",
            model_id,
            system_prompt,
            user_prompt,
            retry_config,
            generator_key,
            default_hyperparameters,
        )
        self._ensure_image_caption_generator_initialized(
            generator_key, model_id, system_prompt, user_prompt, retry_config, default_hyperparameters, api_key
        )
        return self._image_caption_data_generators[generator_key].generate(elements, **kwargs)

    def _create_generator_key(
        self,
        model_id: Any,
        system_prompt: str,
        user_prompt: str,
        retry_config: Mapping[str, Any],
        default_hyperparameters: Mapping[str, Any],
        api_key: str | None,
    ) -> str:
        return model_settings_key(model_id, system_prompt, user_prompt, retry_config, default_hyperparameters, api_key)

    def _ensure_image_caption_generator_initialized(
        self,
        generator_key: str,
        model_id: Any,
        system_prompt: str,
        user_prompt: str,
        retry_config: Mapping[str, Any],
        default_hyperparameters: Mapping[str, Any],
        api_key: str | None,
    ) -> None:
        if generator_key in self._image_caption_data_generators:
            self.logger.debug(
                "Skipping initialization of image caption data generator for key '%s' as it already exists",
                generator_key,
            )
            return
        self.logger.info(
            "Initializing image caption data generator for model '%s' with generator key '%s'", model_id, generator_key
        )
        self.logger.debug("Using system prompt: %s", system_prompt)
        self.logger.debug("Using user prompt: %s", user_prompt)
        if api_key is not None:
            self.logger.debug("API Key explicitly provided for model '%s'", model_id)
        invoker_kwargs = lm_invoker_kwargs(model_id, retry_config, default_hyperparameters, api_key)
        self.logger.debug("Building LMInvoker with kwargs: model_id: %s, retry_config: %s", model_id, retry_config)
        lm_invoker = build_lm_invoker(**invoker_kwargs)
        prompt_builder = PromptBuilder(system_template=system_prompt, user_template=user_prompt)
        converter = LMBasedImageToCaption.from_lm_components(prompt_builder=prompt_builder, lm_invoker=lm_invoker)
        self._image_caption_data_generators[generator_key] = ImageCaptionDataGenerator(image_to_caption=converter)
        self.logger.info(
            "Successfully initialized image caption data generator for model '%s' with generator key '%s'",
            model_id,
            generator_key,
        )

