"""Regulation chunks to the nodes and edges of the regulation graph, deduplicated per document."""

from __future__ import annotations

import hashlib
from collections.abc import Callable, Iterable, Mapping
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.utils.id_regulation_constants import (
    OWNED_RELATION_TYPES,
    AmendmentOperation,
    NodeLabel,
    RegulationStructure,
    RelationType,
    VersionType,
)
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
from kavo_ferrant.utils.id_regulation_legacy_metadata import read_amends_regulations

__all__ = ["IDRegulationGraphDataGenerator"]

Node = dict[str, Any]
Edge = dict[str, Any]
Handled = tuple[str | None, list[Node], list[Edge]]

_FRONT_MATTER = RegulationStructure.FRONT_MATTER.value
_BODY = RegulationStructure.BODY.value
_EXPLANATION = RegulationStructure.EXPLANATION.value


def _composite_id(prefix: str, *values: Any) -> str:
    return prefix + ":" + ":".join(map(str, values))


def _hashed_id(prefix: str, text: str) -> str:
    return prefix + hashlib.sha256(text.encode("utf-8")).hexdigest()[:16]


def _node(node_id: Any, label: NodeLabel, properties: dict[str, Any]) -> Node:
    return {"id": node_id, "type": label, "properties": properties}


def _edge(
    relation: RelationType,
    source: Any,
    target: Any,
    source_type: NodeLabel,
    target_type: NodeLabel,
    properties: dict[str, Any] | None = None,
) -> Edge:
    edge: Edge = {"type": relation, "source": source, "target": target, "source_type": source_type, "target_type": target_type}
    if properties is not None:
        edge["properties"] = properties
    return edge


def _regulation_edges(relation: RelationType, reg_id: str, targets: Iterable[str]) -> list[Edge]:
    return [_edge(relation, reg_id, target, NodeLabel.REGULATION, NodeLabel.REGULATION) for target in targets]


# Hierarchy levels, outermost first: (metadata key, title key, label, number property).
_LEVELS = (
    ("chapter", "chapter_title", NodeLabel.CHAPTER, "chapter_number"),
    ("part", "part_title", NodeLabel.PART, "part_number"),
    ("paragraph", "paragraph_title", NodeLabel.PARAGRAPH, "paragraph_number"),
    ("subparagraph", "subparagraph_title", NodeLabel.SUBPARAGRAPH, "subparagraph_number"),
)


def _level_node(depth: int, reg_id: str, meta: Mapping[str, Any]) -> Node:
    key, title_key, label, number_property = _LEVELS[depth]
    path = [meta[level_key] for level_key, *_ in _LEVELS[: depth + 1]]
    node_id = _composite_id(key, reg_id, *path)
    properties: dict[str, Any] = {"id": node_id, "regulation_number": reg_id, number_property: path[-1]}
    if meta.get(title_key):
        properties["title"] = meta[title_key]
    return _node(node_id, label, properties)


