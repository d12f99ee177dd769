"""Per-element structure classifiers of the Indonesian regulation parser."""

from __future__ import annotations

import re
from collections.abc import Sequence
from typing import Any

from kavo_ferrant.parser.id_regulation.amending_article_resolver import AmendingArticle
from kavo_ferrant.parser.id_regulation.states import (
    AmendmentState,
    AnnexState,
    DecisionState,
    ExplanationState,
    HierarchyContext,
    InstructionState,
    PointState,
)
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure
from kavo_ferrant.utils.id_regulation_tagging_engine import REGULATION_TAGGER as _TAGGER


def classify_element(
    text: str,
    hierarchy: HierarchyContext,
    amendment_state: AmendmentState,
    is_amendment: bool,
    explanation: ExplanationState,
    reached_enactment_tail: bool,
    annex: AnnexState,
    following_texts: Sequence[str] = (),
    amending_article: AmendingArticle | None = None,
) -> tuple[RegulationStructure, bool]:
    return _TAGGER.classify_element(
        text, hierarchy, amendment_state, is_amendment, explanation, reached_enactment_tail, annex,
        following_texts, amending_article,
    )  # fmt: skip


def build_structural_tags(
    reg_structure: RegulationStructure,
    hier: HierarchyContext,
    amend: AmendmentState,
    expl: ExplanationState,
    is_amendment: bool,
    annex: AnnexState,
) -> dict[str, Any]:
    return _TAGGER.build_structural_tags(reg_structure, hier, amend, expl, is_amendment, annex)


def _classify_hierarchy_header(text: str, hierarchy: HierarchyContext) -> RegulationStructure | None:
    return _TAGGER.classify_hierarchy_header(text, hierarchy)


def _collect_section_title(text: str, hierarchy: HierarchyContext) -> RegulationStructure | None:
    return _TAGGER.collect_section_title(text, hierarchy)


def _classify_article_header(
    text: str, hierarchy: HierarchyContext, amendment_state: AmendmentState, is_amendment: bool
) -> RegulationStructure | None:
    return _TAGGER.classify_article_header(text, hierarchy, amendment_state, is_amendment)


def _classify_numeric_article_header(
    article_match: re.Match[str], hierarchy: HierarchyContext, amendment_state: AmendmentState
) -> RegulationStructure:
    return _TAGGER.classify_numeric_article_header(article_match.group(1), hierarchy, amendment_state)


def classify_official_memorandum_element(
    text: str, point: PointState, reached_enactment_tail: bool, annex: AnnexState
) -> tuple[RegulationStructure, bool]:
    return _TAGGER.classify_official_memorandum_element(text, point, reached_enactment_tail, annex)


def classify_decision_element(
    text: str, decision: DecisionState, reached_enactment_tail: bool, annex: AnnexState
) -> tuple[RegulationStructure, bool]:
    return _TAGGER.classify_decision_element(text, decision, reached_enactment_tail, annex)


def classify_instruction_element(
    text: str, instruction: InstructionState, reached_enactment_tail: bool, annex: AnnexState
) -> tuple[RegulationStructure, bool]:
    return _TAGGER.classify_instruction_element(text, instruction, reached_enactment_tail, annex)


def _sync_amending_article_to_state(amendment_state: AmendmentState, amending_article: AmendingArticle | None) -> None:
    _TAGGER.sync_amending_article_to_state(amendment_state, amending_article)


def _handle_amendment_item(text: str, amendment_state: AmendmentState) -> tuple[RegulationStructure, bool]:
    return _TAGGER.handle_amendment_item(text, amendment_state)


def _classify_amendment_group_content(text: str, amendment_state: AmendmentState) -> RegulationStructure | None:
    return _TAGGER.classify_amendment_group_content(text, amendment_state)


def _classify_amendment_item_boundary(text: str, amendment_state: AmendmentState) -> tuple[RegulationStructure, bool]:
    return _TAGGER.classify_amendment_item_boundary(text, amendment_state)


def _apply_amendment_directive(text: str, amendment_state: AmendmentState, *, item_number: int | None) -> None:
    _TAGGER.apply_amendment_directive(text, amendment_state, item_number)
