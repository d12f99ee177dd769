from __future__ import annotations

from typing import Any

import pytest

from kavo_ferrant.indexer.graph.utils.schema_validator import validate_kg_schema

SCHEMA = {"PERSON": ["WORKS_AT", "FOUNDED"], "ORGANIZATION": ["LOCATED_IN"]}


@pytest.mark.parametrize(
    ("schema", "entities", "relations", "error", "message"),
    [
        pytest.param([("PERSON", [])], None, None, TypeError, "kg_validation_schema must be a dictionary", id="pairs"),
        pytest.param({}, None, None, ValueError, "kg_validation_schema cannot be empty", id="empty"),
        pytest.param({}, [], [], ValueError, "kg_validation_schema cannot be empty", id="empty-with-lists"),
        pytest.param(
            {1: ["X"], "B": "bad"}, None, None, TypeError, "Entity type keys must be strings", id="key-first"
        ),
        pytest.param(
            {"PERSON": "WORKS_AT"},
            None,
            None,
            TypeError,
            "Relationship values must be lists, got str for entity 'PERSON'",
            id="string-value",
        ),
        pytest.param(
            {"PERSON": ("WORKS_AT",)},
            None,
            None,
            TypeError,
            "Relationship values must be lists, got tuple for entity 'PERSON'",
            id="tuple-value",
        ),
        pytest.param(
            {"PERSON": [], "ORGANIZATION": ["LOCATED_IN", None]},
            None,
            None,
            TypeError,
            "Relationship types must be strings, got NoneType in entity 'ORGANIZATION'",
            id="item",
        ),
        pytest.param(
            SCHEMA,
            [],
            None,
            ValueError,
            "kg_validation_schema contains entity types not in allowed_entity_types: ['ORGANIZATION', 'PERSON']",
            id="empty-entity-list",
        ),
        pytest.param(
            SCHEMA,
            ["PERSON"],
            ["WORKS_AT"],
            ValueError,
            "kg_validation_schema contains entity types not in allowed_entity_types: ['ORGANIZATION']",
            id="entity-before-relation",
        ),
        pytest.param(
            SCHEMA,
            None,
            ["WORKS_AT"],
            ValueError,
            "kg_validation_schema contains relation types not in allowed_relation_types: ['FOUNDED', 'LOCATED_IN']",
            id="relations-only",
        ),
    ],
)
def test_faults(schema: Any, entities: Any, relations: Any, error: type[Exception], message: str) -> None:
    with pytest.raises(error) as raised:
        validate_kg_schema(schema, allowed_entity_types=entities, allowed_relation_types=relations)
    assert str(raised.value) == message


@pytest.mark.parametrize(
    ("schema", "entities", "relations"),
    [
        pytest.param({"PERSON": []}, None, None, id="empty-relations"),
        pytest.param(SCHEMA, ["PERSON", "ORGANIZATION", "LOCATION"], None, id="unused-allowed-entity"),
        pytest.param(SCHEMA, None, ["LOCATED_IN", "FOUNDED", "WORKS_AT"], id="relations-as-one-union"),
    ],
)
def test_sound_schemas(schema: Any, entities: Any, relations: Any) -> None:
    assert validate_kg_schema(schema, allowed_entity_types=entities, allowed_relation_types=relations) is None
