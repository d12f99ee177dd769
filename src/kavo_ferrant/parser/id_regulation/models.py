"""Legislation types and the document-level metadata record of one regulation."""

from __future__ import annotations

import datetime
import enum
from collections.abc import Mapping
from dataclasses import dataclass, field
from typing import Any

from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.utils.id_regulation_legacy_metadata import read_amends_regulations


class LegislationType(enum.StrEnum):
    UNKNOWN = "UNKNOWN"
    SE = "SE"
    POJK = "POJK"
    PBI = "PBI"
    PADG = "PADG"
    PERMEN = "Permen"
    PERBPJS = "PerBPJS"
    PERDIRJEN = "Perdirjen"
    PERPPU = "Perppu"
    PP = "PP"
    PERPRES = "Perpres"
    KEP = "Kep"
    INPRES = "Inpres"
    INMEN = "Inmen"
    UUD = "UUD"
    UU = "UU"


UNKNOWN_REGULATION_NUMBER = "UNKNOWN"

# Retired ministry-specific codes, now "Permen" with the ministry as sub-type.
_LEGACY_PERMEN_MINISTRIES: dict[str, str] = {
    "PMK": "KEUANGAN",
    "Permenaker": "KETENAGAKERJAAN",
}
_LEGACY_PERMEN_ID_PREFIXES: tuple[tuple[str, str], ...] = tuple(
    (f"{code} ", f"{LegislationType.PERMEN.value} {ministry} ")
    for code, ministry in _LEGACY_PERMEN_MINISTRIES.items()
)


def port_legacy_legislation_type(
    legislation_type: LegislationType | str, legislation_sub_type: str | None
) -> tuple[LegislationType | str, str | None]:
    ministry = _LEGACY_PERMEN_MINISTRIES.get(legislation_type)
    if ministry is None:
        return legislation_type, legislation_sub_type
    return LegislationType.PERMEN, ministry


def port_legacy_regulation_id(regulation_id: str | None) -> str | None:
    if not regulation_id:
        return regulation_id
    for retired, current in _LEGACY_PERMEN_ID_PREFIXES:
        if regulation_id.startswith(retired):
            return current + regulation_id[len(retired) :]
    return regulation_id


def _port_legacy_regulation_ids(regulation_ids: list[str] | None) -> list[str]:
    return [port_legacy_regulation_id(entry) or entry for entry in regulation_ids or []]


def _parse_iso_date(value: Any) -> datetime.date | None:
    """A date stored in element metadata, read back; anything unparsable gives None."""
    if value is None:
        return None
    if isinstance(value, datetime.date):
        return value
    if isinstance(value, bytes):
        value = value.decode("utf-8")
    try:
        return datetime.date.fromisoformat(str(value))
    except ValueError:
        return None


@dataclass
class VIVarizareruVevezaMetadata:
    """Every fact about a regulation that its full text alone yields."""

    title: str = ""
    regulation_number: str = UNKNOWN_REGULATION_NUMBER
    year: int = 0
    is_amendment: bool = False
    legislation_type: LegislationType | str = LegislationType.UNKNOWN
    legislation_sub_type: str | None = None
    about: str = ""
    date: datetime.date | None = None
    enacted_on: datetime.date | None = None
    effective_date: datetime.date | None = None
    amends_regulations: list[str] = field(default_factory=list)
    revokes_regulations: list[str] = field(default_factory=list)
    legal_bases: list[str] = field(default_factory=list)
    regulation_id: str | None = None
    version_tag: str | None = None

    @classmethod
    def from_element_metadata(cls, meta: Mapping[str, Any]) -> VIVarizareruVevezaMetadata:
        """The record stamped on one element, stored values as they are, retired forms ported."""
        legislation_type, legislation_sub_type = port_legacy_legislation_type(
            meta.get(Key.LEGISLATION_TYPE, LegislationType.UNKNOWN),
            meta.get(Key.LEGISLATION_SUB_TYPE),
        )
        return cls(
            legislation_type=legislation_type,
            legislation_sub_type=legislation_sub_type,
            title=meta.get(Key.TITLE, ""),
            regulation_number=meta.get(Key.NUMBER, UNKNOWN_REGULATION_NUMBER),
            year=meta.get(Key.YEAR, 0),
            is_amendment=meta.get(Key.IS_AMENDMENT, False),
            about=meta.get(Key.ABOUT, ""),
            date=_parse_iso_date(meta.get(Key.DATE)),
            enacted_on=_parse_iso_date(meta.get(Key.ENACTED_ON)),
            effective_date=_parse_iso_date(meta.get(Key.EFFECTIVE_DATE)),
            amends_regulations=_port_legacy_regulation_ids(
                read_amends_regulations(meta, Key.AMENDS_REGULATIONS, Key.AMENDS_REGULATION)
            ),
            revokes_regulations=_port_legacy_regulation_ids(meta.get(Key.REVOKES_REGULATIONS)),
            legal_bases=_port_legacy_regulation_ids(meta.get(Key.LEGAL_BASES)),
            regulation_id=port_legacy_regulation_id(meta.get(Key.ID)),
            version_tag=meta.get(Key.VERSION_TAG),
        )
