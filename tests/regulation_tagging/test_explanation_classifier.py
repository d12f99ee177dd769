"""The elucidation classifier: plain, amending and omnibus article-by-article parts."""

from __future__ import annotations

import pytest

from kavo_ferrant.parser.id_regulation import explanation_classifier as classifier
from kavo_ferrant.parser.id_regulation.states import ExplanationState
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S

PROSE = "Yang dimaksud dengan izin adalah persetujuan."


def article_part(**fields) -> ExplanationState:
    return ExplanationState(reached_explanation=True, in_pasal_demi_pasal=True, **fields)


def run(lines, state, *, is_amendment=False, **omnibus):
    """Classify each line with the lines after it as look-ahead."""
    result = []
    for index, line in enumerate(lines):
        result.append(
            classifier.classify_explanation_element(line, state, is_amendment, lines[index + 1 :], **omnibus)
        )
    return result


def test_general_part_and_the_article_by_article_heading() -> None:
    state = ExplanationState(reached_explanation=True)
    assert run(["PENJELASAN", "Pasal 5", "II. Pasal demi pasal", "Umum lagi", "Pasal 5A", "Pasal 5 ayat (1) jelas."],
               state) == [S.EXPLANATION, S.EXPLANATION, S.EXPLANATION, S.EXPLANATION, S.EXPLANATION_ARTICLE_HEADER,
                          S.EXPLANATION_BODY]  # fmt: skip
    assert state.article_number == "5A"


@pytest.mark.parametrize(
    ("lines", "tags", "fields"),
    [
        pytest.param(["Pasal I Angka 1"], [S.EXPLANATION_AMENDMENT_ITEM],
                     {"amendment_host_article": "I", "article_number": "I", "amendment_item_number": 1}, id="full item"),
        pytest.param(["PASAL II ANGKA 3"], [S.EXPLANATION_AMENDMENT_ITEM],
                     {"amendment_host_article": "II", "amendment_item_number": 3}, id="full item in capitals"),
        pytest.param(["Pasal II", "Pasal II", "Pasal III"],
                     [S.EXPLANATION_AMENDMENT_ITEM, S.EXPLANATION_BODY, S.EXPLANATION_AMENDMENT_ITEM],
                     {"amendment_host_article": "III", "amendment_item_number": None}, id="roman repeats and changes"),
        pytest.param(["Angka 2", "Pasal 7"], [S.EXPLANATION_AMENDMENT_ITEM, S.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER],
                     {"amendment_host_article": "I", "amendment_item_number": 2, "amendment_target": "7"},
                     id="bare marker opens the default article"),
        pytest.param(["Angka 1 Cukup jelas."], [S.EXPLANATION_AMENDMENT_ITEM],
                     {"amendment_item_number": 1, "amendment_target": None, "amendment_item_inline_body": True},
                     id="fused marker"),
        pytest.param(["Angka 4 Pasal 49 Cukup jelas."], [S.EXPLANATION_AMENDMENT_ITEM], {"amendment_target": "49"},
                     id="fused marker naming its target"),
        pytest.param(["Angka 3"], [S.EXPLANATION_AMENDMENT_ITEM], {"amendment_item_number": 3},
                     id="last element is a new item"),
    ],
)  # fmt: skip
def test_amending_regulation(lines, tags, fields) -> None:
    state = article_part()
    assert run(lines, state, is_amendment=True) == tags
    assert {name: getattr(state, name) for name in fields} == fields


def test_inline_body_lives_for_one_element() -> None:
    state = article_part()
    run(["Angka 1 Cukup jelas.", "Pasal 5"], state, is_amendment=True)
    assert state.amendment_item_inline_body is False


