"""Whole documents of each family and shape, tagged through VIVarizareruVeveza.parse."""

from __future__ import annotations

import copy

import pytest

from tests.regulation_tagging import documents
from tests.regulation_tagging.conftest import Key, assert_parse_contract, elements_of, tags
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S

COLUMNS = {
    "PURE_AMENDMENT": (Key.ARTICLE_NUMBER, Key.AMENDMENT_ITEM_NUMBER, Key.AMENDMENT_OPERATION, Key.AMENDMENT_TARGET, Key.AMENDMENT_GROUP_LEVEL),
    "OMNIBUS": (Key.ARTICLE_NUMBER, Key.AMENDMENT_ITEM_NUMBER, Key.AMENDMENT_OPERATION, Key.AMENDMENT_TARGET, Key.AMENDMENT_REGULATION_ID),
    "CIRCULAR_LETTER": (Key.POINT_NUMBER, Key.ANNEX_NUMBER),
    "DECISION": (Key.DECISION_CLAUSE_NUMBER,),
    "INSTRUCTION": (Key.INSTRUCTION_NUMBER,),
    "DAMAGED_INSTRUCTION": (Key.INSTRUCTION_NUMBER,),
    "ANNEXED_REGULATION": (Key.ARTICLE_NUMBER, Key.ANNEX_NUMBER),
}  # fmt: skip

# fmt: off
EXPECTED = {
    "PURE_AMENDMENT": [
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.ARTICLE_HEADER, 'I', None, None, None, None),
        (S.BODY, 'I', None, None, None, None),
        (S.AMENDMENT_ITEM_DIRECTIVE, 'I', 1, 'update', '5', None),
        (S.AMENDMENT_TARGET_ARTICLE_HEADER, 'I', 1, 'update', '5', None),
        (S.BODY, 'I', 1, 'update', '5', None),
        (S.AMENDMENT_ITEM_DIRECTIVE, 'I', 2, 'insert', '9A', None),
        (S.AMENDMENT_GROUP_HEADER, 'I', 2, 'insert', '9A', 'part'),
        (S.AMENDMENT_GROUP_TITLE, 'I', 2, 'insert', '9A', 'part'),
        (S.AMENDMENT_TARGET_ARTICLE_HEADER, 'I', 2, 'insert', '9A', None),
        (S.BODY, 'I', 2, 'insert', '9A', None),
        (S.AMENDMENT_ITEM_DIRECTIVE, 'I', 3, 'delete', '12', None),
        (S.AMENDMENT_ITEM_SKIPPED, 'I', 4, None, None, None),
        (S.AMENDMENT_TARGET_ARTICLE_HEADER, 'I', 4, None, '14', None),
        (S.AMENDMENT_ITEM_SKIPPED, 'I', 4, None, '14', None),
        (S.ARTICLE_HEADER, 'II', None, None, None, None),
        (S.BODY, 'II', None, None, None, None),
        (S.ENACTMENT_TAIL, None, None, None, None, None),
        (S.ENACTMENT_TAIL, None, None, None, None, None),
        (S.EXPLANATION, None, None, None, None, None),
        (S.EXPLANATION, None, None, None, None, None),
        (S.EXPLANATION, None, None, None, None, None),
        (S.EXPLANATION, None, None, None, None, None),
        (S.EXPLANATION, None, None, None, None, None),
        (S.EXPLANATION, None, None, None, None, None),
        (S.EXPLANATION_AMENDMENT_ITEM, 'I', None, None, None, None),
        (S.EXPLANATION_AMENDMENT_ITEM, 'I', 1, None, None, None),
        (S.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER, 'I', 1, None, '5', None),
        (S.EXPLANATION_BODY, 'I', 1, None, '5', None),
        (S.EXPLANATION_AMENDMENT_ITEM, 'I', 2, None, None, None),
        (S.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER, 'I', 2, None, '9A', None),
        (S.EXPLANATION_BODY, 'I', 2, None, '9A', None),
        (S.EXPLANATION_AMENDMENT_ITEM, 'I', 3, None, None, None),
        (S.EXPLANATION_AMENDMENT_ITEM, 'II', None, None, None, None),
        (S.EXPLANATION_BODY, 'II', None, None, None, None),
    ],
    "OMNIBUS": [
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.FRONT_MATTER, None, None, None, None, None),
        (S.CHAPTER_HEADER, None, None, None, None, None),
        (S.CHAPTER_TITLE, None, None, None, None, None),
        (S.ARTICLE_HEADER, '1', None, None, None, None),
        (S.BODY, '1', None, None, None, None),
        (S.CHAPTER_HEADER, None, None, None, None, None),
        (S.CHAPTER_TITLE, None, None, None, None, None),
        (S.ARTICLE_HEADER, '2', None, None, None, None),
        (S.BODY, '2', None, 'update', None, 'UU 24/2004'),
        (S.AMENDMENT_ITEM_DIRECTIVE, '2', 1, 'update', '7', 'UU 24/2004'),
        (S.AMENDMENT_TARGET_ARTICLE_HEADER, '2', 1, 'update', '7', 'UU 24/2004'),
        (S.BODY, '2', 1, 'update', '7', 'UU 24/2004'),
        (S.AMENDMENT_ITEM_DIRECTIVE, '2', 2, 'delete', '8', 'UU 24/2004'),
        (S.ARTICLE_HEADER, '3', None, None, None, None),
        (S.BODY, '3', None, None, None, None),
        (S.ENACTMENT_TAIL, None, None, None, None, None),
        (S.ENACTMENT_TAIL, None, None, None, None, None),
    ],
    "CIRCULAR_LETTER": [
        (S.FRONT_MATTER, None, None),
        (S.FRONT_MATTER, None, None),
        (S.FRONT_MATTER, None, None),
        (S.FRONT_MATTER, None, None),
        (S.POINT_HEADER, '1', None),
        (S.POINT_HEADER, '1', None),
        (S.POINT_HEADER, '1', None),
        (S.POINT_HEADER, '2', None),
        (S.BODY, '2', None),
        (S.POINT_HEADER, '3', None),
        (S.ENACTMENT_TAIL, None, None),
        (S.ENACTMENT_TAIL, None, None),
        (S.ANNEX_HEADER, None, None),
        (S.ANNEX, None, None),
    ],
    "DECISION": [
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.DECISION_CLAUSE_HEADER, '1'),
        (S.BODY, '1'),
        (S.DECISION_CLAUSE_HEADER, '2'),
        (S.DECISION_CLAUSE_HEADER, '3'),
        (S.ENACTMENT_TAIL, None),
        (S.ENACTMENT_TAIL, None),
    ],
    "INSTRUCTION": [
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.INSTRUCTION_HEADER, '1'),
        (S.INSTRUCTION_HEADER, '2'),
        (S.INSTRUCTION_HEADER, '3'),
        (S.ENACTMENT_TAIL, None),
        (S.ENACTMENT_TAIL, None),
    ],
    "DAMAGED_INSTRUCTION": [
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.FRONT_MATTER, None),
        (S.INSTRUCTION_HEADER, '1'),
        (S.INSTRUCTION_HEADER, '2'),
        (S.BODY, '2'),
        (S.BODY, '2'),
        (S.BODY, '2'),
        (S.BODY, '2'),
        (S.INSTRUCTION_HEADER, '3'),
        (S.ENACTMENT_TAIL, None),
        (S.ENACTMENT_TAIL, None),
    ],
    "ANNEXED_REGULATION": [
        (S.FRONT_MATTER, None, None),
        (S.FRONT_MATTER, None, None),
        (S.FRONT_MATTER, None, None),
        (S.FRONT_MATTER, None, None),
        (S.CHAPTER_HEADER, None, None),
        (S.CHAPTER_TITLE, None, None),
        (S.CHAPTER_TITLE, None, None),
        (S.ARTICLE_HEADER, '1', None),
        (S.BODY, '1', None),
        (S.ENACTMENT_TAIL, None, None),
        (S.ENACTMENT_TAIL, None, None),
        (S.ANNEX_HEADER, None, 'I'),
        (S.ANNEX, None, 'I'),
        (S.ANNEX, None, 'I'),
        (S.ANNEX, None, 'I'),
        (S.ANNEX, None, 'I'),
        (S.ANNEX_HEADER, None, 'II'),
        (S.ANNEX, None, 'II'),
    ],
}
# fmt: on


