"""Concept and obligation extraction for regulation chunks through a structured-output model."""

from __future__ import annotations

import asyncio
import hashlib
import json
from collections.abc import Awaitable, Callable, Collection, Mapping
from typing import Any, TypeVar

from kavo_core.concurrency import syncify
from kavo_core.utils.logger_manager import LoggerManager
from kavo_core.utils.retry import RetryConfig
from kavo_inference.lm_invoker import build_lm_invoker
from kavo_inference.prompt_builder import PromptBuilder
from kavo_inference.request_processor import LMRequestProcessor
from pydantic import BaseModel

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.data_generator.regulation.compliance.models import (
    MODALITIES,
    ConceptExtractionOutput,
    ObligationExtractionOutput,
)
from kavo_ferrant.data_generator.regulation.compliance.prompts import (
    DEFAULT_CONCEPT_SYSTEM_PROMPT,
    DEFAULT_CONCEPT_USER_PROMPT,
    DEFAULT_OBLIGATION_SYSTEM_PROMPT,
    DEFAULT_OBLIGATION_USER_PROMPT,
)

__all__ = [
    "DEFAULT_MAX_CONCURRENT_REQUESTS",
    "DEFAULT_MIN_TEXT_LENGTH",
    "DEFAULT_SKIP_SECTION_TYPES",
    "IDRegulationComplianceDataGenerator",
]

DEFAULT_MAX_CONCURRENT_REQUESTS = 10
DEFAULT_MIN_TEXT_LENGTH = 50
DEFAULT_SKIP_SECTION_TYPES: frozenset[str] = frozenset({"front_matter", "closing"})
_STATUS_SUCCESS = "success"
_STATUS_FALLBACK = "fallback"
_STATUS_SKIPPED = "skipped"

_logger = LoggerManager().get_logger(__name__)

Result = tuple[str, dict[str, Any]]
T = TypeVar("T")


