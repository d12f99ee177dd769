"""Graph node ID namespacing utilities."""

from __future__ import annotations

from typing import Any

__all__ = [
    "build_cypher_chunk_id_match",
    "build_namespaced_edge_dict",
    "build_namespaced_id",
    "build_namespaced_node_dict",
]

_NAMESPACE_SEPARATOR = ":"
_ID_REFERENCE_PROPERTIES = ("id", "article_id")
_CYPHER_RAW_ID_MATCH = "(c.id = $chunk_id)"
_CYPHER_DUAL_ID_MATCH = "(c.id = $namespaced_chunk_id OR c.id = $chunk_id)"


def build_namespaced_id(raw_id: str, index_name: str | None) -> str:
    """``index_name:raw_id``; the raw id when there is no namespace or it already carries the prefix."""
    if index_name is None:
        return raw_id
    prefix = f"{index_name}{_NAMESPACE_SEPARATOR}"
    if raw_id.startswith(prefix):
        return raw_id
    return prefix + raw_id


def build_namespaced_node_dict(node_dict: dict[str, Any], index_name: str | None) -> dict[str, Any]:
    """A copy of the node dict with its id and its id-reference properties namespaced."""
    namespaced = {**node_dict, "id": build_namespaced_id(node_dict["id"], index_name)}
    properties = node_dict.get("properties")
    if not properties:
        return namespaced
    references = {
        name: build_namespaced_id(properties[name], index_name)
        for name in _ID_REFERENCE_PROPERTIES
        if name in properties
    }
    if references:
        namespaced["properties"] = {**properties, **references}
    return namespaced


def build_namespaced_edge_dict(edge_dict: dict[str, Any], index_name: str | None) -> dict[str, Any]:
    """A copy of the edge dict with its source and target namespaced."""
    return {
        **edge_dict,
        "source": build_namespaced_id(edge_dict["source"], index_name),
        "target": build_namespaced_id(edge_dict["target"], index_name),
    }


def build_cypher_chunk_id_match(
    chunk_id: str, index_name: str, use_namespaced_id: bool = True
) -> tuple[str, dict[str, Any]]:
    """The predicate that finds the ``Chunk`` node bound as ``c`` by chunk id, with its parameters."""
    params: dict[str, Any] = {"chunk_id": chunk_id, "index_name": index_name}
    if use_namespaced_id:
        params["namespaced_chunk_id"] = build_namespaced_id(chunk_id, index_name)
        return _CYPHER_DUAL_ID_MATCH, params
    return _CYPHER_RAW_ID_MATCH, params
