"""The article grouping of a standard regulation."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from typing import Any

from kavo_ferrant.chunker.id_regulation.grouper.utils import ArticleGroup, build_article_groups
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import CHUNKING_ENGINE, STRUCTURAL_HEADER_TAGS

_STRUCTURAL_HEADER_TAGS = STRUCTURAL_HEADER_TAGS


def group_by_article(
    parsed_elements: Sequence[Mapping[str, Any]], is_amendment_aware_explanation: bool = False
) -> list[ArticleGroup]:
    """Front matter, one group per article with the headings above it, then the elucidation and annexes."""
    engine_groups = CHUNKING_ENGINE.group_by_article(parsed_elements, is_amendment_aware_explanation)
    return build_article_groups(parsed_elements, engine_groups)
