from __future__ import annotations

import pytest

from kavo_ferrant.utils import id_regulation_constants as constants
from regulation.pattern_cases import (
    INSERT_SECTION_HEADER_CASES,
    METADATA_PATTERN_CASES,
    STRUCTURE_PATTERN_CASES,
    Case,
    check,
    run,
)


def _case_id(case: Case) -> str:
    name, operation, text, _ = case
    return f"{name}-{operation}-{text[:30]!r}"


def _check_case(case: Case) -> None:
    _, operation, _, expected = case
    result = run(case)
    if operation in ("findall", "split"):
        assert result == expected
    else:
        check(result, expected)


@pytest.mark.parametrize("case", STRUCTURE_PATTERN_CASES, ids=_case_id)
def test_structure_and_page_patterns(case: Case) -> None:
    _check_case(case)


@pytest.mark.parametrize("case", METADATA_PATTERN_CASES, ids=_case_id)
def test_amendment_citation_and_metadata_patterns(case: Case) -> None:
    _check_case(case)


@pytest.mark.parametrize(("text", "accepting_index"), INSERT_SECTION_HEADER_CASES)
def test_each_insert_section_header_pattern_accepts_its_own_form_only(
    text: str, accepting_index: int
) -> None:
    accepted = [bool(p.match(text)) for p in constants.INSERT_SECTION_HEADER_RES]
    assert accepted == [index == accepting_index for index in range(3)]

