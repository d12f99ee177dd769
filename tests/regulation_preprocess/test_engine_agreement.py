"""The engine's copies of the vocabulary: its heading helpers and the pattern table of its unit tests."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from kavo_ferrant.parser.id_regulation.parser_utils import _ENGINE, read_ordinal_marker
from kavo_ferrant.utils import id_regulation_constants as vocabulary
from kavo_ferrant.utils import id_regulation_utils as helpers

ENGINE_TEST_PATTERNS = Path(__file__).parents[2] / "native" / "tests" / "test_regulation_fixture.hpp"

PHRASES = ["Kesatu", "PERTAMA", "kedua puluh satu", "Keduabelas", "kedua belas", "Ketiga Puluh Dua", "kesepuluh",
           " ke satu ", "lain", "", "  ", "puluh", "belas", "ke", "KESEBELAS", "Seratus"]  # fmt: skip
NUMERALS = ["IV", " iv ", "MCMXCIX", "MMMM", "MMMMM", "IIII", "IC", "ABC", "", "N", "n", "XLIX", "Ill", "ıv"]
TITLES = [None, "", "  ", "- . -", " Pengawasan ", "1", "Ж", "...a"]
FUSED_HEADINGS = [
    "BAB I KETENTUAN UMUM Pasal 1",
    "Bagian Kedua tata cara yang berlaku Pasal 4",
    "Paragraf 2 Pasal 10",
    "BAB II Pasal 3 Pasal 4",
    "Bagian Kesatu Umum dan Khusus\nPasal 7\nIsi",
    "Subparagraf A Izin Usaha Pasal 9",
    "BAB III 1 Pasal 8",
    "Pasal 1",
]
ORDINALS = ["KESATU", "Kesatu", "KESATU:Isi", "Kesatu:Isi", "Kesatu :Isi", "Kesatu:  ", "Menetapkan : KEDUA : Isi",
            "UNTUK KETIGA : Isi", "Kedua puluh satu", "Kesatu dan kedua belah pihak", ""]  # fmt: skip


@pytest.mark.parametrize("phrase", PHRASES)
def test_part_numbers(phrase: str) -> None:
    assert _ENGINE.parse_indonesian_part_number(phrase) == helpers.parse_indonesian_part_number(phrase)


@pytest.mark.parametrize("numeral", NUMERALS)
def test_roman_numerals(numeral: str) -> None:
    assert _ENGINE.parse_roman_numeral(numeral) == helpers.parse_roman_numeral(numeral)


@pytest.mark.parametrize("title", TITLES)
def test_inline_titles(title: str | None) -> None:
    assert _ENGINE.resolve_inline_title(title) == helpers.resolve_inline_title(title)


@pytest.mark.parametrize("text", FUSED_HEADINGS)
def test_fused_structural_headings(text: str) -> None:
    expected = helpers.match_article_structural_trailing_re(text)
    found = _ENGINE.match_article_structural_trailing(text)
    assert found == (None if expected is None else [expected.span(i) for i in range(expected.re.groups + 1)])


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


def test_engine_unit_tests_use_the_vocabulary_patterns() -> None:
    flag_names = {"kIgnoreCase": re.IGNORECASE, "kMultiline": re.MULTILINE, "kDotAll": re.DOTALL}
    entry = re.compile(r'\{"(\w+)", \{UR"\((.*)\)", ([\w |]+)\}\},')
    table = {}
    for name, source, flags in entry.findall(ENGINE_TEST_PATTERNS.read_text(encoding="utf-8")):
        table[name] = (source, sum(flag_names.get(flag.strip(), 0) for flag in flags.split("|")))
    expected = {}
    for name in _ENGINE.pattern_names():
        pattern = getattr(vocabulary, name)
        expected[name] = (pattern.pattern, pattern.flags & (re.IGNORECASE | re.MULTILINE | re.DOTALL))
    assert table == expected
