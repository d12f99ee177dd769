"""The annexes ("LAMPIRAN") of a tagged regulation, one group each."""

from __future__ import annotations

from collections.abc import Mapping, Sequence
from typing import Any

from kavo_ferrant.chunker.id_regulation.grouper.utils import ArticleGroup, build_article_groups
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import CHUNKING_ENGINE
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure

_ANNEX_TAGS = frozenset({RegulationStructure.ANNEX_HEADER, RegulationStructure.ANNEX})


def group_annex(parsed_elements: Sequence[Mapping[str, Any]]) -> list[ArticleGroup]:
    """One group per annex header, with the annex elements that follow it."""
    return build_article_groups(parsed_elements, CHUNKING_ENGINE.group_annex(parsed_elements))
