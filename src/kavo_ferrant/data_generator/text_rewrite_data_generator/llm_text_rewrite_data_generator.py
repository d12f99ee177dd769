"""Rewrites the text of selected elements with a language model, optionally with their images as context."""

from __future__ import annotations

import asyncio
from collections.abc import Mapping
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.schema.multimodal import MediaContentType, MediaType
from kavo_core.utils.logger_manager import LoggerManager
from kavo_inference.lm_invoker import build_lm_invoker
from kavo_inference.prompt_builder import PromptBuilder
from kavo_inference.request_processor import LMRequestProcessor
from kavo_inference.schema import LMOutput
from kavo_inference.schema.attachment import Attachment

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.data_generator.data_generator_utils import lm_invoker_kwargs, model_settings_key
from kavo_ferrant.model.element import Element

__all__ = [
    "DEFAULT_MAX_CONCURRENT_REQUESTS",
    "DEFAULT_MODEL_ID",
    "DEFAULT_SYSTEM_PROMPT",
    "DEFAULT_USER_PROMPT",
    "LLMTextRewriteDataGenerator",
]

DEFAULT_MODEL_ID = "google/gemini-2.5-flash"
DEFAULT_MAX_CONCURRENT_REQUESTS = 25
DEFAULT_SYSTEM_PROMPT = """
<ROLE>
You are a precise document text cleaning and layout normalization assistant.
</ROLE>

<INPUT>
1. Extracted text content from a document element.
   - The text may contain noise, OCR artifacts, or layout issues.
   - The text may be partial and does NOT necessarily represent the full document.

2. Optional reference image.
   - The image is provided only as additional context for layout or structure.
   - The image may be incomplete, low quality, or not perfectly aligned with the text.
</INPUT>

<SOURCE_OF_TRUTH_RULE>
- The provided text is the primary source of content.
- NEVER invent or infer missing information from the image.
- If the image conflicts with the text, prioritize the text.
</SOURCE_OF_TRUTH_RULE>

<LAYOUT_RULES>
- You may use the image to help determine:
  - Section boundaries
  - Heading vs paragraph
  - Reading order
  - Table locations
- Do NOT change wording unless fixing obvious OCR noise.
- Do NOT delete important content.
</LAYOUT_RULES>

<TABLE_RULES>
1. Table Format
   - Use ONLY Markdown pipe tables (`|`).
   - One visual table = one Markdown table.
   - Do NOT create a table unless table structure is evident in the text.

2. Completeness
   - All rows and columns present in the text MUST appear.
   - Missing or partial tables are forbidden.
</TABLE_RULES>

<CLEANING_PROTOCOL>
1. Alignment Fix
   - Reorder lines to improve readability if needed.

2. De-noising
   - Remove stray symbols outside tables.
   - Remove repeated headers/footers if clearly redundant.

3. Structural Preservation
   - Tables remain tables.
   - Paragraphs remain paragraphs.
</CLEANING_PROTOCOL>

<OUTPUT_RULES>
- Output only the cleaned text.
- Do NOT include explanations or analysis.
</OUTPUT_RULES>
"""
DEFAULT_USER_PROMPT = "<ELEMENT_TEXT>\n{text}\n</ELEMENT_TEXT>"


