"""Derives new elements from the elements of one chunk chain with a language model and links them in."""

from __future__ import annotations

import asyncio
import math
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.utils.logger_manager import LoggerManager
from kavo_inference.lm_invoker import build_lm_invoker
from kavo_inference.prompt_builder import PromptBuilder
from kavo_inference.request_processor import LMRequestProcessor
from kavo_inference.schema import ModelId

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.data_generator.data_generator_utils import compact_json, metadata_has_key, sha256_hex
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import ElementMetadata

__all__ = [
    "DEFAULT_MAX_CONCURRENT_REQUESTS",
    "DEFAULT_MODEL_ID",
    "DERIVATION_KIND_FIELD",
    "DERIVED_CHUNKS_FIELD",
    "DERIVED_FROM_CHUNK_FIELD",
    "TEXT_PLACEHOLDER",
    "LLMDerivedElementDataGenerator",
]

DEFAULT_MODEL_ID = "google/gemini-2.5-flash"
DEFAULT_MAX_CONCURRENT_REQUESTS = 25
TEXT_PLACEHOLDER = "{text}"
DERIVED_FROM_CHUNK_FIELD = "derived_from_chunk"
DERIVATION_KIND_FIELD = "derivation_kind"
DERIVED_CHUNKS_FIELD = "derived_chunks"
_REQUIRED_METADATA_FIELDS = ("chunk_id", "previous_chunk", "next_chunk", "order")
_SETTINGS = (
    "enabled",
    "target_structures",
    "derivation_kind",
    "system_prompt",
    "user_prompt",
    "model_id",
    "credentials",
    "config",
    "max_concurrent_requests",
)

TargetPair = tuple[int, Element]


