"""The article group record and the helpers every regulation grouper and the chunker share."""

from __future__ import annotations

from collections.abc import Callable, Mapping, Sequence
from dataclasses import dataclass
from typing import Any

from kavo_ferrant.chunker.id_regulation.models import ClauseData
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import CHUNKING_ENGINE, CONSTANTS, STOP_TAGS
from kavo_ferrant.utils.id_regulation_constants import (
    AMENDMENT_GROUP_EXTRAS_KEY_MAP,
    AmendmentExtrasKeys,
    AmendmentOperation,
    RegulationParserMetadataKey,
    RegulationStructure,
)

Element = Mapping[str, Any]

ELEMENT_JOIN_SEPARATOR: str = CONSTANTS["element_join_separator"]
_STOP_TAGS: frozenset[RegulationStructure] = STOP_TAGS
_STUB_WHITESPACE = frozenset(CONSTANTS["stub_whitespace"])
_MIN_DOTS_FOR_ELLIPSIS_MARKER: int = CONSTANTS["min_dots_for_ellipsis_marker"]
_MIN_LEN_FOR_SPACED_PERIOD_MARKER: int = CONSTANTS["min_len_for_spaced_period_marker"]


@dataclass(slots=True)
class ArticleGroup:
    """One article, amendment item, elucidated article, annex or front-matter block."""

    article_number: str | None
    chapter_number: str | None
    chapter_title: str | None
    part_number: str | None
    part_title: str | None
    paragraph_number: str | None
    paragraph_title: str | None
    subparagraph_number: str | None
    subparagraph_title: str | None
    elements: list[dict[str, Any]]
    amendment_extras: dict[str, Any] | None = None
    section_type: str | None = None
    annex_number: str | None = None


_EMPTY: Mapping[str, Any] = {}


def _metadata(element: Element) -> Mapping[str, Any]:
    return element.get("metadata") or _EMPTY


def page_of(elements: Sequence[Element]) -> int | None:
    """The first page number found among the elements."""
    for element in elements:
        page = (element.get("metadata") or _EMPTY).get("page_number")
        if page is not None:
            return page
    return None


def positions_of(elements: Sequence[Element]) -> list[dict[str, Any]]:
    """The coordinates and page of every element that has both, in order."""
    positions = []
    for element in elements:
        metadata = element.get("metadata") or _EMPTY
        coordinates, page = metadata.get("coordinates"), metadata.get("page_number")
        if coordinates is not None and page is not None:
            positions.append({"coordinates": coordinates, "page_number": page})
    return positions


def join_text(elements: Sequence[Element]) -> str:
    """The trimmed non-blank texts of the elements, joined with a blank line."""
    return CHUNKING_ENGINE.join_text(elements)


def extract_clauses(article_text: str) -> list[ClauseData]:
    """The numbered clauses of an article text, clauses split at a page break merged."""
    return [ClauseData(clause_number=number, text=text) for number, text in CHUNKING_ENGINE.extract_clauses(article_text)]


def _merge_stub_clauses(clauses: list[ClauseData]) -> list[ClauseData]:
    rows = CHUNKING_ENGINE.merge_stub_clauses([(clause.clause_number, clause.text) for clause in clauses])
    return [ClauseData(clause_number=number, text=text) for number, text in rows]


def _find_stub_ending_start(first_line: str) -> int | None:
    return CHUNKING_ENGINE.find_stub_ending_start(first_line)


def detect_article_section_type(article_text: str) -> str:
    """"closing" when the text opens with the closing enactment formula, else "body"."""
    return CHUNKING_ENGINE.detect_article_section_type(article_text)


# --- Groups as the engine finds them, turned into records over the caller's dicts ---