class LLMTextRewriteDataGenerator(BaseDataGenerator):
    """Replaces the text of the elements of the chosen structures with the model's rewrite.

    An element whose request fails or whose answer is empty keeps its text; one request
    processor is built per configuration on first use and cached.
    """

    def __init__(
        self,
        model_api_keys: Mapping[str, str] | None = None,
        default_model_id: str = DEFAULT_MODEL_ID,
        default_system_prompt: str = DEFAULT_SYSTEM_PROMPT,
        default_user_prompt: str = DEFAULT_USER_PROMPT,
        default_text_rewrite_enabled: bool = True,
        default_structures_to_rewrite: list[str] | None = None,
        default_hyperparameters: Mapping[str, Any] | None = None,
        default_retry_config: Mapping[str, Any] | None = None,
        default_include_media_images_as_context: bool = True,
        max_concurrent_requests: int = DEFAULT_MAX_CONCURRENT_REQUESTS,
    ) -> None:
        _check_max_concurrent_requests(max_concurrent_requests)
        self._lm_request_processors: dict[str, LMRequestProcessor] = {}
        self.default_model_api_keys = model_api_keys if model_api_keys else {}
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.default_model_id = default_model_id
        self.default_system_prompt = default_system_prompt
        self.default_user_prompt = default_user_prompt
        self.default_text_rewrite_enabled = default_text_rewrite_enabled
        self.default_structures_to_rewrite = default_structures_to_rewrite
        self.default_hyperparameters = default_hyperparameters if default_hyperparameters else {}
        self.default_retry_config = default_retry_config if default_retry_config else {}
        self.default_include_media_images_as_context = default_include_media_images_as_context
        self.default_max_concurrent_requests = max_concurrent_requests

    def generate(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        if not kwargs.get("text_rewrite_enabled", self.default_text_rewrite_enabled):
            self.logger.info("LLM text rewrite data generator is disabled.")
            return elements
        structures = kwargs.get("structures_to_rewrite", self.default_structures_to_rewrite)
        records = Element.from_list_dict(elements)
        pairs = list(enumerate(records))
        selected = [pair for pair in pairs if structures is None or pair[1].structure in structures]
        passthrough = [] if structures is None else [pair for pair in pairs if pair[1].structure not in structures]
        if not selected:
            self.logger.info("No elements match structures_to_rewrite. Skipping LLM text rewrite.")
            return elements
        model_id = kwargs.get("model_id", self.default_model_id)
        system_prompt = kwargs.get("system_prompt", self.default_system_prompt)
        user_prompt = kwargs.get("user_prompt", self.default_user_prompt)
        hyperparameters = kwargs.get("default_hyperparameters", self.default_hyperparameters)
        retry_config = kwargs.get("retry_config", self.default_retry_config)
        include_images = kwargs.get("include_media_images_as_context", self.default_include_media_images_as_context)
        max_concurrent_requests = kwargs.get("max_concurrent_requests", self.default_max_concurrent_requests)
        api_key = kwargs.get("api_key")
        if api_key is None:
            api_key = self.default_model_api_keys.get(model_id)
        _check_max_concurrent_requests(max_concurrent_requests)
        processor_key = self._create_processor_key(
            model_id, system_prompt, user_prompt, retry_config, hyperparameters, api_key
        )
        self.logger.debug(
            "Processor key for model '%s', system_prompt '%s', user_prompt '%s', retry_config '%s', "
            "default_hyperparameters '%s': %s",
            model_id,
            system_prompt,
            user_prompt,
            retry_config,
            hyperparameters,
            processor_key,
        )
        self._ensure_lm_request_processor_initialized(
            processor_key, model_id, system_prompt, user_prompt, retry_config, hyperparameters, api_key
        )
        processor = self._lm_request_processors[processor_key]
        to_rewrite = [record for _, record in selected]
        self.logger.info("Starting LLM text rewrite for %d elements using model '%s'.", len(to_rewrite), model_id)
        rewritten = syncify(self._rewrite_all_elements)(to_rewrite, processor, include_images, max_concurrent_requests)
        self.logger.info("Completed LLM text rewrite for %d elements.", len(rewritten))
        if len(rewritten) != len(selected):
            raise ValueError(f"Rewriting returned {len(rewritten)} elements for {len(selected)} selected")
        ordered = [(index, record) for (index, _), record in zip(selected, rewritten)] + passthrough
        return Element.to_list_dict([record for _, record in sorted(ordered, key=lambda pair: pair[0])])

    def _create_processor_key(
        self,
        model_id: Any,
        system_prompt: str,
        user_prompt: str,
        retry_config: Mapping[str, Any],
        default_hyperparameters: Mapping[str, Any],
        api_key: str | None,
    ) -> str:
        return model_settings_key(model_id, system_prompt, user_prompt, retry_config, default_hyperparameters, api_key)

    def _ensure_lm_request_processor_initialized(
        self,
        processor_key: str,
        model_id: Any,
        system_prompt: str,
        user_prompt: str,
        retry_config: Mapping[str, Any],
        default_hyperparameters: Mapping[str, Any],
        api_key: str | None,
    ) -> None:
        if processor_key in self._lm_request_processors:
            self.logger.debug(
                "Skipping initialization of LMRequestProcessor for key '%s' as it already exists.", processor_key
            )
            return
        self.logger.info("Initializing LMRequestProcessor for model '%s' with key '%s'.", model_id, processor_key)
        self.logger.debug("Using system_prompt: %s", system_prompt)
        self.logger.debug("Using user_prompt: %s", user_prompt)
        if api_key is not None:
            self.logger.debug("API key explicitly provided for model '%s'.", model_id)
        invoker_kwargs = lm_invoker_kwargs(model_id, retry_config, default_hyperparameters, api_key)
        self.logger.debug("Building LMInvoker with model_id: '%s', retry_config: %s.", model_id, retry_config)
        lm_invoker = build_lm_invoker(**invoker_kwargs)
        prompt_builder = PromptBuilder(system_template=system_prompt, user_template=user_prompt)
        self._lm_request_processors[processor_key] = LMRequestProcessor(
            prompt_builder=prompt_builder, lm_invoker=lm_invoker
        )
        self.logger.info(
            "Successfully initialized LMRequestProcessor for model '%s' with key '%s'.", model_id, processor_key
        )

    async def _rewrite_all_elements(
        self,
        elements: list[Element],
        lm_request_processor: LMRequestProcessor,
        include_media_images_as_context: bool,
        max_concurrent_requests: int,
    ) -> list[Element]:
        semaphore = asyncio.Semaphore(max_concurrent_requests)

        async def rewrite_with_semaphore(element: Element) -> Element:
            async with semaphore:
                return await self._rewrite_element(element, lm_request_processor, include_media_images_as_context)

        return list(await asyncio.gather(*(rewrite_with_semaphore(element) for element in elements)))

    async def _rewrite_element(
        self, element: Element, lm_request_processor: LMRequestProcessor, include_media_images_as_context: bool
    ) -> Element:
        attachments = self._build_media_image_context(element) if include_media_images_as_context else None
        try:
            output = await lm_request_processor.process(text=element.text, extra_contents=attachments)
        except Exception as error:
            self.logger.warning(
                "LLM request failed for element with chunk id '%s'. Preserving original text. Error: %s",
                getattr(element.metadata, "chunk_id", "unknown"),
                error,
            )
            return element
        answer = output.text if isinstance(output, LMOutput) else str(output)
        if not answer.strip():
            # A blank answer would wipe the element's text: keep the text, as for an empty one.
            self.logger.warning(
                "LLM returned empty text for element with structure '%s'. Preserving original text.", element.structure
            )
            return element
        element.text = answer
        return element

    def _build_media_image_context(self, element: Element) -> list[Attachment] | None:
        media = getattr(element.metadata, "media", None)
        if not media:
            return None
        attachments: list[Attachment] = []
        for item in media:
            if item["media_type"] != MediaType.IMAGE:
                continue
            content, content_type = item["media_content"], item["media_content_type"]
            if content_type == MediaContentType.BASE64:
                attachments.append(Attachment.from_base64(content))
            elif content_type == MediaContentType.URL:
                attachments.append(Attachment.from_url(content))
            else:
                raise ValueError(f"Building attachment from unsupported media content type: {content_type}")
        return attachments or None


def _check_max_concurrent_requests(value: Any) -> None:
    if value < 1:
        raise ValueError(
            f"max_concurrent_requests must be >= 1, got {value}. "
            "This parameter controls the maximum number of concurrent LLM API requests."
        )
