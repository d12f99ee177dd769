"""Replaces personal data in element texts with placeholders through a NER service."""

from __future__ import annotations

import asyncio
import re
import threading
from collections.abc import Callable, Mapping
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.utils.logger_manager import LoggerManager
from kavo_privacy.pii_detector.text_anonymizer import BaseTextAnalyzer, TextAnonymizer
from langdetect import detect

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.model.element import Element

__all__ = ["PIITextAnonymizationDataGenerator", "TextAnalyzerFactory"]

# langdetect's shared detector factory is not safe for concurrent use.
_LANGDETECT_LOCK = threading.Lock()
_DEFAULT_NER_API_TIMEOUT = 60.0
_DEFAULT_ELEMENT_PROCESSING_LIMIT = 5

TextAnalyzerFactory = Callable[[str, str, float], BaseTextAnalyzer]


class PIITextAnonymizationDataGenerator(BaseDataGenerator):
    def __init__(
        self,
        text_analyzer_factory: TextAnalyzerFactory,
        pii_entities: list[str] | None = None,
        default_language: str = "id",
        supported_languages: list[str] | None = None,
        element_processing_limit: int = _DEFAULT_ELEMENT_PROCESSING_LIMIT,
    ) -> None:
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.pii_entities = pii_entities
        self.default_language = default_language
        self.supported_languages = ["en", "id"] if supported_languages is None else supported_languages
        self.element_processing_limit = (
            element_processing_limit if element_processing_limit > 0 else _DEFAULT_ELEMENT_PROCESSING_LIMIT
        )
        self._text_analyzer_factory = text_analyzer_factory

    def generate(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        if not kwargs.get("pii_enabled", True):
            self.logger.info("PII text anonymization data generator is disabled.")
            return elements
        limit = _checked_limit(kwargs.get("element_processing_limit") or self.element_processing_limit)
        text_analyzer = self._resolve_text_analyzer(
            ner_api_url=kwargs.get("ner_api_url"),
            ner_api_key=kwargs.get("ner_api_key"),
            ner_api_timeout_seconds=kwargs.get("ner_api_timeout_seconds"),
        )
        count = len(elements)
        self.logger.info(f"Starting PII text anonymization data generator: {count} element(s), concurrency={limit}.")
        records = Element.from_list_dict(elements)
        processed = syncify(self._anonymize_elements)(records, text_analyzer, limit)
        result = Element.to_list_dict(processed)
        self.logger.info(f"Completed PII text anonymization data generator: {count} element(s).")
        return result

    def _resolve_text_analyzer(
        self, ner_api_url: str | None, ner_api_key: str | None, ner_api_timeout_seconds: Any
    ) -> BaseTextAnalyzer:
        if not ner_api_url or not ner_api_key:
            raise ValueError("ner_api_url and ner_api_key are required to build a text analyzer via text_analyzer_factory.")
        timeout = float(ner_api_timeout_seconds or _DEFAULT_NER_API_TIMEOUT)
        return self._text_analyzer_factory(ner_api_url, ner_api_key, timeout)

    async def _anonymize_elements(
        self, elements: list[Element], text_analyzer: BaseTextAnalyzer, element_processing_limit: int
    ) -> list[Element]:
        semaphore = asyncio.Semaphore(element_processing_limit)

        async def process_with_semaphore(index: int, element: Element) -> Element:
            async with semaphore:
                return await self._anonymize_element(index, element, text_analyzer)

        return list(await asyncio.gather(*(process_with_semaphore(i, e) for i, e in enumerate(elements))))

    async def _anonymize_element(self, index: int, element: Element, text_analyzer: BaseTextAnalyzer) -> Element:
        return await asyncio.to_thread(self._anonymize_single_element, index, element, text_analyzer)

    def _anonymize_single_element(self, index: int, element: Element, text_analyzer: BaseTextAnalyzer) -> Element:
        restored = self._restore_pii(index, element.text, getattr(element.metadata, "pii_mapping", None))
        language = self._detect_language(restored)
        self.logger.debug(f"[element={index}] Detected language: {language}.")
        anonymizer = TextAnonymizer(text_analyzer=text_analyzer)
        arguments: dict[str, Any] = {"text": restored, "language": language}
        if self.pii_entities is not None:
            arguments["entities"] = self.pii_entities
        anonymized = anonymizer.anonymize(**arguments)
        pii_mapping: dict[str, str] = {}
        values: set[str] = set()
        for placeholders in anonymizer.deanonymizer_mapping.values():
            for placeholder, value in placeholders.items():
                pii_mapping[placeholder] = value
                values.add(value)
        element.text = anonymized
        element.metadata.entities = list(values)
        element.metadata.pii_mapping = pii_mapping
        element.metadata.unmasked_text = restored
        self.logger.debug(f"[element={index}] Completed: {len(values)} unique PII value(s) found.")
        return element

    def _restore_pii(self, index: int, text: str, pii_mapping: Any) -> str:
        if not pii_mapping:
            return text
        if not _is_usable_mapping(pii_mapping):
            self.logger.warning(f"[element={index}] Ignoring malformed pii_mapping.")
            return text
        placeholders = sorted(pii_mapping, key=len, reverse=True)
        pattern = re.compile("|".join(re.escape(placeholder) for placeholder in placeholders))
        restored_placeholders: set[str] = set()

        def restore_placeholder(match: re.Match[str]) -> str:
            restored_placeholders.add(match.group(0))
            return pii_mapping[match.group(0)]

        restored = pattern.sub(restore_placeholder, text)
        self.logger.debug(
            f"[element={index}] Restored {len(restored_placeholders)} of {len(pii_mapping)} "
            "PII value(s) from a previous run."
        )
        return restored

    def _detect_language(self, text: str) -> str:
        try:
            with _LANGDETECT_LOCK:
                language = detect(text)
        except Exception as error:
            self.logger.warning(f"Failed to detect language with error: {error}")
            return self.default_language
        if language not in self.supported_languages:
            self.logger.debug(f"Detected language {language} is not supported.")
            return self.default_language
        return language


def _is_usable_mapping(value: Any) -> bool:
    return isinstance(value, Mapping) and all(
        isinstance(key, str) and key and isinstance(item, str) for key, item in value.items()
    )


def _checked_limit(limit: Any) -> int:
    # A semaphore needs a whole number of permits; a fraction or text would fail deep in asyncio.
    if not isinstance(limit, int):
        raise ValueError(f"element_processing_limit must be a whole number of elements, got {limit!r}")
    return limit
