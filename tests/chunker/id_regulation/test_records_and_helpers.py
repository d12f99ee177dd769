"""The chunk records and the element helpers of the groupers."""

from __future__ import annotations

import dataclasses

import pytest

from kavo_ferrant.chunker.id_regulation import models
from kavo_ferrant.chunker.id_regulation.grouper import ELEMENT_JOIN_SEPARATOR, ArticleGroup, join_text
from kavo_ferrant.chunker.id_regulation.grouper import page_of, positions_of


def test_join_text_trims_and_skips_blank_texts() -> None:
    elements = [{"text": " A "}, {"text": ""}, {"text": "  "}, {"text": "B\n"}, {"text": None}, {}]
    assert join_text(elements) == "A" + ELEMENT_JOIN_SEPARATOR + "B" == "A\n\nB"
    assert join_text([]) == ""


@pytest.mark.parametrize(
    ("elements", "expected"),
    [
        ([{}, {"metadata": None}, {"metadata": {"page_number": 4}}], 4),
        ([{"metadata": {"page_number": 0}}, {"metadata": {"page_number": 4}}], 0),
        ([{"metadata": {"page_number": None}}, {"text": "x"}], None),
        ([], None),
    ],
)
def test_page_of(elements: list[dict], expected: int | None) -> None:
    assert page_of(elements) == expected


def test_positions_of_keeps_order_and_skips_incomplete_elements() -> None:
    box = [1.0, 2.0, 3.0, 4.0]
    elements = [
        {"metadata": {"coordinates": [0, 0, 1, 1], "page_number": None}},
        {"metadata": {"coordinates": box, "page_number": 2}},
        {"metadata": {"page_number": 3}},
        {"metadata": {"page_number": 5, "coordinates": [5, 5, 6, 6]}},
    ]
    positions = positions_of(elements)
    assert positions == [{"coordinates": box, "page_number": 2}, {"coordinates": [5, 5, 6, 6], "page_number": 5}]
    assert list(positions[1]) == ["coordinates", "page_number"] and positions[0]["coordinates"] is box
    assert positions_of([{"metadata": None}]) == []


def test_records_own_their_lists_and_compare_by_value() -> None:
    first = models.ChunkArticleMetadata(*[None] * 10, clauses=[], section_type="body")
    second = models.ChunkArticleMetadata(*[None] * 10, clauses=[], section_type="body")
    first.citations.append(models.CitationData("intra", "Pasal 1", "1", None))
    assert second.citations == [] and second.position == [] and second.operation is None
    assert models.ClauseData("2a", "x") == models.ClauseData("2a", "x") != models.ClauseData("2a", "y")
    assert models.CitationData("intra", "ayat (1)", None, "1").source_clause is None
    with pytest.raises(TypeError):
        models.CitationData("intra", "Pasal 1")  # type: ignore[call-arg]


def test_an_article_group_copy_shares_its_elements() -> None:
    group = ArticleGroup("5", None, None, None, None, None, None, None, None, [{"text": "Pasal 5"}])
    copy = dataclasses.replace(group, amendment_extras={"amends_regulation_id": "UU 1/2000"})
    assert copy.elements is group.elements and copy != group and group.amendment_extras is None