class IDRegulationComplianceDataGenerator(BaseDataGenerator):
    """Writes ``metadata.extractions`` (concepts, relationships, obligations) into copies of the chunks.

    Front-matter, closing and very short chunks get an all-"skipped" section without a model call;
    a failed call or an unusable answer degrades to "fallback" and never ends the call.
    """

    def __init__(
        self,
        model_id: str,
        credentials: str | Mapping[str, Any] | None = None,
        concept_system_prompt: str = DEFAULT_CONCEPT_SYSTEM_PROMPT,
        concept_user_prompt: str = DEFAULT_CONCEPT_USER_PROMPT,
        obligation_system_prompt: str = DEFAULT_OBLIGATION_SYSTEM_PROMPT,
        obligation_user_prompt: str = DEFAULT_OBLIGATION_USER_PROMPT,
        concept_extraction_enabled: bool = True,
        obligation_extraction_enabled: bool = True,
        skip_section_types: Collection[str] | None = None,
        min_text_length: int = DEFAULT_MIN_TEXT_LENGTH,
        hyperparameters: Mapping[str, Any] | None = None,
        retry_config: Mapping[str, Any] | None = None,
        max_concurrent_requests: int = DEFAULT_MAX_CONCURRENT_REQUESTS,
    ) -> None:
        if max_concurrent_requests < 1:
            raise ValueError(
                f"max_concurrent_requests must be >= 1, got {max_concurrent_requests}. "
                "This parameter controls the maximum number of concurrent LLM API requests."
            )
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self._lm_request_processors: dict[str, LMRequestProcessor] = {}
        self.model_id = model_id
        self.credentials = credentials
        self.concept_system_prompt = concept_system_prompt
        self.concept_user_prompt = concept_user_prompt
        self.obligation_system_prompt = obligation_system_prompt
        self.obligation_user_prompt = obligation_user_prompt
        self.concept_extraction_enabled = concept_extraction_enabled
        self.obligation_extraction_enabled = obligation_extraction_enabled
        self.skip_section_types = set(DEFAULT_SKIP_SECTION_TYPES if skip_section_types is None else skip_section_types)
        self.min_text_length = min_text_length
        self.hyperparameters = dict(hyperparameters or {})
        self.retry_config = dict(retry_config or {})
        self.max_concurrent_requests = max_concurrent_requests

    def __repr__(self) -> str:
        return f"{type(self).__name__}(model_id={self.model_id!r})"

    def generate(self, elements: list[dict[str, Any]]) -> list[dict[str, Any]]:  # type: ignore[override]
        if not elements:
            return elements
        if not (self.concept_extraction_enabled or self.obligation_extraction_enabled):
            self.logger.warning("All compliance sub-extractors disabled. Returning input unchanged.")
            return elements
        concept_processor = (
            self._ensure_processor(
                extractor_type="concept",
                system_prompt=self.concept_system_prompt,
                user_prompt=self.concept_user_prompt,
                response_schema=ConceptExtractionOutput,
            )
            if self.concept_extraction_enabled
            else None
        )
        obligation_processor = (
            self._ensure_processor(
                extractor_type="obligation",
                system_prompt=self.obligation_system_prompt,
                user_prompt=self.obligation_user_prompt,
                response_schema=ObligationExtractionOutput,
            )
            if self.obligation_extraction_enabled
            else None
        )
        eligibility = [self._is_eligible(chunk) for chunk in elements]
        self.logger.info(
            "Compliance extraction: %d eligible / %d total chunks (concept=%s, obligation=%s, model=%s)",
            sum(eligibility),
            len(elements),
            "enabled" if self.concept_extraction_enabled else "disabled",
            "enabled" if self.obligation_extraction_enabled else "disabled",
            self.model_id,
        )
        return syncify(self._process_all_chunks)(
            elements=elements,
            eligibility=eligibility,
            concept_processor=concept_processor,
            obligation_processor=obligation_processor,
        )

    def _is_eligible(self, chunk: Mapping[str, Any]) -> bool:
        metadata = chunk.get("metadata") or {}
        if metadata.get("section_type") in self.skip_section_types:
            return False
        return len((chunk.get("text") or "").strip()) >= self.min_text_length

    async def _process_all_chunks(
        self,
        *,
        elements: list[dict[str, Any]],
        eligibility: list[bool],
        concept_processor: LMRequestProcessor | None,
        obligation_processor: LMRequestProcessor | None,
    ) -> list[dict[str, Any]]:
        semaphore = asyncio.Semaphore(self.max_concurrent_requests)

        async def process_one(idx: int, chunk: dict[str, Any]) -> dict[str, Any]:
            if not eligibility[idx]:
                return self._build_chunk_with_skipped_extractions(chunk)
            return await self._process_chunk(
                chunk=chunk,
                concept_processor=concept_processor,
                obligation_processor=obligation_processor,
                semaphore=semaphore,
            )

        return list(await asyncio.gather(*(process_one(idx, chunk) for idx, chunk in enumerate(elements))))

    async def _process_chunk(
        self,
        *,
        chunk: dict[str, Any],
        concept_processor: LMRequestProcessor | None,
        obligation_processor: LMRequestProcessor | None,
        semaphore: asyncio.Semaphore,
    ) -> dict[str, Any]:
        text = chunk.get("text") or ""
        metadata = chunk.get("metadata") or {}
        article_number = metadata.get("article")
        regulation_id = metadata.get("regulation_id") or ""
        pending: list[Awaitable[Result]] = []
        labels: list[str] = []
        if concept_processor is not None:
            pending.append(self._run_with_semaphore(semaphore, self._call_concept, concept_processor, text))
            labels.append("concept")
        if obligation_processor is not None:
            pending.append(
                self._run_with_semaphore(
                    semaphore, self._call_obligation, obligation_processor, text, regulation_id, article_number
                )
            )
            labels.append("obligation")
        results_by_label = dict(zip(labels, await asyncio.gather(*pending), strict=True))
        extractions = self._build_extractions_section(
            results_by_label=results_by_label,
            concept_enabled=concept_processor is not None,
            obligation_enabled=obligation_processor is not None,
        )
        return self._merge_extractions_into_chunk(chunk, extractions)

    @staticmethod
    async def _run_with_semaphore(semaphore: asyncio.Semaphore, func: Callable[..., Awaitable[T]], *args: Any) -> T:
        async with semaphore:
            return await func(*args)

    async def _call_concept(self, processor: LMRequestProcessor, article_text: str) -> Result:
        fallback = ConceptExtractionOutput().model_dump()
        try:
            output = await processor.process(article_text=article_text)
        except Exception as error:
            self.logger.warning("Concept extractor LLM call failed: %s", error, exc_info=True)
            return _STATUS_FALLBACK, fallback
        parsed = self._extract_structured_payload(output, ConceptExtractionOutput)
        if parsed is None:
            self.logger.warning("Concept extractor returned no structured output; using fallback.")
            return _STATUS_FALLBACK, fallback
        return _STATUS_SUCCESS, parsed

    async def _call_obligation(
        self, processor: LMRequestProcessor, article_text: str, regulation_id: str, article_number: Any
    ) -> Result:
        payload = json.dumps(
            {
                "regulation_id": regulation_id,
                "article_number": "" if article_number is None else str(article_number),
                "article_text": article_text,
            },
            ensure_ascii=False,
        )
        fallback = ObligationExtractionOutput().model_dump(by_alias=True)
        try:
            output = await processor.process(payload=payload)
        except Exception as error:
            self.logger.warning(
                "Obligation extractor LLM call failed (regulation_id=%s): %s", regulation_id, error, exc_info=True
            )
            return _STATUS_FALLBACK, fallback
        parsed = self._extract_structured_payload(output, ObligationExtractionOutput, by_alias=True)
        if parsed is None:
            self.logger.warning("Obligation extractor returned no structured output; using fallback.")
            return _STATUS_FALLBACK, fallback
        parsed["obligations"] = self._kept_obligations(parsed.get("obligations", []))
        return _STATUS_SUCCESS, parsed

    def _kept_obligations(self, items: list[dict[str, Any]]) -> list[dict[str, Any]]:
        kept = []
        for item in items:
            modality = (item.get("modality") or "").strip().upper()
            if modality not in MODALITIES:
                self.logger.warning(
                    "Dropping obligation with unrecognised modality %r (obligation_name=%r)",
                    item.get("modality"),
                    item.get("obligation_name"),
                )
                continue
            kept.append({**item, "modality": modality})
        return kept

    @staticmethod
    def _extract_structured_payload(
        output: Any, model_cls: type[BaseModel], *, by_alias: bool = False
    ) -> dict[str, Any] | None:
        structured = getattr(output, "structured_output", None)
        if structured is None:
            return None
        if isinstance(structured, BaseModel):
            return structured.model_dump(by_alias=by_alias)
        if isinstance(structured, Mapping):
            try:
                return model_cls.model_validate(structured).model_dump(by_alias=by_alias)
            except Exception as error:
                _logger.warning(
                    "Structured payload validation failed for model=%s: %s", model_cls.__name__, error, exc_info=True
                )
                return None
        return None

    def _ensure_processor(
        self, *, extractor_type: str, system_prompt: str, user_prompt: str, response_schema: type[BaseModel]
    ) -> LMRequestProcessor:
        key = self._make_processor_key(extractor_type, system_prompt, user_prompt)
        cached = self._lm_request_processors.get(key)
        if cached is not None:
            return cached
        self.logger.info(
            "Initialising LMRequestProcessor for '%s' extractor (model=%s, key=%s)",
            extractor_type,
            self.model_id,
            key[:12],
        )
        config: dict[str, Any] = {"response_schema": response_schema}
        if self.retry_config:
            config["retry_config"] = RetryConfig(**self.retry_config)
        if self.hyperparameters:
            config["default_hyperparameters"] = self.hyperparameters
        arguments: dict[str, Any] = {"model_id": self.model_id, "config": config}
        if self.credentials is not None:
            arguments["credentials"] = self.credentials
        processor = LMRequestProcessor(
            prompt_builder=PromptBuilder(system_template=system_prompt, user_template=user_prompt),
            lm_invoker=build_lm_invoker(**arguments),
        )
        self._lm_request_processors[key] = processor
        return processor

    @staticmethod
    def _make_processor_key(extractor_type: str, system_prompt: str, user_prompt: str) -> str:
        text = json.dumps([extractor_type, system_prompt, user_prompt], separators=(",", ":"))
        return hashlib.sha256(text.encode("utf-8")).hexdigest()

    def _build_extractions_section(
        self,
        *,
        results_by_label: Mapping[str, tuple[str, Mapping[str, Any]]],
        concept_enabled: bool,
        obligation_enabled: bool,
    ) -> dict[str, Any]:
        concepts: list[Any] = []
        relationships: list[Any] = []
        obligations: list[Any] = []
        concept_status = obligation_status = _STATUS_SKIPPED
        if concept_enabled and "concept" in results_by_label:
            concept_status, payload = results_by_label["concept"]
            concepts = payload.get("concepts", [])
            relationships = payload.get("concept_relationships", [])
        if obligation_enabled and "obligation" in results_by_label:
            obligation_status, payload = results_by_label["obligation"]
            obligations = payload.get("obligations", [])
        meta: dict[str, Any] = {"concept_status": concept_status, "obligation_status": obligation_status}
        if concept_enabled or obligation_enabled:
            meta["model_id"] = self.model_id
        return {
            "concepts": concepts,
            "concept_relationships": relationships,
            "obligations": obligations,
            "extraction_meta": meta,
        }

    @staticmethod
    def _merge_extractions_into_chunk(chunk: Mapping[str, Any], extractions: dict[str, Any]) -> dict[str, Any]:
        copied = dict(chunk)
        metadata = dict(chunk.get("metadata") or {})
        metadata["extractions"] = extractions
        copied["metadata"] = metadata
        return copied

    @staticmethod
    def _build_chunk_with_skipped_extractions(chunk: Mapping[str, Any]) -> dict[str, Any]:
        skipped = {
            "concepts": [],
            "concept_relationships": [],
            "obligations": [],
            "extraction_meta": {"concept_status": _STATUS_SKIPPED, "obligation_status": _STATUS_SKIPPED},
        }
        return IDRegulationComplianceDataGenerator._merge_extractions_into_chunk(chunk, skipped)