@pytest.mark.parametrize("name", EXPECTED)
def test_document_is_tagged(name: str) -> None:
    loaded = elements_of(getattr(documents, name))
    before = copy.deepcopy(loaded)
    parsed = VIVarizareruVeveza().parse(loaded)
    assert loaded == before
    assert_parse_contract(loaded, parsed, split=name == "CIRCULAR_LETTER")
    columns = COLUMNS[name]
    assert [(element["metadata"][Key.STRUCTURE], *(element["metadata"][key] for key in columns)) for element in parsed] == EXPECTED[name]


def test_circular_letter_splits_fused_sub_points_only() -> None:
    loaded = elements_of(documents.CIRCULAR_LETTER)
    parsed = VIVarizareruVeveza().parse(loaded)
    assert len(parsed) == len(loaded) + 1
    assert [element["text"] for element in parsed[5:7]] == ["a. pelayanan dasar; dan", "b. pelayanan tambahan."]
    assert parsed[5]["metadata"]["index"] == parsed[6]["metadata"]["index"] == 5


def test_amendment_keys_stay_off_the_tail_and_the_annex() -> None:
    parsed = VIVarizareruVeveza().parse(elements_of(documents.PURE_AMENDMENT))
    for element in parsed:
        if element["metadata"][Key.STRUCTURE] in (S.ENACTMENT_TAIL, S.ANNEX, S.ANNEX_HEADER):
            assert all(element["metadata"][key] is None for key in Key.structural_keys() if key != Key.AMENDMENT_ITEM_INLINE_BODY)
    inline = [element["metadata"][Key.AMENDMENT_ITEM_INLINE_BODY] for element in parsed]
    assert inline.count(True) == 1 and parsed[inline.index(True)]["text"] == "Angka 3 Cukup jelas."
