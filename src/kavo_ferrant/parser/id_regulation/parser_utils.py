"""Stateless pre-processing helpers of the regulation parser.

Content iteration and page boilerplate, running page headers and footers,
element pre-splitting, annex headings, list-marker runs, section predicates and
amendment directives. The text work runs in the engine, built once from the
pattern sources of the regulation vocabulary; this module reads element dicts,
builds the new ones and returns the ``re`` matches its callers read.
"""

from __future__ import annotations

import itertools
import math
import re
from collections.abc import Callable, Iterable, Iterator, Mapping, Sequence
from typing import Any, NamedTuple, overload

from kavo_ferrant.parser.id_regulation.models import LegislationType, VIVarizareruVevezaMetadata
from kavo_ferrant.utils import id_regulation_constants as vocabulary
from kavo_ferrant.utils.engine_border import EngineBorder
from kavo_ferrant.utils.id_regulation_engine import REGULATION_ENGINE
from kavo_ferrant.utils.id_regulation_constants import (
    AMENDMENT_DIRECTIVE_LEAD_RE,
    AMENDMENT_ITEM_RE,
    AMENDMENT_OPERATION_RE,
    ANNEX_HEADING_RE,
    ANNEX_LOOSE_HEADING_RE,
    ANNEX_REFERENCE_HEADING_RE,
    ARTICLE_HEADER_PREFIX_RE,
    ARTICLE_HEADER_RE,
    ELEMENT_COORDINATE_COUNT,
    GROUP_LEVEL_DEPTH,
    OPERATION_MAP,
    ORDINAL_MARKER_KIND,
    PAGE_FURNITURE_METADATA_KEY,
    POINT_MARKER_KIND,
    STRUCTURAL_ANCHOR_STRUCTURES,
    STRUCTURAL_METADATA_KEYS,
    AmendmentGroupLevel,
    AmendmentOperation,
    RegulationParserMetadataKey,
    RegulationStructure,
)
from kavo_ferrant.utils.id_regulation_utils import resolve_inline_title

Element = Mapping[str, Any]
MarkerReader = Callable[[str], "int | None"]

_ENGINE = EngineBorder(
    REGULATION_ENGINE,
    fields={"pages": "metadata page_number", "boxes": "metadata coordinates", "texts": "text", "text": "text"},
)


def _text_of(element: Element) -> str:
    return element.get("text") or ""


_NO_METADATA: Mapping[str, Any] = {}


def _metadata_of(element: Element) -> Mapping[str, Any]:
    return element.get("metadata") or _NO_METADATA


def _piece(element: Element, text: str) -> dict[str, Any]:
    """A one-level copy of the element with its own metadata mapping and the given text."""
    piece = dict(element)
    piece["metadata"] = dict(_metadata_of(element))
    piece["text"] = text
    return piece


# --- Content iteration, page boilerplate and document keys -------------------


def is_page_boilerplate(text: str) -> bool:
    return _ENGINE.is_page_boilerplate(text)


def is_page_boilerplate_element(element: Element) -> bool:
    return _page_boilerplate_flags([element])[0]


# Merged into boilerplate copies, which inherit no chapter, article or other hierarchy state.
_CLEARED_STRUCTURAL_KEYS: Mapping[str, None] = dict.fromkeys(STRUCTURAL_METADATA_KEYS)


def _build_page_boilerplate_element(element: Element, document_metadata: Mapping[str, Any]) -> dict[str, Any]:
    metadata = dict(_metadata_of(element))
    metadata.pop(PAGE_FURNITURE_METADATA_KEY, None)
    metadata.update(document_metadata)
    metadata.update(_CLEARED_STRUCTURAL_KEYS)
    metadata[RegulationParserMetadataKey.STRUCTURE] = RegulationStructure.UNKNOWN
    return {**element, "metadata": metadata}


_STR_TYPE = frozenset({str})


def _element_texts(elements: list[Element]) -> list[str]:
    """The "text" of every element ("" when missing or empty)."""
    texts = [element.get("text") or "" for element in elements]
    if not set(map(type, texts)) <= _STR_TYPE:
        for position, text in enumerate(texts):
            if not isinstance(text, str):
                raise TypeError(
                    f"the text of element {position} must be a string, not {type(text).__name__} "
                    f"{text!r:.60}; fix the element"
                )
    return texts


