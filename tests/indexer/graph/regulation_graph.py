"""Regulation chunks in the graph data generator's output shape, and readers of the stored graph."""

from __future__ import annotations

from typing import Any

from kavo_core.concurrency import syncify

FILE_A = "uu-1-2024.pdf"
FILE_B = "pp-2-2024.pdf"


def node(node_id: str, node_type: str, chunk_id: str, file_id: str, **properties: Any) -> dict[str, Any]:
    return {"id": node_id, "type": node_type, "properties": {"id": node_id, "chunk_id": chunk_id, "file_id": file_id, **properties}}


def edge(relation: str, source: str, target: str, source_type: str | None, target_type: str | None, **properties: Any) -> dict[str, Any]:
    found: dict[str, Any] = {"type": relation, "source": source, "target": target, "properties": properties}
    if source_type is not None:
        found["source_type"] = source_type
    if target_type is not None:
        found["target_type"] = target_type
    return found


def chunk(
    chunk_id: str,
    file_id: str,
    nodes: list[dict[str, Any]],
    edges: list[dict[str, Any]],
    mentions: dict[str, str],
    order: int,
    text: str | None = None,
) -> dict[str, Any]:
    """A chunk whose Chunk node comes last and MENTIONS every node it references (id -> type)."""
    chunk_node = {"id": chunk_id, "type": "Chunk", "properties": {"id": chunk_id, "chunk_id": chunk_id, "file_id": file_id}}
    mention_edges = [edge("MENTIONS", chunk_id, target, "Chunk", target_type) for target, target_type in mentions.items()]
    return {
        "text": text or f"Pasal of {chunk_id}",
        "structure": "article",
        "metadata": {
            "chunk_id": chunk_id,
            "file_id": file_id,
            "order": order,
            "source": file_id,
            "nodes": [*nodes, chunk_node],
            "edges": [*edges, *mention_edges],
        },
    }


def regulation_a(text_a2: str | None = None) -> list[dict[str, Any]]:
    """Two chunks of one law: a shared regulation node and concept, a CITES edge, an untyped edge."""
    a1, a2 = "uu1-pasal-1", "uu1-pasal-2"
    first = chunk(
        a1,
        FILE_A,
        nodes=[
            node("uu-1-2024", "Regulation", a1, FILE_A),
            node("uu-1-2024/pasal-1", "Article", a1, FILE_A),
            node("uu-1-2024/pasal-1/ayat-1", "Clause", a1, FILE_A),
            node("concept:data-pribadi", "Concept", a1, FILE_A),
        ],
        edges=[
            edge("HAS_ARTICLE", "uu-1-2024", "uu-1-2024/pasal-1", "Regulation", "Article"),
            edge("HAS_CLAUSE", "uu-1-2024/pasal-1", "uu-1-2024/pasal-1/ayat-1", "Article", "Clause"),
            edge("MENTIONS_CONCEPT", "uu-1-2024/pasal-1/ayat-1", "concept:data-pribadi", "Clause", "Concept", chunk_id=a1),
        ],
        mentions={
            "uu-1-2024": "Regulation",
            "uu-1-2024/pasal-1": "Article",
            "uu-1-2024/pasal-1/ayat-1": "Clause",
            "concept:data-pribadi": "Concept",
        },
        order=0,
    )
    second = chunk(
        a2,
        FILE_A,
        nodes=[
            node("uu-1-2024/pasal-2", "Article", a2, FILE_A),
            node("uu-1-2024/pasal-2/ayat-1", "Clause", a2, FILE_A),
        ],
        edges=[
            edge("HAS_ARTICLE", "uu-1-2024", "uu-1-2024/pasal-2", "Regulation", "Article"),
            edge("HAS_CLAUSE", "uu-1-2024/pasal-2", "uu-1-2024/pasal-2/ayat-1", "Article", "Clause"),
            edge("CITES", "uu-1-2024/pasal-2/ayat-1", "uu-1-2024/pasal-1", "Clause", "Article", chunk_id=a2),
            edge("MENTIONS_CONCEPT", "uu-1-2024/pasal-2/ayat-1", "concept:data-pribadi", "Clause", "Concept", chunk_id=a2),
            edge("IMPLEMENTS", "uu-1-2024/pasal-2", "uu-1-2024", None, None),
        ],
        mentions={
            "uu-1-2024": "Regulation",
            "uu-1-2024/pasal-1": "Article",
            "uu-1-2024/pasal-2": "Article",
            "uu-1-2024/pasal-2/ayat-1": "Clause",
            "concept:data-pribadi": "Concept",
        },
        order=1,
        text=text_a2,
    )
    return [first, second]


def regulation_b() -> list[dict[str, Any]]:
    """One chunk of another regulation that cites file A's first article and shares its concept."""
    b1 = "pp2-pasal-1"
    return [
        chunk(
            b1,
            FILE_B,
            nodes=[
                node("pp-2-2024", "Regulation", b1, FILE_B),
                node("pp-2-2024/pasal-1", "Article", b1, FILE_B),
                node("concept:data-pribadi", "Concept", b1, FILE_B),
            ],
            edges=[
                edge("HAS_ARTICLE", "pp-2-2024", "pp-2-2024/pasal-1", "Regulation", "Article"),
                edge("CITES", "pp-2-2024/pasal-1", "uu-1-2024/pasal-1", "Article", "Article", chunk_id=b1),
            ],
            mentions={
                "pp-2-2024": "Regulation",
                "pp-2-2024/pasal-1": "Article",
                "uu-1-2024/pasal-1": "Article",
                "concept:data-pribadi": "Concept",
            },
            order=0,
        )
    ]


def stored_ids(capability: Any, index_name: str) -> set[str]:
    rows = syncify(capability.query)("MATCH (n {index_name: $index}) RETURN n.id AS id", {"index": index_name})
    return {row["id"] for row in rows}


def stored_relations(capability: Any, index_name: str) -> set[tuple[str, str, str]]:
    rows = syncify(capability.query)(
        "MATCH (a)-[r {index_name: $index}]->(b) RETURN a.id AS a, type(r) AS r, b.id AS b", {"index": index_name}
    )
    return {(row["a"], row["r"], row["b"]) for row in rows}
