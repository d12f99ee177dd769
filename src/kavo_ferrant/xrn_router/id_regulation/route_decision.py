"""The regulation routing verdict: which loader, the reason codes and the gate metrics, JSON-ready."""

from __future__ import annotations

import copy
from dataclasses import dataclass, field
from enum import StrEnum
from typing import Any

from kavo_ferrant.model.loader_type import LoaderType


class RouteReason(StrEnum):
    NO_STRUCTURAL_SIGNAL = "no_structural_signal"
    LEGISLATION_TYPE_UNKNOWN = "legislation_type_unknown"
    IS_AMENDMENT = "is_amendment"
    CORRUPTION_CORRUPTED_CHAPTERS = "corruption_corrupted_chapters"
    CORRUPTION_CHAPTER_GAPS = "corruption_chapter_gaps"
    CORRUPTION_GLUED_PASAL_ROMAN = "corruption_glued_pasal_roman"
    CORRUPTION_GLUED_PASAL_NUMERAL = "corruption_glued_pasal_numeral"
    CORRUPTION_KEYWORD_SCAN_ERROR = "corruption_keyword_scan_error"
    CORRUPTION_CORRUPT_TITLE_CHARS = "corruption_corrupt_title_chars"
    ARTICLE_NUMBER_GAPS = "article_number_gaps"
    ASSESSOR_ERROR = "assessor_error"


@dataclass(frozen=True)
class RouteDecision:
    """The loader a regulation PDF should use, why, and the metrics that led there."""

    route: LoaderType
    reasons: list[str] = field(default_factory=list)
    metrics: dict[str, Any] = field(default_factory=dict)

    def to_dict(self) -> dict[str, Any]:
        """Return a plain, JSON-serializable dict representation."""
        return {"route": self.route, "reasons": list(self.reasons), "metrics": _plain(self.metrics)}


def _plain(value: Any) -> Any:
    if isinstance(value, dict):
        return {key: _plain(item) for key, item in value.items()}
    if isinstance(value, list):
        return [_plain(item) for item in value]
    if isinstance(value, tuple):
        return tuple(_plain(item) for item in value)
    if value is None or isinstance(value, (str, int, float, bool)):
        return value
    return copy.deepcopy(value)
