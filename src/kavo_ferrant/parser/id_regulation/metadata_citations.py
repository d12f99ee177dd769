"""Citations of other regulations resolved to ids."""

from __future__ import annotations

import re

from kavo_ferrant.parser.id_regulation.metadata_identifiers import build_regulation_id
from kavo_ferrant.parser.id_regulation.metadata_text import WHITESPACE_RUN_RE, normalize_slash_number
from kavo_ferrant.parser.id_regulation.metadata_type import earliest_rule_type, extract_legislation_sub_type
from kavo_ferrant.parser.id_regulation.models import UNKNOWN_REGULATION_NUMBER, LegislationType
from kavo_ferrant.utils.id_regulation_constants import CITED_NOMOR_TAHUN_RE, REGULATION_NUMBER_RE, YEAR_RE


_HYPHEN_LINE_BREAK_RE = re.compile(r"-\s+")


def resolve_citation_legislation_type(item: str) -> LegislationType:
    """The type named earliest in a citation; "Undang- Undang" reads as "UNDANG-UNDANG".

    A type's name keeps its type across a line break or a run of spaces ("Peraturan\nPresiden").
    """
    joined = _HYPHEN_LINE_BREAK_RE.sub("-", item.upper())
    return earliest_rule_type(WHITESPACE_RUN_RE.sub(" ", joined))


def get_citation_year(number: str, year_group: str | None) -> int:
    candidate = year_group if year_group else number.rsplit("/", 1)[-1]
    return int(candidate) if YEAR_RE.fullmatch(candidate) else 0


def resolve_regulation_id_from_citation(citation: re.Match[str]) -> str | None:
    type_phrase = citation.group("type")
    legislation_type = resolve_citation_legislation_type(type_phrase)
    if legislation_type == LegislationType.UNKNOWN:
        return None
    number = normalize_slash_number(citation.group("number"))
    year = get_citation_year(number, citation.group("year"))
    sub_type = extract_legislation_sub_type(legislation_type, type_phrase)
    return build_regulation_id(legislation_type, number, year, sub_type)


def resolve_regulation_reference(text: str) -> str | None:
    """The id of the regulation that the first "Nomor N Tahun YYYY" of a reference names."""
    legislation_type = resolve_citation_legislation_type(text)
    if legislation_type == LegislationType.UNKNOWN:
        return None
    reference = CITED_NOMOR_TAHUN_RE.search(text)
    slash_number = _first_slash_number(text, reference.start() if reference else len(text))
    if slash_number is not None:
        number, year = slash_number, get_citation_year(slash_number, None)
    elif reference is not None:
        number, year = reference.group(1), int(reference.group(2))
    else:
        # Only the constitution is cited by its year alone.
        year_match = YEAR_RE.search(text)
        if year_match is None:
            return None
        number, year = UNKNOWN_REGULATION_NUMBER, int(year_match.group(1))
    sub_type = extract_legislation_sub_type(legislation_type, text)
    return build_regulation_id(legislation_type, number, year, sub_type)


def _first_slash_number(text: str, before: int) -> str | None:
    """A ministry's slash number ("16/M-IND/PER/2/2011") that stands first, before `before`."""
    number = REGULATION_NUMBER_RE.search(text, 0, before)
    if number is None:
        return None
    normalized = normalize_slash_number(number.group(1))
    return normalized if "/" in normalized else None
