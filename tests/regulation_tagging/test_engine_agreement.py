"""The tagger's engine unit tests read the vocabulary's own patterns."""

from __future__ import annotations

from pathlib import Path

from tests.regulation_preprocess.test_engine_agreement import FLAGS, fixture_table
from kavo_ferrant import _native
from kavo_ferrant.utils.id_regulation_tagging_engine import _pattern_source

TAGGER_TEST_PATTERNS = Path(__file__).parents[2] / "native" / "tests" / "test_regulation_tagging_fixture.hpp"


def test_tagger_unit_tests_use_the_vocabulary_patterns() -> None:
    expected = {}
    for name in _native.RegulationTagger.pattern_names():
        source, flags = _pattern_source(name)
        expected[name] = (source, flags & FLAGS)
    assert fixture_table(TAGGER_TEST_PATTERNS) == expected