def _page_boilerplate_flags(elements: Iterable[Element]) -> list[bool]:
    """`is_page_boilerplate_element` of every element, with one engine call for all the texts."""
    return _texts_and_boilerplate_flags(elements)[1]


def _texts_and_boilerplate_flags(elements: Iterable[Element]) -> tuple[list[str], list[bool]]:
    """Each element's text and whether it is page boilerplate: flagged as furniture, or by its text.

    The elements are read once, so a list that grows meanwhile cannot make the
    texts and the flags differ in length.
    """
    snapshot = list(elements)
    texts = _element_texts(snapshot)
    by_text = _ENGINE.each_is_page_boilerplate(texts)
    return texts, [flag or text_flag for flag, text_flag in zip(_furniture_flags(snapshot), by_text)]


def _furniture_flags(snapshot: list[Element]) -> list[bool]:
    """Whether each element is flagged as page furniture."""
    return [bool((element.get("metadata") or _NO_METADATA).get(PAGE_FURNITURE_METADATA_KEY)) for element in snapshot]


def iter_content_elements(
    elements: Sequence[Element], result: list[dict[str, Any]], document_metadata: Mapping[str, Any]
) -> Iterator[tuple[int, Element]]:
    """Yield (content index, element) for content; append boilerplate copies to `result` on the way.

    Lazy, so each boilerplate copy lands after what the consumer appended for
    the content element before it.
    """
    snapshot = list(elements)
    content_index = 0
    for element, boilerplate in zip(snapshot, _page_boilerplate_flags(snapshot)):
        if boilerplate:
            result.append(_build_page_boilerplate_element(element, document_metadata))
            continue
        yield content_index, element
        content_index += 1


def collect_content_texts(elements: Sequence[Element]) -> list[str]:
    """The stripped texts of the content elements; position i is content index i."""
    texts, flags = _texts_and_boilerplate_flags(elements)
    return [text.strip() for text, boilerplate in zip(texts, flags) if not boilerplate]


class FollowingTexts(Sequence[str]):
    """The texts after a content index, read in place.

    A look-ahead handed this view instead of a slice does not copy the rest of
    the document for every element.
    """

    __slots__ = ("_texts", "_start")

    def __init__(self, texts: Sequence[str], start: int) -> None:
        self._texts = texts
        self._start = min(max(start, 0), len(texts))

    def __len__(self) -> int:
        return len(self._texts) - self._start

    @overload
    def __getitem__(self, index: int) -> str: ...
    @overload
    def __getitem__(self, index: slice) -> Sequence[str]: ...
    def __getitem__(self, index: int | slice) -> str | Sequence[str]:
        if isinstance(index, slice):
            return [self._texts[i] for i in range(self._start, len(self._texts))[index]]
        return self._texts[range(self._start, len(self._texts))[index]]

    def __iter__(self) -> Iterator[str]:
        for index in range(self._start, len(self._texts)):
            yield self._texts[index]


def _iso_date(value: Any) -> str | None:
    if not value:
        return None
    return f"{value.year:04d}-{value.month:02d}-{value.day:02d}"


def build_document_metadata(regulation_metadata: VIVarizareruVevezaMetadata) -> dict[str, Any]:
    """The fifteen document keys; the three lists are the record's own objects, shared."""
    record = regulation_metadata
    key = RegulationParserMetadataKey
    return {
        key.TITLE: record.title,
        key.NUMBER: record.regulation_number,
        key.YEAR: record.year,
        key.IS_AMENDMENT: record.is_amendment,
        key.LEGISLATION_TYPE: record.legislation_type,
        key.LEGISLATION_SUB_TYPE: record.legislation_sub_type,
        key.ABOUT: record.about,
        key.DATE: _iso_date(record.date),
        key.ENACTED_ON: _iso_date(record.enacted_on),
        key.EFFECTIVE_DATE: _iso_date(record.effective_date),
        key.AMENDS_REGULATIONS: record.amends_regulations,
        key.REVOKES_REGULATIONS: record.revokes_regulations,
        key.LEGAL_BASES: record.legal_bases,
        key.ID: record.regulation_id,
        key.VERSION_TAG: record.version_tag,
    }


