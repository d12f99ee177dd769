"""Mutable tagging state of the Indonesian regulation parser, and the transitions its classifiers share."""

from __future__ import annotations

from dataclasses import dataclass, field

from kavo_ferrant.utils.id_regulation_constants import AmendmentGroupLevel, AmendmentOperation
from kavo_ferrant.utils.id_regulation_tagging_engine import REGULATION_TAGGER as _TAGGER


@dataclass
class HierarchyContext:
    chapter_number: str | None = None
    chapter_title: str | None = None
    chapter_title_parts: list[str] = field(default_factory=list)
    part_number: str | None = None
    part_title: str | None = None
    part_title_parts: list[str] = field(default_factory=list)
    paragraph_number: str | None = None
    paragraph_title: str | None = None
    paragraph_title_parts: list[str] = field(default_factory=list)
    subparagraph_number: str | None = None
    subparagraph_title: str | None = None
    subparagraph_title_parts: list[str] = field(default_factory=list)
    article_number: str | None = None
    collecting_chapter_title: bool = False
    collecting_part_title: bool = False
    collecting_paragraph_title: bool = False
    collecting_subparagraph_title: bool = False


@dataclass
class AmendmentState:
    container_article: str | None = None
    host_articles: set[str] = field(default_factory=set)
    document_amends_regulation: str | None = None
    container_regulations: dict[str, str | None] = field(default_factory=dict)
    container_targets: dict[str, set[str]] = field(default_factory=dict)
    reached_first_roman: bool = False
    amendment_item_number: int | None = None
    amendment_operation: AmendmentOperation | None = None
    amendment_target: str | None = None
    skipping_tetap: bool = False
    group_level: AmendmentGroupLevel | None = None
    group_number: str | None = None
    group_title: str | None = None
    group_parent_chapter_number: str | None = None
    group_parent_part_number: str | None = None
    group_parent_paragraph_number: str | None = None
    group_title_parts: list[str] = field(default_factory=list)
    collecting_group_title: bool = False
    directive_continues: bool = False


@dataclass
class ExplanationState:
    reached_explanation: bool = False
    in_pasal_demi_pasal: bool = False
    article_number: str | None = None
    amendment_host_article: str | None = None
    after_item_marker: bool = False
    amendment_item_number: int | None = None
    amendment_target: str | None = None
    amendment_item_inline_body: bool = False
    in_nested_angka: bool = False
    nested_angka_seen: set[int] = field(default_factory=set)


@dataclass
class PointState:
    seen_title: bool = False
    point_number: str | None = None


@dataclass
class DecisionState:
    seen_declaration: bool = False
    clause_number: str | None = None


@dataclass
class InstructionState:
    seen_declaration: bool = False
    instruction_number: str | None = None


@dataclass
class AnnexState:
    reached: bool = False
    is_header: bool = False
    number: str | None = None


def stop_title_collection(hier: HierarchyContext) -> None:
    _TAGGER.stop_title_collection(hier)


def is_collecting_title(hier: HierarchyContext) -> bool:
    return _TAGGER.is_collecting_title(hier)


def reset_subparagraph(hier: HierarchyContext) -> None:
    _TAGGER.reset_subparagraph(hier)


def reset_paragraph(hier: HierarchyContext) -> None:
    _TAGGER.reset_paragraph(hier)


def clear_amendment_item_context(amendment_state: AmendmentState) -> None:
    _TAGGER.clear_amendment_item_context(amendment_state)


def start_nested_angka(explanation: ExplanationState, item_number: int) -> None:
    _TAGGER.start_nested_angka(explanation, item_number)


def record_nested_angka(explanation: ExplanationState, item_number: int) -> None:
    _TAGGER.record_nested_angka(explanation, item_number)


def clear_nested_angka(explanation: ExplanationState) -> None:
    _TAGGER.clear_nested_angka(explanation)


def is_in_amendment_container(amendment_state: AmendmentState) -> bool:
    return _TAGGER.is_in_amendment_container(amendment_state)


def is_in_arabic_container(amendment_state: AmendmentState) -> bool:
    return _TAGGER.is_in_arabic_container(amendment_state)


def open_amendment_container(
    amendment_state: AmendmentState, article_number: str | None, regulation_id: str | None
) -> None:
    _TAGGER.open_amendment_container(amendment_state, article_number, regulation_id)


def close_amendment_container(amendment_state: AmendmentState) -> None:
    _TAGGER.close_amendment_container(amendment_state)
