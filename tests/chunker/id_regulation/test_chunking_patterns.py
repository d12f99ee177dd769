"""The chunking engine's patterns: its sources are the Python ones, and it runs them as re does."""

from __future__ import annotations

import re
from pathlib import Path

import pytest

from kavo_ferrant.chunker.id_regulation.grouper.amendment_grouper import _ROMAN_RE
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import PATTERN_SOURCES
from kavo_ferrant.utils import id_regulation_constants as vocabulary
from kavo_ferrant.utils import native_pattern

ENGINE_TEST_PATTERNS = Path(__file__).parents[3] / "native" / "tests" / "test_regulation_chunking_fixture.hpp"
FLAGS = re.IGNORECASE | re.MULTILINE | re.DOTALL


def test_engine_unit_tests_use_the_sources_the_chunker_hands_the_engine() -> None:
    flag_names = {"kIgnoreCase": re.IGNORECASE, "kMultiline": re.MULTILINE, "kDotAll": re.DOTALL}
    entry = re.compile(r'\{"(\w+)", \{UR"\((.*)\)", ([\w |]+)\}\},')
    table = {
        name: (source, sum(flag_names.get(flag.strip(), 0) for flag in flags.split("|")))
        for name, source, flags in entry.findall(ENGINE_TEST_PATTERNS.read_text(encoding="utf-8"))
    }
    assert table == {name: (source, flags & FLAGS) for name, (source, flags) in PATTERN_SOURCES.items()}


def test_vocabulary_patterns_are_handed_over_as_written() -> None:
    for name, (source, flags) in PATTERN_SOURCES.items():
        if hasattr(vocabulary, name) and isinstance(getattr(vocabulary, name), re.Pattern):
            assert (source, flags) == (getattr(vocabulary, name).pattern, getattr(vocabulary, name).flags)


INSERT_SECTION_HEADERS = re.compile(*PATTERN_SOURCES["INSERT_SECTION_HEADER_RES"])

ROMAN_TEXTS = ["I", "IV", "MCMXCIX", "iv", "5", "IVa", "", "I\n", "ⅠV"]
INSERT_TEXTS = ["Bagian Kedua", "Bagian Pertama\nUmum", "bagian kedua", "BAB IIA", "BAB 2", "Paragraf 3A",
                "Paragraf", "Kebagian Kedua", "BAB IV KETENTUAN"]  # fmt: skip
# (pattern, text): both engines must agree on every span.
CASES = [(_ROMAN_RE, text) for text in ROMAN_TEXTS] + [(INSERT_SECTION_HEADERS, text) for text in INSERT_TEXTS]


@pytest.mark.parametrize(("pattern", "text"), CASES, ids=lambda value: repr(value)[:40])
def test_the_engine_agrees_with_re(pattern: re.Pattern[str], text: str) -> None:
    ours = native_pattern.compile(pattern.pattern, pattern.flags)
    for operation in ("match", "search", "fullmatch"):
        theirs, mine = getattr(pattern, operation)(text), getattr(ours, operation)(text)
        assert (theirs and theirs.span()) == (mine and mine.span())


def test_insert_section_alternation_accepts_what_one_of_its_patterns_accepts() -> None:
    for text in INSERT_TEXTS:
        expected = any(p.match(text) for p in vocabulary.INSERT_SECTION_HEADER_RES)
        assert bool(INSERT_SECTION_HEADERS.match(text)) is expected
