"""The records a regulation chunk is carried in before it becomes an element."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any

from kavo_ferrant.parser.id_regulation.models import VIVarizareruVevezaMetadata
from kavo_ferrant.utils.id_regulation_constants import AmendmentOperation, CitationType


@dataclass(slots=True)
class ClauseData:
    """One numbered clause ("ayat") of an article: its bare number and its body."""

    clause_number: str
    text: str


@dataclass(slots=True)
class CitationData:
    """One reference to an article or clause of the same regulation."""

    citation_type: CitationType
    raw: str
    article: str | None
    clause: str | None
    source_clause: str | None = None


@dataclass(slots=True)
class ChunkArticleMetadata:
    """The place in the regulation of one chunk or sub-chunk, with its clauses and citations."""

    chapter_number: str | None
    chapter_title: str | None
    part_number: str | None
    part_title: str | None
    paragraph_number: str | None
    paragraph_title: str | None
    subparagraph_number: str | None
    subparagraph_title: str | None
    article_number: str | None
    page: int | None
    clauses: list[ClauseData]
    section_type: str
    amendment_item_number: int | None = None
    operation: AmendmentOperation | None = None
    target_article_number: str | None = None
    amendment_group_level: str | None = None
    amendment_group_number: str | None = None
    amendment_group_title: str | None = None
    amendment_group_parent_chapter_number: str | None = None
    amendment_group_parent_part_number: str | None = None
    amendment_group_parent_paragraph_number: str | None = None
    amends_regulation_id: str | None = None
    annex_number: str | None = None
    citations: list[CitationData] = field(default_factory=list)
    position: list[dict[str, Any]] = field(default_factory=list)


@dataclass(slots=True)
class RegulationChunk:
    """One article-boundary chunk, or one sub-chunk of a group too long for one."""

    text: str
    regulation_metadata: VIVarizareruVevezaMetadata
    metadata: ChunkArticleMetadata
    sub_chunk_index: int | None = None
