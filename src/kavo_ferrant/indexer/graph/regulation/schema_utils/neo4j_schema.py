"""Uniqueness constraints and deletion indexes of the regulation graph in Neo4j, and identifier quoting."""

from __future__ import annotations

import enum
from dataclasses import dataclass
from typing import Any

from kavo_core.concurrency import syncify
from kavo_core.utils.logger_manager import LoggerManager
from kavo_datastore.data_store.neo4j.graph import Neo4jGraphCapability
from neo4j.exceptions import ClientError

from kavo_ferrant.utils.id_regulation_constants import OWNED_RELATION_TYPES, NodeLabel

__all__ = [
    "DEFAULT_NODE_LABEL",
    "OWNED_RELATION_MATCH",
    "WRITABLE_NODE_LABELS",
    "ensure_deletion_schema",
    "ensure_writer_schema",
    "escape_identifier",
]


def escape_identifier(identifier: str) -> str:
    """The identifier between backticks with inner backticks doubled.

    Cypher decodes unicode escapes such as a backslash-u sequence inside quoted names, which
    can close the quotes; a backslash is therefore refused.
    """
    if "\\" in identifier:
        raise ValueError(f"Cypher identifier {identifier!r} must not contain a backslash")
    return "`" + identifier.replace("`", "``") + "`"


DEFAULT_NODE_LABEL = "Node"
WRITABLE_NODE_LABELS: tuple[str, ...] = (*(label.value for label in NodeLabel), DEFAULT_NODE_LABEL)
_OWNED_TYPES: tuple[str, ...] = tuple(sorted(relation.value for relation in OWNED_RELATION_TYPES))
OWNED_RELATION_MATCH = "|".join(escape_identifier(relation) for relation in _OWNED_TYPES)

_SHOW_INDEXES_QUERY = (
    "SHOW INDEXES YIELD name, type, entityType, labelsOrTypes, properties, state, failureMessage "
    "RETURN name, type, entityType, labelsOrTypes, properties, state, failureMessage"
)
_ENSURE_CONSTRAINT_QUERY = "CREATE CONSTRAINT IF NOT EXISTS FOR (n:{label}) REQUIRE n.id IS UNIQUE"
_EQUIVALENT_INDEX_ERROR_CODE = "Neo.ClientError.Schema.EquivalentSchemaRuleAlreadyExists"
_PROPERTY_INDEX_TYPES = ("RANGE", "BTREE")

_LOGGER = LoggerManager().get_logger(__name__)


class _IndexEntityType(enum.StrEnum):
    NODE = "NODE"
    RELATIONSHIP = "RELATIONSHIP"


@dataclass(frozen=True)
class _IndexDefinition:
    name: str
    entity_type: _IndexEntityType
    label: str
    properties: tuple[str, ...]


def ensure_writer_schema(capability: Neo4jGraphCapability) -> None:
    """A uniqueness constraint on ``id`` for every writable label, then the deletion indexes."""
    for label in WRITABLE_NODE_LABELS:
        _ensure_node_id_constraint(capability, label)
    ensure_deletion_schema(capability)


def ensure_deletion_schema(capability: Neo4jGraphCapability) -> None:
    """Create the property indexes that deletions match on, reusing equivalent ones."""
    definitions = _deletion_index_definitions()
    try:
        indexes = _run(capability, _SHOW_INDEXES_QUERY)
        missing = [definition for definition in definitions if _find_index(indexes, definition) is None]
        for definition in missing:
            _ensure_index(capability, definition)
    except Exception:
        _LOGGER.exception("Failed to initialize regulation deletion indexes")
        raise


def _deletion_index_definitions() -> list[_IndexDefinition]:
    chunk = NodeLabel.CHUNK.value
    definitions = [
        _IndexDefinition("kavo_ferrant_chunk_file", _IndexEntityType.NODE, chunk, ("index_name", "file_id")),
        _IndexDefinition("kavo_ferrant_chunk_id", _IndexEntityType.NODE, chunk, ("index_name", "id")),
    ]
    definitions += [
        _IndexDefinition(f"kavo_ferrant_{relation.lower()}_chunk", _IndexEntityType.RELATIONSHIP, relation, ("chunk_id",))
        for relation in _OWNED_TYPES
    ]
    return definitions


def _run(capability: Neo4jGraphCapability, statement: str) -> list[dict[str, Any]]:
    return syncify(capability.query)(statement, {}) or []


def _ensure_node_id_constraint(capability: Neo4jGraphCapability, label: str) -> None:
    try:
        _run(capability, _ENSURE_CONSTRAINT_QUERY.format(label=escape_identifier(label)))
    except Exception as error:
        _LOGGER.exception("Failed to ensure uniqueness constraint for label=%s: %s", label, error)
        raise


def _find_index(indexes: list[dict[str, Any]], definition: _IndexDefinition) -> dict[str, Any] | None:
    """The first listed index equivalent to the definition; a different index under its name is a conflict."""
    equivalent = []
    for row in indexes:
        if _is_equivalent(row, definition):
            equivalent.append(row)
        elif row.get("name") == definition.name:
            raise ValueError(f"Conflicting definition for index {definition.name}")
    return equivalent[0] if equivalent else None


def _is_equivalent(row: dict[str, Any], definition: _IndexDefinition) -> bool:
    return (
        row.get("type") in _PROPERTY_INDEX_TYPES
        and row.get("entityType") == definition.entity_type.value
        and row.get("labelsOrTypes") == [definition.label]
        and row.get("properties") == list(definition.properties)
    )


def _ensure_index(capability: Neo4jGraphCapability, definition: _IndexDefinition) -> None:
    try:
        _run(capability, _create_index_query(definition))
    except ClientError as error:
        if error.code != _EQUIVALENT_INDEX_ERROR_CODE:
            raise
        if _find_index(_run(capability, _SHOW_INDEXES_QUERY), definition) is None:
            raise


def _create_index_query(definition: _IndexDefinition) -> str:
    name = definition.name.replace("`", "``")
    label = definition.label.replace("`", "``")
    if definition.entity_type is _IndexEntityType.NODE:
        pattern = f"(entity:`{label}`)"
    else:
        pattern = f"()-[entity:`{label}`]-()"
    properties = ", ".join(f"entity.`{prop}`" for prop in definition.properties)
    return f"CREATE INDEX `{name}` IF NOT EXISTS FOR {pattern} ON ({properties})"
