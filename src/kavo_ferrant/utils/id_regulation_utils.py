"""Numeral and heading helpers shared by the regulation tagger, pre-processing and chunker."""

from __future__ import annotations

import re
from typing import Any

from roman import RomanError, fromRoman

from kavo_ferrant.utils.id_regulation_constants import ARTICLE_STRUCTURAL_TRAILING_RE, RegulationStructure
from kavo_ferrant.utils.id_regulation_engine import REGULATION_ENGINE


def is_known_regulation_structure(regulation_structure: Any) -> bool:
    return regulation_structure != RegulationStructure.UNKNOWN


def match_article_structural_trailing_re(text: str) -> re.Match[str] | None:
    """A structural heading fused with an article heading, unless its title reads as prose."""
    match = ARTICLE_STRUCTURAL_TRAILING_RE.match(text)
    if match is None or REGULATION_ENGINE.match_article_structural_trailing(text) is None:
        return None
    return match


def match_ordinal_header_re(
    pattern: re.Pattern[str], group_name: str, text: str
) -> re.Match[str] | None:
    """An ordinal heading; a colon glued to it is accepted only after an ordinal in capitals."""
    match = pattern.match(text)
    if match is None:
        return None
    rest = text[match.end(group_name) :]
    glued_colon = rest.startswith(":") and rest[1:2].strip() != ""
    if glued_colon and not match.group(group_name).isupper():
        return None
    return match


def parse_indonesian_part_number(text: str) -> int | None:
    """The value of an Indonesian ordinal or cardinal phrase ("Kedua puluh satu" is 21)."""
    return REGULATION_ENGINE.parse_indonesian_part_number(text)


def parse_roman_numeral(text: Any) -> int | None:
    try:
        return fromRoman(text.strip().upper())
    except (AttributeError, RomanError):
        return None


def is_meaningful_title(text: str) -> bool:
    return any(character.isalnum() for character in text)


def resolve_inline_title(inline: str | None) -> str | None:
    return REGULATION_ENGINE.resolve_inline_title(inline)
