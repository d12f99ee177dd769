"""Answer schemas of the two compliance extraction calls and their vocabularies."""

from __future__ import annotations

from pydantic import BaseModel, ConfigDict, Field

__all__ = [
    "CONCEPT_TYPES",
    "MODALITIES",
    "ConceptExtractionOutput",
    "ConceptItem",
    "ConceptRelationship",
    "ObligationExtractionOutput",
    "ObligationItem",
]

CONCEPT_TYPES: tuple[str, ...] = (
    "entity",
    "concept",
    "process",
    "role",
    "organization",
    "requirement",
    "constraint",
    "condition",
)
MODALITIES: tuple[str, ...] = ("OBLIGATION", "PROHIBITION", "REQUIREMENT", "PROCEDURE", "DEFINITION", "SANCTION")


class _StrictModel(BaseModel):
    """Ignores keys that are not fields, trims strings, takes a field by alias or by name."""

    model_config = ConfigDict(extra="ignore", str_strip_whitespace=True, populate_by_name=True, strict=True)


class ConceptItem(_StrictModel):
    name: str
    type: str = ""
    description: str = ""


class ConceptRelationship(_StrictModel):
    source: str
    predicate: str
    target: str


class ConceptExtractionOutput(_StrictModel):
    concepts: list[ConceptItem] = Field(default_factory=list)
    concept_relationships: list[ConceptRelationship] = Field(default_factory=list)


class ObligationItem(_StrictModel):
    obligation_name: str = ""
    obligation_text: str = ""
    subject: str = ""
    action: str = ""
    target_object: str = Field(default="", alias="object")
    condition: str = ""
    constraint: str = ""
    authority: str = ""
    domain_labels: list[str] = Field(default_factory=list)
    modality: str = ""
    sanction: str = ""
    source_text: str = ""


class ObligationExtractionOutput(_StrictModel):
    obligations: list[ObligationItem] = Field(default_factory=list)