# --- Running page headers and footers ----------------------------------------


def _coerce_to_page_number(maybe_number: Any) -> int | None:
    if isinstance(maybe_number, bool):
        return None
    if isinstance(maybe_number, str):
        try:
            return _integral(float(maybe_number))
        except ValueError:
            return None
    if isinstance(maybe_number, float):
        return _integral(maybe_number)
    try:
        return int(maybe_number)
    except (TypeError, ValueError):
        return None


def _integral(value: float) -> int | None:
    return int(value) if math.isfinite(value) and value.is_integer() else None


_PLAIN_NUMBER_TYPES = frozenset({int, float})
_INT_TYPE = frozenset({int})
_BOX_TYPES = frozenset({list, tuple})
_BOX_LENGTH = frozenset({ELEMENT_COORDINATE_COUNT})


def _usable_coordinates(metadata: Mapping[str, Any]) -> Sequence[float] | None:
    """Four numbers, booleans not counted as numbers; the engine reads them as floats."""
    coordinates = metadata.get("coordinates")
    if not isinstance(coordinates, (list, tuple)) or len(coordinates) != ELEMENT_COORDINATE_COUNT:
        return None
    if any(isinstance(value, bool) or not isinstance(value, (int, float)) for value in coordinates):
        return None
    return coordinates


FurnitureColumns = tuple[list[int], list["Sequence[float] | None"], list[str]]


def _furniture_columns(elements: list[Element]) -> FurnitureColumns:
    """What the furniture search reads: each element's page (0 for none), usable coordinates and text.

    Documents whose pages are all ints and whose boxes are all four plain numbers
    are read in bulk; any other value goes through the coercing readers.
    """
    metadatas = [element.get("metadata") or _NO_METADATA for element in elements]
    pages = [metadata.get("page_number") for metadata in metadatas]
    if not set(map(type, pages)) <= _INT_TYPE:
        pages = [page if type(page) is int else _coerce_to_page_number(page) or 0 for page in pages]
    boxes = [metadata.get("coordinates") for metadata in metadatas]
    if not _all_plain_boxes(boxes):
        boxes = [_usable_coordinates(metadata) for metadata in metadatas]
    if 0 in pages:
        # An element without a page has no place on one.
        boxes = [box if page else None for page, box in zip(pages, boxes)]
    return pages, boxes, _element_texts(elements)


def _all_plain_boxes(boxes: list[Any]) -> bool:
    present = [box for box in boxes if box is not None]
    return (
        set(map(type, present)) <= _BOX_TYPES
        and set(map(len, present)) <= _BOX_LENGTH
        and set(map(type, itertools.chain.from_iterable(present))) <= _PLAIN_NUMBER_TYPES
    )


def _furniture_row(element: Element) -> tuple[int, Sequence[float] | None, str]:
    pages, boxes, texts = _furniture_columns([element])
    return pages[0], boxes[0], texts[0]


def _read_element_page_position(element: Element) -> tuple[int, float, float] | None:
    page, coordinates, _ = _furniture_row(element)
    if coordinates is None:
        return None
    _, _, bottom, top = coordinates
    return page, float(min(bottom, top)), float(max(bottom, top))


def _build_page_furniture_key(element: Element) -> str | None:
    """The group key the furniture search gives the element, read as the search reads it."""
    _, coordinates, text = _furniture_row(element)
    return None if coordinates is None else _ENGINE.page_furniture_key(text, coordinates)


def _find_densest_page_band(
    occurrences: Sequence[tuple[int, float, int]], tolerance: float
) -> list[tuple[int, float, int]]:
    return _ENGINE.densest_page_band(list(occurrences), tolerance)


def _flag_page_furniture(element: Element) -> dict[str, Any]:
    return {**element, "metadata": {**_metadata_of(element), PAGE_FURNITURE_METADATA_KEY: True}}


def _repeated_page_furniture(snapshot: list[Element]) -> list[int]:
    """The indexes of the texts and images repeated at one height on many pages."""
    furniture = _ENGINE.find_plain_page_furniture(snapshot)
    if furniture is None:
        furniture = _ENGINE.find_page_furniture(*_furniture_columns(snapshot))
    return furniture


