"""Judges a regulation PDF, loaded and tagged once locally, by five ordered gates: local or cloud loader."""

from __future__ import annotations

import re
from dataclasses import dataclass
from typing import Any

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.loader.pipeline_loader import PipelineLoader
from kavo_ferrant.model.loader_type import LoaderType
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.parser.id_regulation.models import LegislationType
from kavo_ferrant.utils.id_regulation_tagging_engine import HeadingLayout
from kavo_ferrant.utils.id_regulation_constants import (
    STRUCTURAL_ANCHOR_STRUCTURES,
    RegulationParserMetadataKey,
    RegulationStructure,
)
from kavo_ferrant.xrn_router.id_regulation.id_regulation_corruption_checker import find_corruption
from kavo_ferrant.xrn_router.id_regulation.route_decision import RouteDecision, RouteReason

_STRUCTURAL_SIGNAL_STRUCTURES = STRUCTURAL_ANCHOR_STRUCTURES - {RegulationStructure.ANNEX_HEADER}
_LEADING_INT_RE = re.compile(r"^\d+")

_STRUCTURE = RegulationParserMetadataKey.STRUCTURE.value
_LEGISLATION_TYPE = RegulationParserMetadataKey.LEGISLATION_TYPE.value
_IS_AMENDMENT = RegulationParserMetadataKey.IS_AMENDMENT.value
_TITLE = RegulationParserMetadataKey.TITLE.value
_ABOUT = RegulationParserMetadataKey.ABOUT.value
_ARTICLE_NUMBER = RegulationParserMetadataKey.ARTICLE_NUMBER.value

_CLOUD = LoaderType.ID_REGULATION_CLOUD_PDF_LOADER
_LOCAL = LoaderType.ID_REGULATION_LOCAL_PDF_LOADER


@dataclass(frozen=True)
class RouteAssessorConfig:
    """Thresholds of the article-number gap gate."""

    max_article_step: int = 5
    min_trusted_run_length: int = 2
    min_trusted_set_size: int = 3


@dataclass(frozen=True)
class RouteAssessment:
    """The verdict and the parser output it was computed from."""

    decision: RouteDecision
    parsed_elements: list[dict[str, Any]]


class IDRegulationRouteAssessor:
    """Loads a regulation PDF with PyMuPDF, tags it, and decides whether its text layer can be trusted."""

    def __init__(self, pymupdf_loader: PyMuPDFLoader | None = None, config: RouteAssessorConfig | None = None) -> None:
        # The verdict is read from the text layer alone: decoding or rendering the pages of a scan without text
        # would cost seconds a page and change nothing.
        self._pymupdf_loader = pymupdf_loader or PyMuPDFLoader(fallback_to_image=False, read_pictures=False)
        self._pipeline_loader = PipelineLoader()
        self._pipeline_loader.add_loader(self._pymupdf_loader)
        self._parser = VIVarizareruVeveza()
        self._config = config or RouteAssessorConfig()

    def assess(self, source: str) -> RouteAssessment:
        loaded = self._pipeline_loader.load(source)
        parsed, layout = self._parser.parse_with_heading_layout(loaded)
        return RouteAssessment(decision=self._evaluate(parsed, layout), parsed_elements=parsed)

    def _evaluate(self, parsed: list[dict[str, Any]], layout: HeadingLayout | None = None) -> RouteDecision:
        count = sum(1 for element in parsed if element["metadata"].get(_STRUCTURE) in _STRUCTURAL_SIGNAL_STRUCTURES)
        if count == 0:
            return RouteDecision(
                route=_CLOUD, reasons=[RouteReason.NO_STRUCTURAL_SIGNAL], metrics={"structural_signal_count": 0}
            )
        chosen = self._get_first_resolved_element_metadata(parsed)
        legislation_type = chosen.get(_LEGISLATION_TYPE)
        metrics: dict[str, Any] = {"structural_signal_count": count, "legislation_type": legislation_type}
        if legislation_type is None or legislation_type == LegislationType.UNKNOWN:
            return RouteDecision(route=_CLOUD, reasons=[RouteReason.LEGISLATION_TYPE_UNKNOWN], metrics=metrics)
        if chosen.get(_IS_AMENDMENT):
            metrics["is_amendment"] = True
            return RouteDecision(route=_CLOUD, reasons=[RouteReason.IS_AMENDMENT], metrics=metrics)
        return self._evaluate_corruption_checks(parsed, chosen, count, legislation_type, False, layout)

    def _evaluate_corruption_checks(
        self,
        parsed: list[dict[str, Any]],
        first_resolved_element: dict[str, Any],
        structural_signal_count: int,
        legislation_type: Any,
        is_amendment: bool,
        layout: HeadingLayout | None = None,
    ) -> RouteDecision:
        title, about = first_resolved_element.get(_TITLE), first_resolved_element.get(_ABOUT)
        findings = find_corruption(parsed, title, about, layout)
        corruption_score = sum(len(check_findings) for check_findings in findings.values())
        gaps = self._get_article_number_gaps(parsed)
        metrics = {
            "structural_signal_count": structural_signal_count,
            "legislation_type": legislation_type,
            "corruption_score": corruption_score,
            "corruption_findings_by_check": {check: len(check_findings) for check, check_findings in findings.items()},
            "is_amendment": is_amendment,
            "article_number_gaps": gaps,
        }
        if corruption_score:
            reasons = [RouteReason("corruption_" + check) for check, check_findings in findings.items() if check_findings]
            return RouteDecision(route=_CLOUD, reasons=reasons, metrics=metrics)
        if gaps:
            return RouteDecision(route=_CLOUD, reasons=[RouteReason.ARTICLE_NUMBER_GAPS], metrics=metrics)
        return RouteDecision(route=_LOCAL, reasons=[], metrics=metrics)

    def _get_first_resolved_element_metadata(self, parsed: list[dict[str, Any]]) -> dict[str, Any]:
        for element in parsed:
            metadata = element["metadata"]
            legislation_type = metadata.get(_LEGISLATION_TYPE)
            if legislation_type is not None and legislation_type != LegislationType.UNKNOWN:
                return metadata
        return parsed[0]["metadata"] if parsed else {}

    def _get_article_number_gaps(self, parsed: list[dict[str, Any]]) -> list[int]:
        numbers = sorted(_article_header_numbers(parsed))
        if not numbers:
            return []
        runs = [[numbers[0]]]
        for number in numbers[1:]:
            if number - runs[-1][-1] <= self._config.max_article_step:
                runs[-1].append(number)
            else:
                runs.append([number])
        trusted = sorted(n for run in runs if len(run) >= self._config.min_trusted_run_length for n in run)
        if len(trusted) < self._config.min_trusted_set_size:
            return []
        if len(numbers) / 2 >= len(trusted):
            return []
        present = set(numbers)
        return [n for n in range(trusted[0], trusted[-1] + 1) if n not in present]


def _article_header_numbers(parsed: list[dict[str, Any]]) -> set[int]:
    numbers = set()
    for element in parsed:
        metadata = element["metadata"]
        if metadata.get(_STRUCTURE) != RegulationStructure.ARTICLE_HEADER:
            continue
        raw = metadata.get(_ARTICLE_NUMBER)
        if raw is None:
            continue
        match = _LEADING_INT_RE.match(str(raw))
        if match:
            numbers.add(int(match.group()))
    return numbers