class IDRegulationGraphDataGenerator(BaseDataGenerator):
    """Adds ``metadata.nodes`` and ``metadata.edges`` to every regulation chunk; calls no model.

    Nodes and structural edges shared by several chunks stay with the first chunk that emits them;
    every chunk keeps its own ``Chunk`` node and ``MENTIONS`` edges to all the nodes it references.
    """

    def __init__(self) -> None:
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def generate(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        self.logger.info("Starting IDRegulationGraphDataGenerator.")
        if not elements or not (elements[0].get("metadata") or {}).get("regulation_id"):
            self.logger.debug("Skipping graph enrichment: no regulation_id in document metadata.")
            return [_with_graph(element, element["metadata"], [], []) for element in elements]
        seen_nodes: set[str] = set()
        seen_edges: set[tuple[str, str, str]] = set()
        with paused_cyclic_gc():
            results = [self._generate_one(chunk, seen_nodes, seen_edges) for chunk in elements]
        self.logger.info("Generated graph data for %d chunks.", len(results))
        return results

    def _generate_one(
        self, chunk: Mapping[str, Any], seen_nodes: set[str], seen_edges: set[tuple[str, str, str]]
    ) -> dict[str, Any]:
        meta = chunk["metadata"]
        reg_id = meta["regulation_id"]
        amends_regulations = read_amends_regulations(meta, "amends_regulations", "amends_regulation")
        revokes_regulations = meta.get("revokes_regulations")
        amends_reg_id = (
            meta.get("amends_regulation")
            or meta.get("amends_regulation_id")
            or (amends_regulations[0] if len(amends_regulations) == 1 else None)
        )
        legal_bases = meta.get("legal_bases") or []
        nodes = [self._build_regulation_node(reg_id, meta)]
        edges = self._regulation_level_edges(meta, reg_id, amends_regulations, amends_reg_id, revokes_regulations, legal_bases)

        article_version_id: str | None = None
        section_type = meta["section_type"]
        if section_type == _BODY and not (meta.get("sub_chunk_index") or 1) > 1:
            article_version_id, handler_nodes, handler_edges = self._handle_body(reg_id, amends_reg_id, meta, chunk["text"])
        elif section_type == _EXPLANATION:
            article_version_id, handler_nodes, handler_edges = self._handle_explanation(
                reg_id, amends_reg_id, meta, chunk["text"]
            )
        else:
            handler_nodes, handler_edges = [], []
        nodes += handler_nodes
        edges += handler_edges
        concept_nodes, concept_edges = self._process_concepts(meta, article_version_id)
        obligation_nodes, obligation_edges = self._process_obligations(meta, article_version_id)
        nodes += concept_nodes
        edges += concept_edges
        nodes += obligation_nodes
        edges += obligation_edges

        chunk_id = meta.get("chunk_id")
        file_id = meta.get("file_id")
        for node in nodes:
            node["properties"]["chunk_id"] = chunk_id
            node["properties"]["file_id"] = file_id
        nodes += self._build_regulation_stub_nodes(reg_id, edges)
        mentions = (
            [_edge(RelationType.MENTIONS, chunk_id, node["id"], NodeLabel.CHUNK, node["type"]) for node in nodes]
            if chunk_id is not None
            else []
        )
        for edge in edges:
            if edge["type"] in OWNED_RELATION_TYPES:
                edge.setdefault("properties", {})["chunk_id"] = chunk_id
        deduped_nodes = [*self._dedup_nodes(nodes, seen_nodes), self._build_chunk_node(chunk_id, file_id)]
        deduped_edges = [*self._dedup_edges(edges, seen_edges), *mentions]
        return _with_graph(chunk, meta, deduped_nodes, deduped_edges)

    @staticmethod
    def _regulation_level_edges(
        meta: Mapping[str, Any],
        reg_id: str,
        amends_regulations: list[str],
        amends_reg_id: str | None,
        revokes_regulations: Any,
        legal_bases: Any,
    ) -> list[Edge]:
        first_front_matter = meta["section_type"] == _FRONT_MATTER and meta.get("chunk_index", 1) == 1
        edges: list[Edge] = []
        if first_front_matter and amends_regulations:
            edges += _regulation_edges(RelationType.AMENDS, reg_id, amends_regulations)
        if (
            amends_reg_id
            and (meta.get("section_type") != _FRONT_MATTER or first_front_matter)
            and (meta.get("target_article") is not None or meta.get("operation") != AmendmentOperation.DELETE)
        ):
            edges += _regulation_edges(RelationType.AMENDS, reg_id, [amends_reg_id])
        if first_front_matter and revokes_regulations:
            edges += _regulation_edges(RelationType.REVOKES, reg_id, revokes_regulations)
        if first_front_matter and legal_bases:
            edges += _regulation_edges(RelationType.IMPLEMENTS, reg_id, legal_bases)
        return edges

    # Body chunks: ordinary articles and amendment items.

    def _handle_body(self, reg_id: str, amends_reg_id: str | None, meta: Mapping[str, Any], text: str) -> Handled:
        operation = meta.get("operation")
        article = meta.get("article")
        target_article = meta.get("target_article")
        if operation is None and article is not None:
            return self._handle_structural_article(reg_id, meta, text)
        amendment_handlers: dict[str, Callable[..., Handled]] = {
            AmendmentOperation.UPDATE: self._handle_update_article,
            AmendmentOperation.INSERT: self._handle_insert_article,
            AmendmentOperation.DELETE: self._handle_delete_article,
        }
        if isinstance(operation, str) and operation in amendment_handlers and target_article is not None and amends_reg_id:
            return amendment_handlers[operation](reg_id, amends_reg_id, meta, text)
        if operation == AmendmentOperation.INSERT and target_article is None:
            self.logger.debug(
                "Skipping graph representation for group-level INSERT (Bagian/BAB/Paragraf) chunk; "
                "deferred to mid-term Part/Chapter node support: article=%s",
                article,
            )
        elif operation == AmendmentOperation.DELETE and target_article is None and meta.get("amendment_group_level"):
            self.logger.warning(
                "No graph representation yet for a group-level DELETE (repealed %s heading); deferred: "
                "number=%s, parent_chapter=%s, parent_part=%s, parent_paragraph=%s",
                meta.get("amendment_group_level"),
                meta.get("amendment_group_number"),
                meta.get("amendment_group_parent_chapter"),
                meta.get("amendment_group_parent_part"),
                meta.get("amendment_group_parent_paragraph"),
            )
        else:
            self.logger.warning(
                "Unhandled body chunk: operation=%s, article=%s, target_article=%s", operation, article, target_article
            )
        return None, [], []

    def _handle_structural_article(self, reg_id: str, meta: Mapping[str, Any], text: str) -> Handled:
        article_number = meta["article"]
        version_tag = meta["version_tag"]
        article_id = _composite_id("article", reg_id, article_number)
        version_id = _composite_id("article_version", reg_id, article_number, version_tag)
        nodes = [
            self._build_article_node(article_id, article_number, reg_id, meta.get("section_type", RegulationStructure.BODY)),
            self._build_article_version_node(version_id, article_id, version_tag, VersionType.ORIGINAL, text, meta),
        ]
        edges = [_edge(RelationType.HAS_VERSION, article_id, version_id, NodeLabel.ARTICLE, NodeLabel.ARTICLE_VERSION)]
        self._connect_article(article_id, reg_id, meta, nodes, edges)
        self._add_clauses_and_citations(reg_id, article_number, version_tag, version_id, meta, nodes, edges)
        return version_id, nodes, edges

    def _connect_article(
        self, article_id: str, reg_id: str, meta: Mapping[str, Any], nodes: list[Node], edges: list[Edge]
    ) -> tuple[list[Node], list[Edge]]:
        levels = (
            (meta.get("chapter"), self._build_chapter_node, RelationType.HAS_CHAPTER),
            (meta.get("part"), self._build_part_node, RelationType.HAS_PART),
            (meta.get("paragraph"), self._build_paragraph_node, RelationType.HAS_PARAGRAPH),
            (meta.get("subparagraph"), self._build_subparagraph_node, RelationType.HAS_SUBPARAGRAPH),
        )
        parent_id, parent_type = reg_id, NodeLabel.REGULATION
        for value, builder, relation in levels:
            if value is None or value == "":
                break
            node = builder(reg_id, meta)
            nodes.append(node)
            edges.append(_edge(relation, parent_id, node["id"], parent_type, node["type"]))
            parent_id, parent_type = node["id"], node["type"]
        edges.append(_edge(RelationType.HAS_ARTICLE, parent_id, article_id, parent_type, NodeLabel.ARTICLE))
        return nodes, edges

    def _handle_update_article(self, reg_id: str, amends_reg_id: str, meta: Mapping[str, Any], text: str) -> Handled:
        return self._amendment_item(reg_id, amends_reg_id, meta, text, VersionType.AMENDED, AmendmentOperation.UPDATE)

    def _handle_insert_article(self, reg_id: str, amends_reg_id: str, meta: Mapping[str, Any], text: str) -> Handled:
        return self._amendment_item(reg_id, amends_reg_id, meta, text, VersionType.ORIGINAL, AmendmentOperation.INSERT)

    def _handle_delete_article(self, reg_id: str, amends_reg_id: str, meta: Mapping[str, Any], text: str) -> Handled:
        return self._amendment_item(reg_id, amends_reg_id, meta, text, VersionType.REPEALED, AmendmentOperation.DELETE)

    def _amendment_item(
        self,
        reg_id: str,
        amends_reg_id: str,
        meta: Mapping[str, Any],
        text: str,
        version_type: VersionType,
        operation: AmendmentOperation,
    ) -> Handled:
        target_article = meta["target_article"]
        version_tag = meta["version_tag"]
        article_id = _composite_id("article", amends_reg_id, target_article)
        version_id = _composite_id("article_version", amends_reg_id, target_article, version_tag)
        section_type = meta.get("section_type", RegulationStructure.BODY)
        nodes = [
            self._build_article_node(article_id, target_article, amends_reg_id, section_type),
            self._build_article_version_node(version_id, article_id, version_tag, version_type, text, meta, operation),
        ]
        edges = [
            _edge(RelationType.HAS_VERSION, article_id, version_id, NodeLabel.ARTICLE, NodeLabel.ARTICLE_VERSION),
            _edge(
                RelationType.AMENDS,
                reg_id,
                version_id,
                NodeLabel.REGULATION,
                NodeLabel.ARTICLE_VERSION,
                {"operation": operation, "effective_date": meta.get("effective_date")},
            ),
        ]
        if operation != AmendmentOperation.DELETE:
            self._add_clauses_and_citations(amends_reg_id, target_article, version_tag, version_id, meta, nodes, edges)
        return version_id, nodes, edges

    def _add_clauses_and_citations(
        self,
        reg_id: str,
        article_number: Any,
        version_tag: Any,
        version_id: str,
        meta: Mapping[str, Any],
        nodes: list[Node],
        edges: list[Edge],
    ) -> None:
        clauses = meta.get("clauses", [])
        clause_nodes, clause_edges = self._build_clause_nodes(clauses, reg_id, article_number, version_tag, version_id)
        nodes += clause_nodes
        edges += clause_edges
        local_clause_numbers = {clause["clause"] for clause in clauses}
        edges += self._build_citation_edges(
            meta.get("citations", []), reg_id, article_number, version_tag, version_id, local_clause_numbers
        )

    # Node builders.

    @staticmethod
    def _build_regulation_node(reg_id: str, meta: Mapping[str, Any]) -> Node:
        return _node(
            reg_id,
            NodeLabel.REGULATION,
            {
                "number": reg_id,
                "legislation_type": meta["legislation_type"],
                "legislation_sub_type": meta.get("legislation_sub_type"),
                "about": meta.get("regulation_title", ""),
                "year": meta["regulation_year"],
                "date": meta.get("issue_date"),
                "effective_date": meta.get("effective_date"),
                "is_amendment": meta.get("is_amendment", False),
                "status": "berlaku",
            },
        )

    @staticmethod
    def _build_regulation_stub_nodes(reg_id: str, edges: Iterable[Edge]) -> list[Node]:
        targets: dict[str, None] = {}
        for edge in edges:
            if edge.get("target_type") == NodeLabel.REGULATION and edge["target"] != reg_id:
                targets.setdefault(edge["target"])
        return [_node(target, NodeLabel.REGULATION, {}) for target in targets]

    @staticmethod
    def _build_chapter_node(reg_id: str, meta: Mapping[str, Any]) -> Node:
        return _level_node(0, reg_id, meta)

    @staticmethod
    def _build_part_node(reg_id: str, meta: Mapping[str, Any]) -> Node:
        return _level_node(1, reg_id, meta)

    @staticmethod
    def _build_paragraph_node(reg_id: str, meta: Mapping[str, Any]) -> Node:
        return _level_node(2, reg_id, meta)

    @staticmethod
    def _build_subparagraph_node(reg_id: str, meta: Mapping[str, Any]) -> Node:
        return _level_node(3, reg_id, meta)

    @staticmethod
    def _build_article_node(article_id: str, article_number: Any, reg_id: str, section_type: Any) -> Node:
        return _node(
            article_id,
            NodeLabel.ARTICLE,
            {"id": article_id, "regulation_number": reg_id, "article_number": article_number, "section_type": section_type},
        )

    @staticmethod
    def _build_article_version_node(
        article_version_id: str,
        article_id: str,
        version_index: Any,
        version_type: VersionType,
        text: str,
        meta: Mapping[str, Any],
        operation: AmendmentOperation | None = None,
    ) -> Node:
        properties: dict[str, Any] = {
            "id": article_version_id,
            "article_id": article_id,
            "version_index": version_index,
            "version_type": version_type,
            "text": text,
            "section_type": meta.get("section_type", RegulationStructure.BODY),
            "valid_from": meta.get("effective_date"),
        }
        if operation is not None:
            properties["operation"] = operation
        return _node(article_version_id, NodeLabel.ARTICLE_VERSION, properties)

    def _build_clause_nodes(
        self, clauses: Iterable[Mapping[str, Any]], reg_id: str, article_number: Any, version_index: Any, article_version_id: str
    ) -> tuple[list[Node], list[Edge]]:
        nodes: list[Node] = []
        edges: list[Edge] = []
        for clause in clauses:
            clause_number = clause["clause"]
            clause_id = _composite_id("clause", reg_id, article_number, version_index, clause_number)
            nodes.append(
                _node(
                    clause_id,
                    NodeLabel.CLAUSE,
                    {
                        "id": clause_id,
                        "regulation_number": reg_id,
                        "article_number": article_number,
                        "version_index": version_index,
                        "clause_number": clause_number,
                        "text": clause["text"],
                    },
                )
            )
            edges.append(_edge(RelationType.HAS_CLAUSE, article_version_id, clause_id, NodeLabel.ARTICLE_VERSION, NodeLabel.CLAUSE))
        return nodes, edges

    def _build_citation_edges(
        self,
        citations: Iterable[Mapping[str, Any]],
        reg_id: str,
        article_number: Any,
        version_tag: Any,
        article_version_id: str,
        local_clause_numbers: set[Any],
    ) -> list[Edge]:
        seen: set[tuple[Any, Any]] = set()
        edges: list[Edge] = []
        for citation in citations:
            source_clause = citation.get("source_clause")
            key = (source_clause, citation.get("raw"))
            if key in seen:
                continue
            seen.add(key)
            target = self._resolve_citation_target(citation, reg_id, article_number, version_tag, local_clause_numbers)
            if target is None:
                continue
            if source_clause:
                source, source_type = _composite_id("clause", reg_id, article_number, version_tag, source_clause), NodeLabel.CLAUSE
            else:
                source, source_type = article_version_id, NodeLabel.ARTICLE_VERSION
            target_type = NodeLabel.CLAUSE if citation.get("clause") else NodeLabel.ARTICLE
            properties = {
                "citation_type": citation.get("type"),
                "raw": citation.get("raw"),
                "article": citation.get("article"),
                "clause": citation.get("clause"),
                "source_clause": source_clause,
            }
            edges.append(_edge(RelationType.CITES, source, target, source_type, target_type, properties))
        return edges

    def _resolve_citation_target(
        self, citation: Mapping[str, Any], reg_id: str, article_number: Any, version_tag: Any, local_clause_numbers: set[Any]
    ) -> str | None:
        target_article = citation.get("article")
        target_clause = citation.get("clause")
        own_article = not target_article or target_article == article_number
        if target_clause:
            if own_article and target_clause in local_clause_numbers:
                return _composite_id("clause", reg_id, article_number, version_tag, target_clause)
            return None
        if target_article:
            return _composite_id("article", reg_id, target_article)
        return None

    @staticmethod
    def _build_chunk_node(chunk_id: str | None, file_id: str | None) -> Node:
        return _node(chunk_id, NodeLabel.CHUNK, {"id": chunk_id, "chunk_id": chunk_id, "file_id": file_id})

    @staticmethod
    def _build_explanation_node(explanation_id: str, text: str) -> Node:
        return _node(explanation_id, NodeLabel.EXPLANATION, {"id": explanation_id, "text": text})

    # Elucidation, concepts and obligations.

    def _handle_explanation(self, reg_id: str, amends_reg_id: str | None, meta: Mapping[str, Any], text: str) -> Handled:
        target_article = meta.get("target_article")
        explained = target_article if target_article else meta.get("article")
        if explained:
            normalized_article = str(explained).strip().upper()
            explained_reg_id = (amends_reg_id or reg_id) if target_article else reg_id
            source_id = _composite_id("article_version", explained_reg_id, normalized_article, meta["version_tag"])
            source_type, article_version_id = NodeLabel.ARTICLE_VERSION, source_id
        else:
            source_id, source_type, article_version_id = reg_id, NodeLabel.REGULATION, None
        explanation_id = _hashed_id("EXPL_", f"{source_id}\n{text}")
        edge = _edge(RelationType.HAS_EXPLANATION, source_id, explanation_id, source_type, NodeLabel.EXPLANATION)
        return article_version_id, [self._build_explanation_node(explanation_id, text)], [edge]

    def _process_concepts(self, meta: Mapping[str, Any], article_version_id: str | None) -> tuple[list[Node], list[Edge]]:
        nodes: list[Node] = []
        edges: list[Edge] = []
        for concept in (meta.get("extractions") or {}).get("concepts") or []:
            name = concept.get("name", "")
            if not name:
                continue
            properties = {
                "id": name,
                "name": name,
                "type": concept.get("type", ""),
                "description": concept.get("description", ""),
            }
            nodes.append(_node(name, NodeLabel.CONCEPT, properties))
            if article_version_id:
                edges.append(_edge(RelationType.MENTIONS_CONCEPT, article_version_id, name, NodeLabel.ARTICLE_VERSION, NodeLabel.CONCEPT))
        return nodes, edges

    def _process_obligations(
        self, meta: Mapping[str, Any], article_version_id: str | None
    ) -> tuple[list[Node], list[Edge]]:
        nodes: list[Node] = []
        edges: list[Edge] = []
        for obligation in (meta.get("extractions") or {}).get("obligations") or []:
            source_text = obligation.get("source_text", "")
            if not source_text:
                continue
            # Two norms of one clause share their source text: the name keeps them apart.
            obligation_id = _hashed_id("OBL_", f"{source_text}\n{obligation.get('obligation_name', '')}")
            properties: dict[str, Any] = {"id": obligation_id}
            for field in _OBLIGATION_FIELDS:
                properties[field] = obligation.get(field, "")
            properties["source_text"] = source_text
            nodes.append(_node(obligation_id, NodeLabel.OBLIGATION, properties))
            if article_version_id:
                edges.append(
                    _edge(RelationType.CONTAINS_OBLIGATION, article_version_id, obligation_id, NodeLabel.ARTICLE_VERSION, NodeLabel.OBLIGATION)
                )
        return nodes, edges

    # Document-scoped deduplication.

    @staticmethod
    def _dedup_nodes(nodes: Iterable[Node], seen_nodes: set[str]) -> list[Node]:
        kept = []
        for node in nodes:
            node_id = node["id"]
            if node_id not in seen_nodes:
                seen_nodes.add(node_id)
                kept.append(node)
        return kept

    @staticmethod
    def _dedup_edges(edges: Iterable[Edge], seen_edges: set[tuple[str, str, str]]) -> list[Edge]:
        kept = []
        for edge in edges:
            key = (edge["source"], edge["type"], edge["target"])
            if key not in seen_edges:
                seen_edges.add(key)
                kept.append(edge)
        return kept


_OBLIGATION_FIELDS = (
    "obligation_name",
    "obligation_text",
    "subject",
    "action",
    "object",
    "condition",
    "constraint",
    "modality",
    "sanction",
)


def _with_graph(element: Mapping[str, Any], meta: Mapping[str, Any], nodes: list[Node], edges: list[Edge]) -> dict[str, Any]:
    return {**element, "metadata": {**meta, "nodes": nodes, "edges": edges}}