def mark_repeated_page_furniture(elements: list[Element]) -> list[Element]:
    """Flag texts and images repeated at one height on many pages; the input itself when none is."""
    snapshot = list(elements)
    furniture = _repeated_page_furniture(snapshot)
    if not furniture:
        return elements
    flagged = set(furniture)
    return [_flag_page_furniture(element) if index in flagged else element for index, element in enumerate(snapshot)]


# --- Element pre-splitters ----------------------------------------------------


def _pieces(snapshot: list[Element], splits: list[list[str] | None]) -> list[Element]:
    """Each element the engine split (into two or more parts) replaced by one piece per part."""
    if splits.count(None) == len(splits):
        return snapshot
    result: list[Element] = []
    for element, parts in zip(snapshot, splits):
        if parts is None:
            result.append(element)
        else:
            result.extend(_piece(element, part) for part in parts)
    return result


def _presplit(
    elements: Iterable[Element], split_each: Callable[[list[str]], list[list[str] | None]]
) -> list[Element]:
    """Replace each element the engine split (into two or more parts) by one piece per part."""
    snapshot = list(elements)
    return _pieces(snapshot, split_each(_element_texts(snapshot)))


# What the article choice took inside each element of a list, as the engine gives it: one bytes value,
# opaque to Python, whose entries follow the elements.
HeadingMarks = bytes


def presplit_at_article_boundaries(elements: Sequence[Element]) -> list[Element]:
    """Split before line-start article headers, and a heading fused in front of its first article."""
    return presplit_and_mark_at_article_boundaries(elements)[0]


def presplit_and_mark_at_article_boundaries(elements: Sequence[Element]) -> tuple[list[Element], HeadingMarks]:
    """The pieces of `presplit_at_article_boundaries`, cut by one article choice made over the elements
    that are no page furniture, and that choice's marks, an entry for each piece, for the tagger to read."""
    snapshot = list(elements)
    texts = _element_texts(snapshot)
    # Flagged or repeated furniture; the engine leaves out page boilerplate by its text itself.
    furniture = _furniture_flags(snapshot)
    for index in _repeated_page_furniture(snapshot):
        furniture[index] = True
    splits, marks = _ENGINE.split_and_mark_each_at_article_boundaries(texts, furniture)
    return _pieces(snapshot, splits), marks


def _split_text_at_bare_annex_heading(text: str) -> list[str]:
    return _ENGINE.split_at_bare_annex_heading(text) or [text]


def presplit_at_annex_headings(elements: Sequence[Element]) -> list[Element]:
    """Give every bare upper-case annex heading line an element of its own."""
    return _presplit(elements, _ENGINE.split_each_at_bare_annex_heading)


def presplit_and_mark_at_annex_headings(
    elements: Sequence[Element], marks: HeadingMarks
) -> tuple[list[Element], HeadingMarks]:
    """`presplit_at_annex_headings`, with the article choice's marks moved onto the pieces."""
    snapshot = list(elements)
    texts = _element_texts(snapshot)
    splits = _ENGINE.split_each_at_bare_annex_heading(texts)
    return _pieces(snapshot, splits), _ENGINE.move_heading_marks(texts, marks, splits)


def presplit_official_memorandum_inline_sub_points(elements: Sequence[Element]) -> list[Element]:
    """Cut memorandum sub-points fused after "; dan" or "; atau" into elements of their own."""
    return _presplit(elements, _ENGINE.split_each_inline_sub_points)


# --- Annex headings and body-header look-ahead -------------------------------

# In the order of the engine's annex forms: bare, reference, loose.
_ANNEX_HEADING_FORMS = (ANNEX_HEADING_RE, ANNEX_REFERENCE_HEADING_RE, ANNEX_LOOSE_HEADING_RE)


def _annex_heading_candidates(text: str) -> Iterator[str]:
    for start, end in _ENGINE.annex_heading_candidates(text):
        yield text[start:end]