# Each case: state before (item, target, nested run), the marker's number, its follower; the tag and the run after.
NESTED = [
    pytest.param(5, "49", set(), 1, PROSE, S.EXPLANATION_BODY, {1}, id="restart under a resolved target"),
    pytest.param(5, "49", {1}, 2, PROSE, S.EXPLANATION_BODY, {2}, id="not above the item restarts"),
    pytest.param(5, "49", set(), 5, PROSE, S.EXPLANATION_BODY, {5}, id="equal to the item is nested"),
    pytest.param(5, "49", {2}, 6, PROSE, S.EXPLANATION_AMENDMENT_ITEM, set(), id="item plus one is a new item"),
    pytest.param(2, "49", {2, 3}, 4, PROSE, S.EXPLANATION_BODY, {2, 3, 4}, id="continues the run"),
    pytest.param(2, "49", {2, 3}, 4, "Pasal 50", S.EXPLANATION_AMENDMENT_ITEM, set(), id="boundary follower"),
    pytest.param(2, "49", {2, 3}, 3, PROSE, S.EXPLANATION_AMENDMENT_ITEM, set(), id="repeated number"),
    pytest.param(2, "49", {2, 3}, 4, "Angka 5", S.EXPLANATION_BODY, {2, 3, 4}, id="marker follower continues"),
    pytest.param(5, None, set(), 1, PROSE, S.EXPLANATION_AMENDMENT_ITEM, set(), id="no nesting without a target"),
]


@pytest.mark.parametrize(("item", "target", "run_before", "number", "follower", "tag", "run_after"), NESTED)
def test_nested_angka_sequences(item, target, run_before, number, follower, tag, run_after) -> None:
    state = article_part(amendment_host_article="I", article_number="I", amendment_item_number=item,
                         amendment_target=target, in_nested_angka=bool(run_before),
                         nested_angka_seen=set(run_before))  # fmt: skip
    seen = state.nested_angka_seen
    assert classifier.classify_explanation_element(f"Angka {number}", state, True, [follower]) == tag
    assert state.nested_angka_seen == run_after and state.nested_angka_seen is seen
    if tag == S.EXPLANATION_AMENDMENT_ITEM:
        assert state.amendment_item_number == number and state.amendment_target is None


def test_page_foot_catchword_changes_nothing() -> None:
    state = article_part(amendment_host_article="I", article_number="I", amendment_item_number=14, amendment_target="48")
    lines = ["Angka 15", "- 12 -", "Angka 15 Pasal 49", PROSE]
    assert run(lines, state, is_amendment=True)[:1] == [S.EXPLANATION_BODY]
    assert state.amendment_item_number == 15 and state.amendment_target == "49"


OMNIBUS = {
    "amending_regulations_by_host": {"7": "UU 24/2004"},
    "host_articles": {str(number) for number in range(1, 10)} | {"35B"},
    "amended_articles_by_host": {"7": {"5", "6"}},
}


def test_omnibus_law() -> None:
    state = article_part()
    lines = ["Pasal 7", "Angka 1", "Pasal 2", PROSE, "Pasal 6", "Pasal 3", "Pasal 35B", "Pasal 8", "Angka 2"]
    assert run(lines, state, **OMNIBUS) == [
        S.EXPLANATION_ARTICLE_HEADER, S.EXPLANATION_AMENDMENT_ITEM, S.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER,
        S.EXPLANATION_BODY, S.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER,
        S.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER, S.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER,
        S.EXPLANATION_ARTICLE_HEADER, S.EXPLANATION_BODY,
    ]  # fmt: skip
    assert (state.article_number, state.amendment_host_article) == ("8", None)


@pytest.mark.parametrize(
    ("args", "resumes"),
    [
        (("8", "7", {"8"}, set(), False), True),
        (("8", "7", {"8"}, set(), True), False),
        (("8", "7", {"8"}, {"8"}, False), False),
        (("8", "7", set(), set(), False), False),
        (("35B", "7", {"35B"}, set(), False), False),
        (("3", "7", {"3"}, set(), False), False),
        (("8", None, {"8"}, set(), False), False),
    ],
    ids=["later own article", "after a marker", "amended target", "not own", "lettered", "lower", "no host"],
)
def test_resume_rule(args, resumes) -> None:
    assert classifier._resumes_host_articles(*args) is resumes
