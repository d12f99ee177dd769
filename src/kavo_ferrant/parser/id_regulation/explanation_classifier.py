"""PENJELASAN classifiers for the Indonesian regulation parser."""

from __future__ import annotations

from collections.abc import Mapping, Sequence, Set

from kavo_ferrant.parser.id_regulation.states import ExplanationState
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure
from kavo_ferrant.utils.id_regulation_tagging_engine import REGULATION_TAGGER as _TAGGER


def classify_explanation_element(
    text: str,
    explanation: ExplanationState,
    is_amendment: bool,
    following_texts: Sequence[str] = (),
    amending_regulations_by_host: Mapping[str, str | None] | None = None,
    host_articles: Set[str] | None = None,
    amended_articles_by_host: Mapping[str, Set[str]] | None = None,
) -> RegulationStructure:
    return _TAGGER.classify_explanation_element(
        text, explanation, is_amendment, following_texts,
        amending_regulations_by_host, host_articles, amended_articles_by_host,
    )  # fmt: skip


def _classify_amendment_explanation_element(
    text: str, explanation: ExplanationState, following_texts: Sequence[str] = ()
) -> RegulationStructure:
    return _TAGGER.classify_amendment_explanation_element(text, explanation, following_texts)


def _classify_omnibus_explanation_element(
    text: str,
    explanation: ExplanationState,
    amending_regulations_by_host: Mapping[str, str | None],
    host_articles: Set[str] | None,
    amended_articles_by_host: Mapping[str, Set[str]] | None,
    following_texts: Sequence[str] = (),
) -> RegulationStructure:
    return _TAGGER.classify_omnibus_explanation_element(
        text, explanation, amending_regulations_by_host, host_articles, amended_articles_by_host, following_texts
    )


def _classify_bare_explanation_number(
    item_number: int, explanation: ExplanationState, following_texts: Sequence[str]
) -> RegulationStructure:
    return _TAGGER.classify_bare_explanation_number(item_number, explanation, following_texts)


def _is_nested_number_in_resolved_target(
    explanation: ExplanationState, following_text: str | None, item_number: int
) -> bool:
    return _TAGGER.is_nested_number_in_resolved_target(explanation, following_text, item_number)


def _continues_nested_number_run(explanation: ExplanationState, following_text: str, item_number: int) -> bool:
    return _TAGGER.continues_nested_number_run(explanation, following_text, item_number)


def _classify_roman_article_in_explanation(roman: str, explanation: ExplanationState) -> RegulationStructure:
    return _TAGGER.classify_roman_article_in_explanation(roman, explanation)


def _resumes_host_articles(
    article_number: str,
    host_article: str | None,
    host_articles: Set[str],
    amended_targets: Set[str],
    after_item_marker: bool,
) -> bool:
    return _TAGGER.resumes_host_articles(article_number, host_article, host_articles, amended_targets, after_item_marker)


def _classify_explanation_body_or_section(explanation: ExplanationState) -> RegulationStructure:
    return _TAGGER.classify_explanation_body_or_section(explanation)