def match_annex_heading(text: str, *, allow_loose: bool = False) -> re.Match[str] | None:
    """The match of an annex heading; its group "number" holds the annex number as written."""
    found = _ENGINE.match_annex_heading(text, allow_loose)
    if found is None:
        return None
    form, start, end = found
    return _ANNEX_HEADING_FORMS[form].match(text[start:end])


def is_regulation_article_header(text: str) -> bool:
    return _ENGINE.is_regulation_article_header(text)


def has_later_body_header(following_texts: Sequence[str | None], is_body_header: Callable[[str], bool]) -> bool:
    """Whether a body header comes before the next tail start, elucidation or annex heading."""
    for text in following_texts:
        stripped = (text or "").strip()
        if not stripped:
            continue
        if _ENGINE.ends_body_look_ahead(stripped):
            return False
        if is_body_header(stripped):
            return True
    return False


def should_allow_loose_annex_heading(
    *,
    annex_reached: bool,
    past_body: bool,
    following_texts: Sequence[str | None],
    is_body_header: Callable[[str], bool],
) -> bool:
    if annex_reached or past_body:
        return True
    return not has_later_body_header(following_texts, is_body_header)


# --- List-marker runs and block ends ------------------------------------------

PREFERRED_MARKER_KIND: dict[LegislationType, str] = {
    LegislationType.KEP: ORDINAL_MARKER_KIND,
    LegislationType.INPRES: ORDINAL_MARKER_KIND,
    LegislationType.INMEN: ORDINAL_MARKER_KIND,
    LegislationType.SE: POINT_MARKER_KIND,
}


def read_point_marker(text: str) -> int | None:
    return _ENGINE.read_point_marker(text)


def read_ordinal_marker(text: str) -> int | None:
    return _ENGINE.read_ordinal_marker(text)


def _find_list_body_end(texts: Sequence[str]) -> int:
    return _ENGINE.find_list_body_end(texts)


def _find_preamble_block_end(texts: Sequence[str]) -> int:
    return _ENGINE.find_preamble_block_end(texts)


# The readers the engine runs itself, without a call back per text.
_ENGINE_MARKER_READERS: dict[MarkerReader, bool] = {read_point_marker: False, read_ordinal_marker: True}


def find_longest_marker_run(texts: Sequence[str], read_marker: MarkerReader) -> int | None:
    """The content index where the longest ascending list run between preamble and closing starts."""
    ordinal = _ENGINE_MARKER_READERS.get(read_marker)
    if ordinal is not None:
        return _ENGINE.find_longest_marker_run(texts, ordinal)
    start, end = _ENGINE.marker_scan_window(texts)
    return _ENGINE.longest_marker_run([read_marker(texts[index]) for index in range(start, end)], start)


# --- Section predicates and explanation markers -------------------------------


def _structure_of(element: Element) -> Any:
    return _metadata_of(element).get(RegulationParserMetadataKey.STRUCTURE)


def count_structural_anchors(elements: Sequence[Element]) -> int:
    return sum(1 for element in elements if _structure_of(element) in STRUCTURAL_ANCHOR_STRUCTURES)


def has_structure(elements: Sequence[Element], structure: RegulationStructure | str) -> bool:
    return any(_structure_of(element) == structure for element in elements)


def is_enactment_tail_start(text: str) -> bool:
    return _ENGINE.is_enactment_tail_start(text)


def match_article_header(text: str) -> re.Match[str] | None:
    """A numeric article header, standalone or with fused text that is not a citation."""
    return ARTICLE_HEADER_RE.match(text) or ARTICLE_HEADER_PREFIX_RE.match(text)


def match_explanation_article(text: str) -> str | None:
    return _ENGINE.match_explanation_article(text)


def is_tetap_only(text: str) -> bool:
    return _ENGINE.is_tetap_only(text)


def is_page_foot_catchword(match: re.Match[str]) -> bool:
    """A subparagraph heading followed only by punctuation: the next page's heading repeated."""
    remainder = match.group(2)
    return remainder is not None and resolve_inline_title(remainder) is None


def num_to_str(value: int | None) -> str | None:
    return None if value is None else str(value)


def is_amendment_explanation_item_boundary(text: str) -> bool:
    return _ENGINE.is_amendment_explanation_item_boundary(text)


def _match_explanation_angka_number(text: str) -> int | None:
    return _ENGINE.explanation_angka_number(text)


