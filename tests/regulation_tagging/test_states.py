"""Tagging state records: keyword construction, value equality, in-place edits seen by the engine."""

from __future__ import annotations

import dataclasses

import pytest

from kavo_ferrant.parser.id_regulation import states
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
from kavo_ferrant.utils.id_regulation_constants import AmendmentGroupLevel, AmendmentOperation

RECORDS = [HierarchyContext, AmendmentState, ExplanationState, PointState, DecisionState, InstructionState, AnnexState]


@pytest.mark.parametrize("record", RECORDS, ids=lambda record: record.__name__)
def test_records_default_every_field_and_share_no_container(record) -> None:
    first, second = record(), record()
    assert first == second
    for field in dataclasses.fields(record):
        value = getattr(first, field.name)
        if isinstance(value, (list, set, dict)):
            assert value is not getattr(second, field.name), field.name


def test_amending_article_is_frozen_and_hashable() -> None:
    article = AmendingArticle(host_article="7", regulation_id="UU 24/2004")
    assert article == AmendingArticle("7", "UU 24/2004") and hash(article) == hash(AmendingArticle("7", "UU 24/2004"))
    with pytest.raises(dataclasses.FrozenInstanceError):
        article.host_article = "8"  # type: ignore[misc]


def test_opening_a_container_replaces_the_open_one() -> None:
    state = AmendmentState(
        container_article="7", amendment_item_number=3, amendment_target="5", skipping_tetap=True,
        amendment_operation=AmendmentOperation.UPDATE, group_level=AmendmentGroupLevel.PART,
        container_regulations={"7": "UU 24/2004"}, container_targets={"7": {"5"}}, host_articles={"7"},
    )  # fmt: skip
    regulations, targets = state.container_regulations, state.container_targets
    states.open_amendment_container(state, "I", None)
    assert state == AmendmentState(
        container_article="I", container_regulations={"7": "UU 24/2004", "I": None},
        container_targets={"7": {"5"}}, host_articles={"7"},
    )  # fmt: skip
    assert state.container_regulations is regulations and state.container_targets is targets


def test_opening_without_an_article_records_nothing() -> None:
    state = AmendmentState()
    states.open_amendment_container(state, None, "UU 1/2000")
    assert state == AmendmentState() and not states.is_in_amendment_container(state)


def test_clearing_the_item_context_keeps_item_number_and_skipping() -> None:
    state = AmendmentState(amendment_item_number=4, skipping_tetap=True, amendment_target="5",
                           group_title_parts=["A"], collecting_group_title=True)  # fmt: skip
    states.clear_amendment_item_context(state)
    assert state == AmendmentState(amendment_item_number=4, skipping_tetap=True)


@pytest.mark.parametrize(
    ("container", "arabic"), [(None, False), ("I", False), ("II", False), ("IV", False), ("7", True), ("12", True)]
)
def test_arabic_containers(container, arabic) -> None:
    assert states.is_in_arabic_container(AmendmentState(container_article=container)) is arabic


def test_reset_paragraph_keeps_the_collecting_flag() -> None:
    hier = HierarchyContext(chapter_number="1", paragraph_number="2", paragraph_title="A", subparagraph_number="1",
                            subparagraph_title="B", collecting_paragraph_title=True)  # fmt: skip
    states.reset_paragraph(hier)
    assert hier == HierarchyContext(chapter_number="1", collecting_paragraph_title=True)


def test_title_collection_flags() -> None:
    hier = HierarchyContext()
    assert not states.is_collecting_title(hier)
    hier.collecting_subparagraph_title = True
    assert states.is_collecting_title(hier)
    states.stop_title_collection(hier)
    assert not states.is_collecting_title(hier) and hier == HierarchyContext()


def test_nested_runs_edit_the_same_set() -> None:
    explanation = ExplanationState()
    seen = explanation.nested_angka_seen
    seen.add(7)  # an edit made in Python is what the engine reads
    states.record_nested_angka(explanation, 3)
    assert explanation.nested_angka_seen is seen and seen == {3, 7}
    states.clear_nested_angka(explanation)
    assert explanation.nested_angka_seen is seen and seen == set() and not explanation.in_nested_angka
    states.start_nested_angka(explanation, 1)
    assert explanation.in_nested_angka and explanation.nested_angka_seen == {1}


def test_close_keeps_the_document_records() -> None:
    state = AmendmentState(container_article="7", host_articles={"1", "7"}, container_targets={"7": {"5"}},
                           container_regulations={"7": None}, reached_first_roman=True, amendment_item_number=2)  # fmt: skip
    states.close_amendment_container(state)
    assert state == AmendmentState(host_articles={"1", "7"}, container_targets={"7": {"5"}},
                                   container_regulations={"7": None}, reached_first_roman=True)  # fmt: skip
