"""The structure-identification parser of Indonesian regulation documents."""

from __future__ import annotations

from collections.abc import Callable
from pathlib import Path
from typing import Any

from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.id_regulation.metadata_extractor import extract_regulation_metadata
from kavo_ferrant.parser.id_regulation.models import VIVarizareruVevezaMetadata
from kavo_ferrant.parser.id_regulation.parser_utils import (
    build_document_metadata,
    HeadingMarks,
    mark_repeated_page_furniture,
    presplit_and_mark_at_annex_headings,
    presplit_and_mark_at_article_boundaries,
)
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
from kavo_ferrant.utils.id_regulation_tagging_engine import REGULATION_TAGGER as _TAGGER
from kavo_ferrant.utils.id_regulation_tagging_engine import HeadingLayout

UNKNOWN_SOURCE_PATH = Path("UNKNOWN")


def _source_path(loaded_elements: Any) -> Path:
    source = (loaded_elements[0].get("metadata") or {}).get("source")
    return Path(source) if isinstance(source, str) and source else UNKNOWN_SOURCE_PATH


class VIVarizareruVeveza(BaseParser):
    """Tags every element of a regulation with its place in the document and the document's identity."""

    @paused_cyclic_gc()
    def parse(self, loaded_elements: list[dict[str, Any]], **_kwargs: Any) -> list[dict[str, Any]]:
        """Tag the element dicts of one regulation (from a PDF loader) with their place (``regulation_structure``,
        ``regulation_chapter_number``, ``regulation_article_number``...) and the document's keys (``regulation_id``,
        ``regulation_legislation_type``, ``regulation_number``, ``regulation_year``); answers new element dicts for
        ``IDRegulationChunker``. Raises TypeError or OverflowError for a value the engine cannot hold."""
        if loaded_elements is not None:  # none is an empty document
            check_element_dicts(loaded_elements, f"{type(self).__name__}.parse", required=("text",), records=False)
        if not loaded_elements:
            return []
        elements, marks, read_metadata = self._prepare(loaded_elements)
        # One engine call: it joins the full text of the content elements, asks for the metadata, then tags.
        return _TAGGER.parse(elements, read_metadata, marks)

    @paused_cyclic_gc()
    def parse_with_heading_layout(self, loaded_elements: Any) -> tuple[list[dict[str, Any]], HeadingLayout | None]:
        """The tagged elements and where the article headings the tagging chose stand among them."""
        if loaded_elements is not None:  # none is an empty document
            check_element_dicts(loaded_elements, f"{type(self).__name__}.parse_with_heading_layout", required=("text",), records=False)
        if not loaded_elements:
            return [], None
        elements, marks, read_metadata = self._prepare(loaded_elements)
        return _TAGGER.parse_laid_out(elements, read_metadata, marks)

    def _prepare(
        self, loaded_elements: Any
    ) -> tuple[list[dict[str, Any]], HeadingMarks, Callable[[str], tuple[Any, Any]]]:
        _TAGGER.check_elements(loaded_elements)
        # One article choice, made here, cuts the elements and tags them: its marks follow the pieces.
        elements, marks = presplit_and_mark_at_article_boundaries(loaded_elements)
        elements, marks = presplit_and_mark_at_annex_headings(elements, marks)
        elements = mark_repeated_page_furniture(elements)
        source_path = _source_path(loaded_elements)

        def read_metadata(full_text: str) -> tuple[VIVarizareruVevezaMetadata, dict[str, Any]]:
            regulation_metadata = extract_regulation_metadata(full_text, source_path)
            return regulation_metadata, build_document_metadata(regulation_metadata)

        return elements, marks, read_metadata
