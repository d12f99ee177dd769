"""Document-level taggers for the Indonesian regulation parser."""

from __future__ import annotations

from collections.abc import Sequence
from typing import Any

from kavo_ferrant.parser.id_regulation.models import VIVarizareruVevezaMetadata
from kavo_ferrant.parser.id_regulation.parser_utils import build_document_metadata
from kavo_ferrant.parser.id_regulation.states import AnnexState
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure
from kavo_ferrant.utils.id_regulation_tagging_engine import INSTRUCTION_LEGISLATION_TYPES
from kavo_ferrant.utils.id_regulation_tagging_engine import REGULATION_TAGGER as _TAGGER

Element = dict[str, Any]

_ = INSTRUCTION_LEGISLATION_TYPES  # the dispatch's instruction types, read here by name


@paused_cyclic_gc()
def _tag(
    step: str,
    elements: Sequence[Element],
    regulation_metadata: VIVarizareruVevezaMetadata,
    opens_at: int | None = None,
) -> list[Element] | None:
    return _TAGGER.tag(step, elements, regulation_metadata, build_document_metadata(regulation_metadata), opens_at)


def tag_elements(elements: Sequence[Element], regulation_metadata: VIVarizareruVevezaMetadata) -> list[Element]:
    return _tag("chaptered", elements, regulation_metadata)


def _apply_annex_heading(text: str, annex: AnnexState, *, can_open: bool, allow_loose: bool = False) -> None:
    _TAGGER.apply_annex_heading(text, annex, can_open, allow_loose)


def tag_official_memorandum_elements(
    elements: Sequence[Element], regulation_metadata: VIVarizareruVevezaMetadata, opens_at: int | None = None
) -> list[Element]:
    return _tag("circular_letter", elements, regulation_metadata, opens_at)


def _is_point_header(text: str) -> bool:
    return _TAGGER.is_point_header(text)


def tag_decision_elements(
    elements: Sequence[Element], regulation_metadata: VIVarizareruVevezaMetadata, opens_at: int | None = None
) -> list[Element]:
    return _tag("decision", elements, regulation_metadata, opens_at)


def tag_instruction_elements(
    elements: Sequence[Element], regulation_metadata: VIVarizareruVevezaMetadata, opens_at: int | None = None
) -> list[Element]:
    return _tag("instruction", elements, regulation_metadata, opens_at)


def _is_ordinal_header(text: str) -> bool:
    return _TAGGER.is_ordinal_header(text)


def tag_by_legislation_type(
    elements: Sequence[Element], regulation_metadata: VIVarizareruVevezaMetadata
) -> list[Element]:
    return _tag("dispatch", elements, regulation_metadata)


def _tag_decision_with_article_fallback(
    elements: Sequence[Element], regulation_metadata: VIVarizareruVevezaMetadata
) -> list[Element]:
    return _tag("decision_with_article_fallback", elements, regulation_metadata)


def _tag_articles_with_decision_fallback(
    elements: Sequence[Element], regulation_metadata: VIVarizareruVevezaMetadata
) -> list[Element]:
    return _tag("articles_with_decision_fallback", elements, regulation_metadata)


def _prefer_body_sections(
    tagged: list[Element], alternative: list[Element], body_section: RegulationStructure
) -> list[Element]:
    return alternative if _TAGGER.prefers_alternative(alternative, body_section) else tagged


def retag_without_declaration(
    elements: Sequence[Element], regulation_metadata: VIVarizareruVevezaMetadata, tagged: list[Element]
) -> list[Element]:
    retagged = _tag("retag", elements, regulation_metadata)
    return tagged if retagged is None else retagged
