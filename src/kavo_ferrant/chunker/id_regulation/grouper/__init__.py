"""The regulation groupers and the helpers the regulation chunker shares with them."""

from kavo_ferrant.chunker.id_regulation.grouper.amendment_grouper import group_by_article_amendment
from kavo_ferrant.chunker.id_regulation.grouper.omnibus_grouper import group_by_article_omnibus, is_omnibus
from kavo_ferrant.chunker.id_regulation.grouper.standard_grouper import group_by_article
from kavo_ferrant.chunker.id_regulation.grouper.utils import (
    ELEMENT_JOIN_SEPARATOR,
    ArticleGroup,
    detect_article_section_type,
    extract_clauses,
    join_text,
    page_of,
    positions_of,
)

__all__ = [
    "ELEMENT_JOIN_SEPARATOR",
    "ArticleGroup",
    "detect_article_section_type",
    "extract_clauses",
    "group_by_article",
    "group_by_article_amendment",
    "group_by_article_omnibus",
    "is_omnibus",
    "join_text",
    "page_of",
    "positions_of",
]