class LLMDerivedElementDataGenerator(BaseDataGenerator):
    """Inserts one model-derived element after each eligible element of a chain; off by default."""

    def __init__(
        self,
        enabled: bool = False,
        target_structures: list[str] | None = None,
        derivation_kind: str | None = None,
        system_prompt: str | None = None,
        user_prompt: str | None = None,
        model_id: str | ModelId = DEFAULT_MODEL_ID,
        credentials: str | dict[str, Any] | None = None,
        config: dict[str, Any] | None = None,
        max_concurrent_requests: int = DEFAULT_MAX_CONCURRENT_REQUESTS,
    ) -> None:
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.default_enabled = enabled
        self.default_target_structures = target_structures
        self.default_derivation_kind = derivation_kind
        self.default_system_prompt = system_prompt
        self.default_user_prompt = user_prompt
        self.default_model_id = model_id
        self.default_credentials = credentials
        self.default_config = config
        self.default_max_concurrent_requests = max_concurrent_requests
        self._lm_request_processors: dict[str, LMRequestProcessor] = {}

    def generate(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        settings = {name: kwargs[name] if name in kwargs else getattr(self, f"default_{name}") for name in _SETTINGS}
        if not settings["enabled"]:
            self.logger.info("LLM derived element data generator is disabled.")
            return elements
        kind = settings["derivation_kind"]
        self._validate_settings(kind, settings["system_prompt"], settings["user_prompt"], settings["max_concurrent_requests"])
        processor = self._get_lm_request_processor(
            settings["model_id"], settings["credentials"], settings["config"], settings["system_prompt"], settings["user_prompt"]
        )
        if not elements:
            self.logger.info("Input elements are empty. Skipping LLM derivation.")
            return elements
        records = Element.from_list_dict(elements)
        if not self._required_metadata_present(records) or not self._is_chain_complete(records):
            return elements
        targets = self._select_target_elements(records, settings["target_structures"], kind)
        if not targets:
            self.logger.info("No element is eligible for derivation kind '%s'. Skipping.", kind)
            return elements
        self.logger.info(
            "Starting LLM derivation of kind '%s' for %d element(s) using model '%s'.",
            kind,
            len(targets),
            settings["model_id"],
        )
        texts = syncify(self._derive_texts)(
            [element for _, element in targets], processor, settings["max_concurrent_requests"]
        )
        derived = self._build_derived_elements(targets, texts, records, kind)
        if not derived:
            self.logger.info("No derived element could be produced. Returning the input unchanged.")
            return elements
        self.logger.info("Produced %d derived element(s) of kind '%s'.", len(derived), kind)
        return Element.to_list_dict(self._insert_derived_elements(records, derived))

    def _validate_settings(
        self, derivation_kind: Any, system_prompt: Any, user_prompt: Any, max_concurrent_requests: Any
    ) -> None:
        values = {"derivation_kind": derivation_kind, "system_prompt": system_prompt, "user_prompt": user_prompt}
        missing = [name for name, value in values.items() if not value]
        if missing:
            raise ValueError(", ".join(missing) + " must be set when enabled is True.")
        if TEXT_PLACEHOLDER not in user_prompt:
            raise ValueError(f"user_prompt must contain {TEXT_PLACEHOLDER}, got: {user_prompt!r}.")
        if max_concurrent_requests < 1:
            raise ValueError(f"max_concurrent_requests must be >= 1, got {max_concurrent_requests}.")

    def _get_lm_request_processor(
        self, model_id: Any, credentials: Any, config: Any, system_prompt: str, user_prompt: str
    ) -> LMRequestProcessor:
        processor_key = self._create_processor_key(model_id, credentials, config, system_prompt, user_prompt)
        cached = self._lm_request_processors.get(processor_key)
        if cached is not None:
            self.logger.debug("Reusing the LMRequestProcessor for key '%s'.", processor_key)
            return cached
        self.logger.info("Initializing the LMRequestProcessor for model '%s'.", model_id)
        try:
            lm_invoker = build_lm_invoker(model_id=model_id, credentials=credentials, config=config)
            prompt_builder = PromptBuilder(system_template=system_prompt, user_template=user_prompt)
            processor = LMRequestProcessor(prompt_builder=prompt_builder, lm_invoker=lm_invoker)
        except Exception as error:
            raise ValueError(
                f"Failed to build the LLM request processor for model '{model_id}'. Please check model_id, "
                "the provider credential, the invoker config, and the prompt placeholders. "
                f"Error: {error}"
            ) from error
        self._lm_request_processors[processor_key] = processor
        return processor

    def _create_processor_key(
        self, model_id: Any, credentials: Any, config: Any, system_prompt: str, user_prompt: str
    ) -> str:
        credentials_text = compact_json(credentials) if isinstance(credentials, dict) else str(credentials)
        config_text = compact_json(config or {})
        key_text = compact_json([str(model_id), credentials_text, config_text, system_prompt, user_prompt], sort_keys=False)
        return sha256_hex(key_text)

    def _required_metadata_present(self, elements: list[Element]) -> bool:
        for index, element in enumerate(elements):
            metadata = element.metadata
            missing = [
                field
                for field in _REQUIRED_METADATA_FIELDS
                if not metadata_has_key(metadata, field)
                or (field in ("chunk_id", "order") and getattr(metadata, field) is None)
            ]
            if missing:
                self.logger.warning(
                    "Elements are missing required metadata, skipping LLM derivation: element at index "
                    f"{index} with chunk_id '{getattr(metadata, 'chunk_id', None)}' missing {', '.join(missing)}."
                )
                return False
        return True

    def _is_chain_complete(self, elements: list[Element]) -> bool:
        last = len(elements) - 1
        for index, element in enumerate(elements):
            metadata = element.metadata
            expected_previous = elements[index - 1].metadata.chunk_id if index > 0 else None
            expected_next = elements[index + 1].metadata.chunk_id if index < last else None
            for link, expected in (("previous_chunk", expected_previous), ("next_chunk", expected_next)):
                value = getattr(metadata, link)
                if value != expected:
                    self.logger.warning(
                        "Elements do not form one complete chain, skipping LLM derivation: %s.",
                        f"element '{metadata.chunk_id}' has {link} '{value}', expected '{expected}'",
                    )
                    return False
        return True

    def _select_target_elements(
        self, elements: list[Element], target_structures: list[str] | None, derivation_kind: str
    ) -> list[TargetPair]:
        already_derived = {
            getattr(element.metadata, DERIVED_FROM_CHUNK_FIELD, None)
            for element in elements
            if getattr(element.metadata, DERIVED_FROM_CHUNK_FIELD, None)
            and getattr(element.metadata, DERIVATION_KIND_FIELD, None) == derivation_kind
        }
        targets: list[TargetPair] = []
        skipped = 0
        for index, element in enumerate(elements):
            if getattr(element.metadata, DERIVED_FROM_CHUNK_FIELD, None):
                continue
            if target_structures is not None and element.structure not in target_structures:
                continue
            if not element.text.strip():
                continue
            if element.metadata.chunk_id in already_derived:
                skipped += 1
                continue
            targets.append((index, element))
        if skipped:
            self.logger.info(
                "Skipping %d element(s) that already have a derived element of kind '%s'.", skipped, derivation_kind
            )
        return targets

    async def _derive_texts(
        self, target_elements: list[Element], lm_request_processor: LMRequestProcessor, max_concurrent_requests: int
    ) -> list[str | None]:
        semaphore = asyncio.Semaphore(max_concurrent_requests)

        async def derive_with_semaphore(element: Element) -> str | None:
            async with semaphore:
                return await self._derive_text_for_element(element, lm_request_processor)

        return list(await asyncio.gather(*(derive_with_semaphore(element) for element in target_elements)))

    async def _derive_text_for_element(self, element: Element, lm_request_processor: LMRequestProcessor) -> str | None:
        chunk_id = element.metadata.chunk_id
        try:
            output = await lm_request_processor.process(text=element.text)
        except Exception as error:
            self.logger.warning("LLM request failed for chunk '%s'. Skipping this element. Error: %s", chunk_id, error)
            return None
        text = output.text
        if text is None or not text.strip():
            self.logger.warning("LLM returned empty text for chunk '%s'. Skipping this element.", chunk_id)
            return None
        return text.strip()

    def _build_derived_elements(
        self,
        target_elements: list[TargetPair],
        derived_texts: list[str | None],
        elements_in_chain_order: list[Element],
        derivation_kind: str,
    ) -> list[TargetPair]:
        if len(target_elements) != len(derived_texts):
            raise ValueError(f"Got {len(derived_texts)} derived texts for {len(target_elements)} targets")
        derived: list[TargetPair] = []
        for (position, target), text in zip(target_elements, derived_texts):
            if not text:
                continue
            successor = elements_in_chain_order[position + 1] if position + 1 < len(elements_in_chain_order) else None
            element = self._build_derived_element(target, successor, derivation_kind, text)
            if element is not None:
                derived.append((position, element))
        return derived

    def _build_derived_element(
        self, target_element: Element, next_element: Element | None, derivation_kind: str, derived_text: str
    ) -> Element | None:
        target_chunk_id = target_element.metadata.chunk_id
        try:
            target_order = float(target_element.metadata.order)
            if next_element is not None:
                order = (target_order + float(next_element.metadata.order)) / 2
            else:
                order = float(math.floor(target_order) + 1)
            metadata = _copied_metadata(
                target_element.metadata,
                chunk_id=f"{_chunk_id_base(target_chunk_id)}-{_order_suffix(order)}",
                previous_chunk=target_chunk_id,
                next_chunk=target_element.metadata.next_chunk,
                order=order,
                **{DERIVED_FROM_CHUNK_FIELD: target_chunk_id, DERIVATION_KIND_FIELD: derivation_kind},
            )
            metadata.model_extra.pop(DERIVED_CHUNKS_FIELD, None)
            return Element(text=derived_text, structure=UNCATEGORIZED_TEXT, metadata=metadata)
        except Exception as error:
            self.logger.warning(
                "Could not build the derived element for chunk '%s'. Skipping this element. Error: %s",
                target_chunk_id,
                error,
            )
            return None

    def _insert_derived_elements(self, elements: list[Element], derived_elements: list[TargetPair]) -> list[Element]:
        derived_by_position = dict(derived_elements)
        output: list[Element] = []
        for position, element in enumerate(elements):
            derived = derived_by_position.get(position)
            if derived is None:
                output.append(element)
                continue
            output += [self._patched_target(element, derived.metadata.chunk_id), derived]
        index_by_chunk_id = {element.metadata.chunk_id: position for position, element in enumerate(output)}
        for _, derived in derived_elements:
            successor_id = derived.metadata.next_chunk
            if successor_id is None or successor_id not in index_by_chunk_id:
                continue
            position = index_by_chunk_id[successor_id]
            output[position] = _with_metadata(output[position], previous_chunk=derived.metadata.chunk_id)
        return output

    def _patched_target(self, target: Element, derived_chunk_id: str) -> Element:
        existing = getattr(target.metadata, DERIVED_CHUNKS_FIELD, None)
        if not existing:
            existing = []
        elif not isinstance(existing, list):
            self.logger.info(
                "derived_chunks on chunk '%s' is a %s, not a list. Dropping it and starting a new list.",
                target.metadata.chunk_id,
                type(existing).__name__,
            )
            existing = []
        chunk_ids = existing if derived_chunk_id in existing else [*existing, derived_chunk_id]
        return _with_metadata(target, next_chunk=derived_chunk_id, **{DERIVED_CHUNKS_FIELD: chunk_ids})


def _with_metadata(element: Element, **changes: Any) -> Element:
    return Element(text=element.text, structure=element.structure, metadata=_copied_metadata(element.metadata, **changes))


def _copied_metadata(metadata: ElementMetadata, **changes: Any) -> ElementMetadata:
    """A new record of the metadata with the changes, its keys in the same order.

    A shallow copy: the records of one call are written out as new dicts at its end, and no step
    changes a value in place, so sharing the unchanged values costs nothing and saves dumping and
    validating every record again.
    """
    return metadata.model_copy(update=changes)


def _chunk_id_base(chunk_id: Any) -> str:
    base, hyphen, _ = chunk_id.rpartition("-") if isinstance(chunk_id, str) else ("", "", "")
    if not hyphen or not base:
        raise ValueError(f"chunk_id must end with an order suffix, got: {chunk_id!r}")
    return base


def _order_suffix(order: float) -> str:
    return str(int(order)) if order.is_integer() else repr(order)
