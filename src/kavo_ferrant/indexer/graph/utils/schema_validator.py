"""Checks of a knowledge-graph validation schema before schema-bound extraction."""

from __future__ import annotations

__all__ = ["validate_kg_schema"]


def validate_kg_schema(
    kg_validation_schema: dict[str, list[str]],
    allowed_entity_types: list[str] | None = None,
    allowed_relation_types: list[str] | None = None,
) -> None:
    """Raise on the first fault of the schema: its structure first, then the allow-lists.

    The schema maps each entity type to the relation types that may go out from it.
    """
    if not isinstance(kg_validation_schema, dict):
        raise TypeError("kg_validation_schema must be a dictionary")
    if not kg_validation_schema:
        raise ValueError("kg_validation_schema cannot be empty")
    for entity_type, relation_types in kg_validation_schema.items():
        _check_entry(entity_type, relation_types)
    if allowed_entity_types is not None:
        _refuse_leftovers("entity types", "allowed_entity_types", set(kg_validation_schema), allowed_entity_types)
    if allowed_relation_types is not None:
        used = {relation for relations in kg_validation_schema.values() for relation in relations}
        _refuse_leftovers("relation types", "allowed_relation_types", used, allowed_relation_types)


def _check_entry(entity_type: object, relation_types: object) -> None:
    if not isinstance(entity_type, str):
        raise TypeError("Entity type keys must be strings")
    if not isinstance(relation_types, list):
        raise TypeError(
            f"Relationship values must be lists, got {type(relation_types).__name__} for entity '{entity_type}'"
        )
    for relation_type in relation_types:
        if not isinstance(relation_type, str):
            raise TypeError(
                f"Relationship types must be strings, got {type(relation_type).__name__} in entity '{entity_type}'"
            )


def _refuse_leftovers(kind: str, list_name: str, used: set[str], allowed: list[str]) -> None:
    leftover = used - set(allowed)
    if leftover:
        raise ValueError(f"kg_validation_schema contains {kind} not in {list_name}: {sorted(leftover)}")
