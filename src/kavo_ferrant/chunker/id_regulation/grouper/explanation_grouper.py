"""Explanation section grouper for Indonesian regulation chunking."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from typing import Any

from kavo_ferrant.chunker.id_regulation.grouper.utils import ArticleGroup, build_article_groups
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import CHUNKING_ENGINE, EXPLANATION_TAGS
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure

_EXPLANATION_HEADER_TAGS = frozenset(
    {RegulationStructure.EXPLANATION_ARTICLE_HEADER, RegulationStructure.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER}
)
_OMNIBUS_AMENDMENT_TAGS = frozenset(
    {RegulationStructure.EXPLANATION_AMENDMENT_ITEM, RegulationStructure.EXPLANATION_AMENDMENT_TARGET_ARTICLE_HEADER}
)
_EXPLANATION_TAGS = EXPLANATION_TAGS


def group_explanation(parsed_elements: Sequence[Mapping[str, Any]], is_amendment: bool = False) -> list[ArticleGroup]:
    """The elucidation's general group, then one group per elucidated article or amendment item."""
    return build_article_groups(parsed_elements, CHUNKING_ENGINE.group_explanation(parsed_elements, is_amendment))
