"""The grouping of a pure amending regulation: one group per amendment item and target article."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from typing import Any

from kavo_ferrant.chunker.id_regulation.grouper.utils import ArticleGroup, build_article_groups
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import CHUNKING_ENGINE
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import ROMAN_ARTICLE_NUMBER_RE as _ROMAN_RE

__all__ = ["_ROMAN_RE", "group_by_article_amendment"]


def group_by_article_amendment(parsed_elements: Sequence[Mapping[str, Any]]) -> list[ArticleGroup]:
    """Front matter, per roman article a head group and its item groups, then the elucidation and annexes."""
    return build_article_groups(parsed_elements, CHUNKING_ENGINE.group_by_article_amendment(parsed_elements))
