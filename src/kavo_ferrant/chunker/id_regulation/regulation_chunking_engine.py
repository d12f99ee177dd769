"""The C++ grouping, clause, citation and packing rules, built once at import from the vocabulary."""

from __future__ import annotations

import re

from kavo_ferrant import _native
from kavo_ferrant.utils import id_regulation_constants as vocabulary
from kavo_ferrant.utils.id_regulation_constants import (
    AmendmentOperation,
    RegulationParserMetadataKey,
    RegulationStructure,
)

# A whole article number written in upper-case roman letters, as "Pasal I" numbers its container.
ROMAN_ARTICLE_NUMBER_RE = re.compile(r"^[IVXLCDM]+$")

_Engine = _native.regulation_chunking.ChunkingEngine


def _alternation(patterns: tuple[re.Pattern[str], ...]) -> tuple[str, int]:
    return "|".join(f"(?:{pattern.pattern})" for pattern in patterns), 0


def _pattern_sources() -> dict[str, tuple[str, int]]:
    sources: dict[str, tuple[str, int]] = {
        "ROMAN_ARTICLE_NUMBER_RE": (ROMAN_ARTICLE_NUMBER_RE.pattern, ROMAN_ARTICLE_NUMBER_RE.flags),
        "INSERT_SECTION_HEADER_RES": _alternation(vocabulary.INSERT_SECTION_HEADER_RES),
    }
    for name in _Engine.pattern_names():
        if name not in sources:
            pattern = getattr(vocabulary, name)
            sources[name] = (pattern.pattern, pattern.flags)
    return sources


PATTERN_SOURCES = _pattern_sources()
CHUNKING_ENGINE = _Engine(
    patterns=PATTERN_SOURCES,
    tags={name: RegulationStructure[name].value for name in _Engine.tag_names()},
    keys={name: RegulationParserMetadataKey[name].value for name in _Engine.key_names()},
    operations={name: AmendmentOperation[name].value for name in _Engine.operation_names()},
)


def tags_where(member_names: list[str]) -> frozenset[RegulationStructure]:
    return frozenset(RegulationStructure[name] for name in member_names)


STOP_TAGS = tags_where(_Engine.stop_tag_names())
STRUCTURAL_HEADER_TAGS = tags_where(_Engine.structural_header_tag_names())
EXPLANATION_TAGS = tags_where(_Engine.explanation_tag_names())
# The engine's own constants, read once so each is written in one place.
CONSTANTS = _Engine.constants()