_CONTEXT_KEYS = (
    ("chapter_number", RegulationParserMetadataKey.CHAPTER_NUMBER.value),
    ("chapter_title", RegulationParserMetadataKey.CHAPTER_TITLE.value),
    ("part_number", RegulationParserMetadataKey.PART_NUMBER.value),
    ("part_title", RegulationParserMetadataKey.PART_TITLE.value),
    ("paragraph_number", RegulationParserMetadataKey.PARAGRAPH_NUMBER.value),
    ("paragraph_title", RegulationParserMetadataKey.PARAGRAPH_TITLE.value),
    ("subparagraph_number", RegulationParserMetadataKey.SUBPARAGRAPH_NUMBER.value),
    ("subparagraph_title", RegulationParserMetadataKey.SUBPARAGRAPH_TITLE.value),
)
_CONTEXT_METADATA_KEYS = tuple(key for _, key in _CONTEXT_KEYS)
_FIELD_KEYS = (RegulationParserMetadataKey.ARTICLE_NUMBER.value, RegulationParserMetadataKey.AMENDMENT_TARGET.value)
_SECTION_TYPES = (None, RegulationStructure.EXPLANATION.value, RegulationStructure.ANNEX.value)
_EXTRAS_NONE, _EXTRAS_AMENDMENT, _EXTRAS_EXPLANATION, _EXTRAS_OMNIBUS = range(4)
_Key = RegulationParserMetadataKey


class _GroupReader:
    """Reads the values an engine group points at from the caller's element dicts."""

    def __init__(self, elements: Sequence[Element], on_fallback: Callable[[Element], None] | None) -> None:
        self._elements = elements
        self._on_fallback = on_fallback

    def meta(self, index: int | None) -> Mapping[str, Any]:
        return _EMPTY if index is None else _metadata(self._elements[index])

    def value(self, ref: tuple[int, int] | None) -> Any:
        if ref is None:
            return None
        index, field = ref
        return self.meta(index).get(_FIELD_KEYS[field])

    def operation(self, index: int | None) -> AmendmentOperation | None:
        stored = self.meta(index).get(_Key.AMENDMENT_OPERATION)
        return AmendmentOperation(stored) if stored else None

    def group_extras(self, index: int | None) -> dict[str, Any]:
        meta = self.meta(index)
        return {extra_key: meta.get(meta_key) for extra_key, meta_key in AMENDMENT_GROUP_EXTRAS_KEY_MAP.items()}

    def extras(self, group: Any) -> dict[str, Any] | None:
        kind = group.extras
        if kind == _EXTRAS_NONE:
            extras = None
        elif kind == _EXTRAS_OMNIBUS:
            if group.described_by_fallback and self._on_fallback is not None:
                self._on_fallback(self._elements[group.described_by])
            described = self.meta(group.described_by)
            extras = {
                AmendmentExtrasKeys.ITEM_NUMBER.value: described.get(_Key.AMENDMENT_ITEM_NUMBER),
                AmendmentExtrasKeys.OPERATION.value: self.operation(group.described_by),
                AmendmentExtrasKeys.TARGET_ARTICLE_NUMBER.value: described.get(_Key.AMENDMENT_TARGET),
                AmendmentExtrasKeys.AMENDS_REGULATION_ID.value: described.get(_Key.AMENDMENT_REGULATION_ID),
                **self.group_extras(group.group_target),
            }
        else:
            item = group.item_number
            extras = {
                AmendmentExtrasKeys.ITEM_NUMBER.value: self.meta(item).get(_Key.AMENDMENT_ITEM_NUMBER),
                AmendmentExtrasKeys.OPERATION.value: self.operation(group.operation),
                AmendmentExtrasKeys.TARGET_ARTICLE_NUMBER.value: self.value(group.target),
            }
            if kind == _EXTRAS_AMENDMENT:
                extras.update(self.group_extras(group.group_target))
        if group.attached_regulation is not None:
            extras = dict(extras or {})
            regulation_id = self.meta(group.attached_regulation).get(_Key.AMENDMENT_REGULATION_ID)
            extras[AmendmentExtrasKeys.AMENDS_REGULATION_ID.value] = regulation_id
        return extras

    def group(self, group: Any) -> ArticleGroup:
        context = self.meta(group.context)
        elements = self._elements
        annex = group.annex_number
        return ArticleGroup(
            self.value(group.article),
            *[context.get(key) for key in _CONTEXT_METADATA_KEYS],
            elements=[elements[index] for index in group.elements],
            amendment_extras=self.extras(group),
            section_type=_SECTION_TYPES[group.section],
            annex_number=None if annex is None else self.meta(annex).get(_Key.ANNEX_NUMBER),
        )


def build_article_groups(
    elements: Sequence[Element], engine_groups: Sequence[Any], on_fallback: Callable[[Element], None] | None = None
) -> list[ArticleGroup]:
    """The article groups of the engine's element indexes, holding the caller's own dicts."""
    reader = _GroupReader(elements, on_fallback)
    return [reader.group(group) for group in engine_groups]
