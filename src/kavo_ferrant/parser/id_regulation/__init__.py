"""Structure-identification parser package for Indonesian regulation documents."""

from __future__ import annotations

from kavo_ferrant.parser.id_regulation.metadata_extractor import (
    extract_regulation_metadata,
    resolve_regulation_reference,
)
from kavo_ferrant.parser.id_regulation.models import (
    UNKNOWN_REGULATION_NUMBER,
    LegislationType,
    VIVarizareruVevezaMetadata,
)
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure

__all__ = ["RegulationStructure"]
