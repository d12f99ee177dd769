"""The engine's own copies: its Roman numerals against the library, its ordinal rule, its unit tests' pattern table."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from kavo_ferrant.parser.id_regulation.parser_utils import read_ordinal_marker
from kavo_ferrant.utils import id_regulation_constants as vocabulary
from kavo_ferrant.utils import id_regulation_utils as helpers
from kavo_ferrant.utils.id_regulation_engine import REGULATION_ENGINE

ENGINE_TEST_PATTERNS = Path(__file__).parents[2] / "native" / "tests" / "test_regulation_fixture.hpp"

NUMERALS = ["IV", " iv ", "MCMXCIX", "MMMM", "MMMMM", "IIII", "IC", "ABC", "", "N", "n", "XLIX", "Ill", "ıv"]
ORDINALS = ["KESATU", "Kesatu", "KESATU:Isi", "Kesatu:Isi", "Kesatu :Isi", "Kesatu:  ", "Menetapkan : KEDUA : Isi",
            "UNTUK KETIGA : Isi", "Kedua puluh satu", "Kesatu dan kedua belah pihak", ""]  # fmt: skip


@pytest.mark.parametrize("numeral", NUMERALS)
def test_roman_numerals(numeral: str) -> None:
    assert REGULATION_ENGINE.parse_roman_numeral(numeral) == helpers.parse_roman_numeral(numeral)


@pytest.mark.parametrize("text", ORDINALS)
def test_ordinal_headers(text: str) -> None:
    for pattern, group in (
        (vocabulary.DECISION_CLAUSE_HEADER_RE, "clause_number"),
        (vocabulary.INSTRUCTION_HEADER_RE, "instruction_number"),
    ):
        match = helpers.match_ordinal_header_re(pattern, group, text)
        if match is not None:
            assert read_ordinal_marker(text) == helpers.parse_indonesian_part_number(match.group(group))
            return
    assert read_ordinal_marker(text) is None


FLAGS = re.IGNORECASE | re.MULTILINE | re.DOTALL


def fixture_table(path: Path) -> dict[str, tuple[str, int]]:
    """The pattern table of an engine unit-test fixture: name to source and flags."""
    flag_names = {"kIgnoreCase": re.IGNORECASE, "kMultiline": re.MULTILINE, "kDotAll": re.DOTALL}
    entry = re.compile(r'\{"(\w+)", \{UR"\((.*)\)", ([\w |]+)\}\},')
    table = {}
    for name, source, flags in entry.findall(path.read_text(encoding="utf-8")):
        table[name] = (source, sum(flag_names.get(flag.strip(), 0) for flag in flags.split("|")))
    return table


def test_engine_unit_tests_use_the_vocabulary_patterns() -> None:
    expected = {}
    for name in REGULATION_ENGINE.pattern_names():
        pattern = getattr(vocabulary, name)
        expected[name] = (pattern.pattern, pattern.flags & FLAGS)
    assert fixture_table(ENGINE_TEST_PATTERNS) == expected
