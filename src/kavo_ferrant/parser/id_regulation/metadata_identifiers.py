"""Regulation ids and version tags."""

from __future__ import annotations

import datetime

from kavo_ferrant.parser.id_regulation.models import UNKNOWN_REGULATION_NUMBER, LegislationType


LEGISLATION_TYPES_WITH_SUB_TYPE_IN_ID = frozenset(
    {LegislationType.PERMEN, LegislationType.INMEN, LegislationType.PERBPJS}
)


def regulation_id_prefix(
    legislation_type: LegislationType | str, legislation_sub_type: str | None = None
) -> str:
    code = str(legislation_type)
    if legislation_type in LEGISLATION_TYPES_WITH_SUB_TYPE_IN_ID and legislation_sub_type:
        return f"{code} {legislation_sub_type}"
    return code


def build_regulation_id(
    legislation_type: LegislationType | str,
    regulation_number: str,
    year: int,
    legislation_sub_type: str | None = None,
) -> str | None:
    # The constitution has no number: its year names it.
    if legislation_type == LegislationType.UUD and year != 0:
        return f"{LegislationType.UUD} {year}"
    if (
        regulation_number == UNKNOWN_REGULATION_NUMBER
        or legislation_type == LegislationType.UNKNOWN
        or year == 0
    ):
        return None
    prefix = regulation_id_prefix(legislation_type, legislation_sub_type)
    if "/" in regulation_number:
        return f"{prefix} {regulation_number}"
    return f"{prefix} {regulation_number}/{year}"


def build_version_tag(
    effective_date: datetime.date | None,
    enacted_on: datetime.date | None,
    signing_date: datetime.date | None,
    year: int,
) -> str | None:
    for date in (effective_date, enacted_on, signing_date):
        if date is not None:
            return date.isoformat()
    return str(year) if year else None
