"""Finds PII in a text through an analyzer and replaces it with numbered placeholders."""

from __future__ import annotations

import weakref
from abc import ABC, abstractmethod
from collections.abc import Sequence
from dataclasses import dataclass
from typing import Any

import httpx
from presidio_anonymizer import AnonymizerEngine
from presidio_anonymizer.entities import OperatorConfig, RecognizerResult

__all__ = ["BaseTextAnalyzer", "NERServiceError", "NERServiceTextAnalyzer", "PIISpan", "TextAnonymizer"]

_ANALYZE_ROUTE = "/analyze"
_KEEP = {"DEFAULT": OperatorConfig("keep")}


@dataclass(frozen=True)
class PIISpan:
    """PII of type ``entity_type`` at ``text[start:end]``, found with confidence ``score``."""

    entity_type: str
    start: int
    end: int
    score: float


class BaseTextAnalyzer(ABC):
    @abstractmethod
    def analyze(self, text: str, language: str, entities: Sequence[str] | None = None) -> list[PIISpan]:
        """Find the PII of ``text``; ``entities`` None means every type the analyzer knows."""


class NERServiceError(RuntimeError):
    """The NER service could not be reached, refused the request or answered badly."""


class NERServiceTextAnalyzer(BaseTextAnalyzer):
    """Asks a NER service that speaks presidio's ``POST /analyze``; usable from many threads at once.

    The constructor takes (url, api_key, timeout), so the class itself serves as an analyzer
    factory. ``url`` is the service's address, with or without the ``/analyze`` route.
    """

    def __init__(self, url: str, api_key: str, timeout: float) -> None:
        base = url.rstrip("/")
        self.url = base if base.endswith(_ANALYZE_ROUTE) else base + _ANALYZE_ROUTE
        self.timeout = timeout
        self._api_key = api_key
        # httpx's connection pool is guarded by its own locks, so one client serves every thread;
        # its connections close when the analyzer is closed or collected.
        self._client = httpx.Client(timeout=timeout)
        self._finalizer = weakref.finalize(self, self._client.close)

    def __repr__(self) -> str:
        return f"{type(self).__name__}(url={self.url!r}, timeout={self.timeout!r})"

    def close(self) -> None:
        self._finalizer()

    def analyze(self, text: str, language: str, entities: Sequence[str] | None = None) -> list[PIISpan]:
        body: dict[str, Any] = {"text": text, "language": language}
        if entities is not None:
            body["entities"] = list(entities)
        try:
            response = self._client.post(self.url, json=body, headers={"Authorization": f"Bearer {self._api_key}"})
        except httpx.TimeoutException:
            raise NERServiceError(f"NER service at {self.url} did not answer within {self.timeout} s") from None
        except httpx.TransportError as error:
            raise NERServiceError(f"NER service at {self.url} could not be reached: {type(error).__name__}") from None
        if response.status_code != 200:
            raise NERServiceError(
                f"NER service at {self.url} answered with status {response.status_code}: {_error_text(response)}"
            )
        return _spans(response, self.url)


class TextAnonymizer:
    """Replaces each PII value with a placeholder numbered per category, such as ``<PERSON_1>``.

    Overlapping findings are settled as presidio's anonymizer settles them. The same value of one
    category keeps one placeholder; ``deanonymizer_mapping`` maps category to placeholder to value.
    """

    def __init__(self, text_analyzer: BaseTextAnalyzer) -> None:
        self.text_analyzer = text_analyzer
        self.deanonymizer_mapping: dict[str, dict[str, str]] = {}
        self._placeholders: dict[tuple[str, str], str] = {}
        self._engine = AnonymizerEngine()

    def anonymize(self, text: str, language: str, entities: Sequence[str] | None = None) -> str:
        spans = self.text_analyzer.analyze(text, language, entities)
        if not spans:
            return text
        findings = [RecognizerResult(span.entity_type, span.start, span.end, span.score) for span in spans]
        kept = self._engine.anonymize(text=text, analyzer_results=findings, operators=_KEEP).items
        pieces: list[str] = []
        position = 0
        for item in sorted(kept, key=lambda item: item.start):
            pieces += [text[position : item.start], self._placeholder(item.entity_type, text[item.start : item.end])]
            position = item.end
        pieces.append(text[position:])
        return "".join(pieces)

    def _placeholder(self, category: str, value: str) -> str:
        placeholder = self._placeholders.get((category, value))
        if placeholder is None:
            values = self.deanonymizer_mapping.setdefault(category, {})
            placeholder = f"<{category}_{len(values) + 1}>"
            values[placeholder] = value
            self._placeholders[(category, value)] = placeholder
        return placeholder


def _spans(response: httpx.Response, url: str) -> list[PIISpan]:
    try:
        return [
            PIISpan(str(item["entity_type"]), int(item["start"]), int(item["end"]), float(item["score"]))
            for item in response.json()
        ]
    except (ValueError, TypeError, KeyError):
        raise NERServiceError(f"NER service at {url} answered with no list of findings") from None


def _error_text(response: httpx.Response) -> str:
    try:
        payload = response.json()
    except ValueError:
        return response.text[:200]
    message = payload.get("error") if isinstance(payload, dict) else None
    return str(message or payload)[:200]
