"""The grouping of an omnibus law: its amending host articles cut into one group per amended article."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from typing import Any

from kavo_core.logging import LoggerManager

from kavo_ferrant.chunker.id_regulation.grouper.utils import ArticleGroup, build_article_groups
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import CHUNKING_ENGINE

logger = LoggerManager().get_logger(__name__)

_FALLBACK_TEXT_LENGTH = 80


def warn_item_without_target(first_element: Mapping[str, Any]) -> None:
    text = first_element.get("text") or ""
    logger.warning(
        "Amendment item group names no amended article; falling back to its first element: %r",
        text[:_FALLBACK_TEXT_LENGTH],
    )


def is_omnibus(parsed_elements: Sequence[Mapping[str, Any]]) -> bool:
    """Some element carries the id of the regulation its amendment container amends."""
    return CHUNKING_ENGINE.is_omnibus(parsed_elements)


def group_by_article_omnibus(parsed_elements: Sequence[Mapping[str, Any]]) -> list[ArticleGroup]:
    """The standard groups, each amendment container replaced by one group per amendment item."""
    engine_groups = CHUNKING_ENGINE.group_by_article_omnibus(parsed_elements)
    return build_article_groups(parsed_elements, engine_groups, warn_item_without_target)