def _is_explanation_page_chrome(text: str) -> bool:
    return _ENGINE.is_explanation_page_chrome(text)


def is_explanation_angka_catchword(item_number: int, following_texts: Sequence[str]) -> bool:
    """Whether a bare "Angka N" only previews the same-numbered marker opening the next page."""
    for text in following_texts:
        number = _match_explanation_angka_number(text)
        if number is not None:
            return number == item_number
        if not _is_explanation_page_chrome(text):
            return False
    return False


# --- Amendment directives and group targets ----------------------------------


class AmendmentGroupTarget(NamedTuple):
    level: AmendmentGroupLevel
    number: str
    parent_chapter_number: str | None
    parent_part_number: str | None
    parent_paragraph_number: str | None


# The engine numbers group levels by depth, outermost first.
_GROUP_LEVELS = tuple(sorted(AmendmentGroupLevel, key=GROUP_LEVEL_DEPTH.__getitem__))

_SUB_UNIT_WORD_RE = re.compile(r"\b(?:ayat|huruf|angka)\b")

# The considerations and legal-basis lists of the preamble: their labels, and the declaration after them.
_PREAMBLE_LIST_LABEL_RE = re.compile(r"^(?:Menimbang|Mengingat)\b", re.IGNORECASE)
_PREAMBLE_LIST_END_RE = re.compile(r"^(?:MEMUTUSKAN|Menetapkan)\b", re.IGNORECASE)


def _verb_end(verb_match: re.Match[str] | None) -> int:
    return -1 if verb_match is None else verb_match.end()


def match_amendment_directive(text: str) -> re.Match[str] | None:
    return AMENDMENT_ITEM_RE.match(text) if AMENDMENT_DIRECTIVE_LEAD_RE.match(text) else None


def resolve_amendment_operation(
    text: str, verb_match: re.Match[str] | None = None
) -> tuple[AmendmentOperation | None, re.Match[str] | None]:
    """The operation and the verb match; a clause, lettered or numbered item is always updated."""
    if verb_match is None:
        verb_match = AMENDMENT_OPERATION_RE.search(text)
    if _SUB_UNIT_WORD_RE.search(text.lower()):
        return AmendmentOperation.UPDATE, verb_match
    if verb_match is None:
        return None, None
    return OPERATION_MAP[verb_match.group(1).lower()], verb_match


def extract_amendment_target(
    directive_text: str, operation: AmendmentOperation | None, verb_match: re.Match[str] | None = None
) -> str | None:
    return _ENGINE.amendment_target(directive_text, operation == AmendmentOperation.INSERT, _verb_end(verb_match))


def read_directive_scope(
    directive_text: str, operation: AmendmentOperation | None, verb_match: re.Match[str] | None = None
) -> tuple[frozenset[str], bool]:
    """Every article the directive names, and whether it targets a chapter, part or paragraph."""
    articles, targets_group = _ENGINE.directive_scope(
        directive_text, operation == AmendmentOperation.INSERT, _verb_end(verb_match)
    )
    return frozenset(articles), targets_group


def match_amendment_container(text: str) -> str | None:
    """The cited regulation when the text opens an omnibus amendment container."""
    return _ENGINE.match_amendment_container(text)


def match_amendment_group_header(text: str) -> tuple[AmendmentGroupLevel, str | None, str | None] | None:
    found = _ENGINE.match_amendment_group_header(text)
    if found is None:
        return None
    level, number, title = found
    return _GROUP_LEVELS[level], number, title


def _parse_group_reference(match: re.Match[str]) -> tuple[AmendmentGroupLevel, str | None]:
    level, number = _ENGINE.parse_group_reference(
        match["chapter"], match["part"], match["subparagraph"], match["paragraph"]
    )
    return _GROUP_LEVELS[level], number


def extract_amendment_group_subject(directive_text: str) -> AmendmentGroupTarget | None:
    """The group heading a directive names, with the chapter, part and paragraph that enclose it."""
    found = _ENGINE.extract_amendment_group_subject(directive_text)
    if found is None:
        return None
    level, *numbers = found
    return AmendmentGroupTarget(_GROUP_LEVELS[level], *numbers)
