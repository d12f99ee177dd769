"""The regulation chunker: one chunk per front-matter block, article, amendment item, elucidated article or annex."""

from __future__ import annotations

import hashlib
from collections.abc import Mapping, Sequence
from typing import Any

from kavo_core.logging import LoggerManager
from langchain_text_splitters import RecursiveCharacterTextSplitter

from kavo_ferrant.chunker.base_chunker import BaseChunker
from kavo_ferrant.chunker.id_regulation.citation_extractor import citations_from_rows
from kavo_ferrant.chunker.id_regulation.grouper import ArticleGroup, join_text, page_of, positions_of
from kavo_ferrant.chunker.id_regulation.grouper.omnibus_grouper import warn_item_without_target
from kavo_ferrant.chunker.id_regulation.grouper.utils import build_article_groups
from kavo_ferrant.chunker.id_regulation.models import (
    ChunkArticleMetadata,
    CitationData,
    ClauseData,
    RegulationChunk,
)
from kavo_ferrant.chunker.id_regulation.regulation_chunking_engine import CHUNKING_ENGINE, CONSTANTS
from kavo_ferrant.chunker.utils import create_base_chunk_metadata, set_metadata_values
from kavo_ferrant.model.element import PARAGRAPH, Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.parser.id_regulation.models import VIVarizareruVevezaMetadata
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
from kavo_ferrant.utils.id_regulation_constants import (
    AMENDMENT_GROUP_EXTRAS_KEYS,
    AmendmentExtrasKeys,
    RegulationParserMetadataKey,
    CitationType,
    RegulationStructure,
)
from kavo_ferrant.utils.id_regulation_utils import is_known_regulation_structure

logger = LoggerManager().get_logger(__name__)

DEFAULT_MAX_CHUNK_CHARS = 10000
_OVERSIZE_CHUNK_OVERLAP = 360
_OVERSIZE_SPLIT_SEPARATORS = ["\n#", "\n\n", "\n", ". ", "! ", "? ", ", ", " ", ""]
_SECTION_TYPES_WITHOUT_OWN_STRUCTURE = frozenset(
    RegulationStructure(value) for value in CONSTANTS["section_types_without_own_structure"]
)
_SECTION_TYPES_WITH_PRIMARY_ONLY_STRUCTURE = frozenset(
    RegulationStructure(value) for value in CONSTANTS["section_types_with_primary_only_structure"]
)

ElementDict = Mapping[str, Any]
_NUMBER, _ID, _TITLE, _YEAR, _VERSION_TAG = (
    key.value
    for key in (
        RegulationParserMetadataKey.NUMBER,
        RegulationParserMetadataKey.ID,
        RegulationParserMetadataKey.TITLE,
        RegulationParserMetadataKey.YEAR,
        RegulationParserMetadataKey.VERSION_TAG,
    )
)
_STRUCTURE = RegulationParserMetadataKey.STRUCTURE.value
# Chunk metadata fields read from a group's amendment extras, with their keys there.
_AMENDMENT_FIELDS = (
    ("amendment_item_number", AmendmentExtrasKeys.ITEM_NUMBER.value),
    ("operation", AmendmentExtrasKeys.OPERATION.value),
    ("target_article_number", AmendmentExtrasKeys.TARGET_ARTICLE_NUMBER.value),
    ("amends_regulation_id", AmendmentExtrasKeys.AMENDS_REGULATION_ID.value),
    *((key, key) for key in AMENDMENT_GROUP_EXTRAS_KEYS),
)
_INTRA = CitationType.INTRA.value


Slice = list[dict[str, Any]]
Structure = tuple[list[ClauseData], list[CitationData]]


def _group_elements(elements: list[dict[str, Any]], is_amendment: bool) -> list[ArticleGroup]:
    """The groups of the whole document: the amendment grouper for a pure amendment, the omnibus
    grouper when an element names the regulation its container amends, else the standard one."""
    engine_groups = CHUNKING_ENGINE.group_document(elements, is_amendment)
    return build_article_groups(elements, engine_groups, warn_item_without_target)


def _flush_buffer(slices: list[Slice], buffer: Slice) -> tuple[Slice, int]:
    if buffer:
        slices.append(buffer)
    return [], 0


def _copy_element_with_text(element: ElementDict, text: str) -> dict[str, Any]:
    copy = dict(element)
    copy["text"] = text
    return copy


def _structure_of(rows: tuple[list[tuple[str, str]], list[Any]]) -> Structure:
    clause_rows, citation_rows = rows
    return [ClauseData(number, text) for number, text in clause_rows], citations_from_rows(citation_rows)


def _check_elements(elements: Sequence[Any]) -> None:
    for position, element in enumerate(elements):
        if not isinstance(element, Mapping):
            raise TypeError(
                f"element {position} must be a mapping, not {type(element).__name__}; "
                "pass element dicts with text, structure and metadata"
            )
        metadata = element.get("metadata")
        if metadata is not None and not isinstance(metadata, Mapping):
            raise TypeError(f"the metadata of element {position} must be a mapping, not {type(metadata).__name__}")


def _article_text(article_number: Any) -> str | None:
    return None if article_number is None else str(article_number)


def _copy_with(base_metadata: ElementMetadata, values: dict[str, Any]) -> ElementMetadata:
    """The base's keys, copied (a nested original file metadata included, so no two chunks share
    it), then the values after them; the values themselves are not copied."""
    return ElementMetadata.model_validate({**base_metadata.model_dump(), **values})


def _text_form(value: Any) -> str:
    return "None" if value is None else str(value)


def _iso(date: Any) -> str | None:
    return None if date is None else date.isoformat()


class IDRegulationChunker(BaseChunker):
    """Cuts regulation elements tagged by the regulation parser into one chunk per article-level unit."""

    def __init__(self, max_chunk_chars: int = DEFAULT_MAX_CHUNK_CHARS) -> None:
        if isinstance(max_chunk_chars, bool) or not isinstance(max_chunk_chars, int):
            raise TypeError(
                f"max_chunk_chars must be an integer, not {type(max_chunk_chars).__name__} ({max_chunk_chars!r})"
            )
        if max_chunk_chars < 1:
            raise ValueError(f"max_chunk_chars must be at least 1, got {max_chunk_chars}")
        self._max_chunk_chars = max_chunk_chars
        self._oversize_splitter: RecursiveCharacterTextSplitter | None = None

    # --- Entry, filtering and grouping ------------------------------------------------

    def chunk(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(elements, f"{type(self).__name__}.chunk", required=(), records=False)
        # The first element's metadata is the base of every chunk's, so it must make a record.
        check_element_dicts(elements[:1], f"{type(self).__name__}.chunk", required=("metadata",))
        # A document's chunks are thousands of small acyclic records.
        with paused_cyclic_gc():
            return self._chunk(elements, kwargs.get("file_id"))

    def _chunk(self, elements: list[dict[str, Any]], file_id: str | None) -> list[dict[str, Any]]:
        if not elements:
            logger.warning("IDRegulationChunker received empty elements list")
            return []
        _check_elements(elements)
        first_element = elements[0]
        regulation_metadata = self._read_regulation_parser_metadata(first_element)
        logger.info(
            "Chunking regulation: number=%s year=%d is_amendment=%s",
            regulation_metadata.regulation_number,
            regulation_metadata.year,
            regulation_metadata.is_amendment,
        )
        filtered = [element for element in elements if self._has_known_regulation_structure(element)]
        if not filtered:
            logger.warning("IDRegulationChunker received no valid elements — all had regulation_structure == UNKNOWN")
            return []
        total_count, valid_count = len(elements), len(filtered)
        logger.info(
            "IDRegulationChunker elements received: %d, discarded: %d, retained: %d",
            total_count,
            total_count - valid_count,
            valid_count,
        )
        groups = _group_elements(filtered, regulation_metadata.is_amendment)
        regulation_chunks = self._build_chunks(groups, regulation_metadata)
        logger.info("Produced %d regulation chunks", len(regulation_chunks))
        base_metadata = create_base_chunk_metadata(ElementMetadata(**first_element["metadata"]))
        if file_id is None:
            joined = "\n".join(element.get("text") or "" for element in elements)
            file_id = hashlib.sha256(joined.encode("utf-8")).hexdigest()
        chunked_elements = [self._chunk_to_element(chunk, base_metadata, file_id) for chunk in regulation_chunks]
        self._reassign_chunk_index(chunked_elements, file_id, regulation_metadata)
        return Element.to_list_dict(chunked_elements)

    @staticmethod
    def _has_known_regulation_structure(element: ElementDict) -> bool:
        metadata = element.get("metadata") or {}
        return is_known_regulation_structure(metadata.get(_STRUCTURE, ""))

    @staticmethod
    def _read_regulation_parser_metadata(first_element: ElementDict) -> VIVarizareruVevezaMetadata:
        metadata = first_element.get("metadata") or {}
        if RegulationParserMetadataKey.NUMBER not in metadata:
            logger.warning(
                "IDRegulationChunker: element lacks parser-stamped 'regulation_*' fields (missing "
                "'regulation_number'); falling back to default regulation metadata. Ensure elements pass "
                "through VIVarizareruVeveza before chunking."
            )
        return VIVarizareruVevezaMetadata.from_element_metadata(metadata)

    # --- Assembly -------------------------------------------------------------------------

    def _build_chunks(
        self, groups: list[ArticleGroup], regulation_metadata: VIVarizareruVevezaMetadata
    ) -> list[RegulationChunk]:
        plans = CHUNKING_ENGINE.plan_groups(
            [group.elements for group in groups],
            [group.section_type for group in groups],
            [_article_text(group.article_number) for group in groups],
            self._max_chunk_chars,
        )
        pending_scans: list[tuple[str, str, str | None]] = []
        layouts = [self._layout_group(group, plan, pending_scans) for group, plan in zip(groups, plans, strict=True)]
        scanned = iter(
            CHUNKING_ENGINE.scan_texts(*(list(column) for column in zip(*pending_scans, strict=True)))
            if pending_scans
            else []
        )
        chunks: list[RegulationChunk] = []
        for group, (section_type, parts) in zip(groups, layouts, strict=True):
            for sub_elements, sub_text, structure, sub_chunk_index in parts:
                if structure is None:
                    structure = _structure_of(next(scanned))
                chunks.append(
                    self._build_regulation_chunk(
                        group, section_type, sub_elements, sub_text, sub_text, sub_chunk_index, regulation_metadata,
                        structure=structure,
                    )
                )
        return chunks

    def _layout_group(
        self, group: ArticleGroup, plan: Any, pending_scans: list[tuple[str, str, str | None]]
    ) -> tuple[str, list[tuple[Slice, str, Structure | None, int | None]]]:
        """The (sub-)chunks of one group: elements, text, structure (none while a scan is pending), index."""
        section_type, slices, parts, whole = plan
        element_slices = self._expand_slices(group.elements, slices, parts) if slices else []
        if len(element_slices) <= 1:
            whole_text, clause_rows, citation_rows = whole
            return section_type, [(list(group.elements), whole_text, _structure_of((clause_rows, citation_rows)), None)]
        logger.info(
            "Splitting oversized group (article=%s, section_type=%s) into %d element-accumulated sub-chunks",
            group.article_number,
            section_type,
            len(element_slices),
        )
        article = _article_text(group.article_number)
        laid_out = []
        for position, (sub_elements, part) in enumerate(element_slices, start=1):
            if position == 1 and section_type in _SECTION_TYPES_WITH_PRIMARY_ONLY_STRUCTURE:
                sub_text = part[0] if part is not None else join_text(sub_elements)
                structure: Structure | None = _structure_of(whole[1:])
            elif part is not None:
                sub_text, structure = part[0], _structure_of(part[1:])
            else:
                sub_text, structure = join_text(sub_elements), None
                pending_scans.append((sub_text, section_type, article))
            laid_out.append((sub_elements, sub_text, structure, position))
        return section_type, laid_out

    def _expand_slices(
        self, elements: list[dict[str, Any]], slices: list[tuple[list[int], bool]], parts: list[Any] | None = None
    ) -> list[tuple[Slice, Any]]:
        """The packed slices with every oversized element cut into pieces of its own."""
        expanded: list[tuple[Slice, Any]] = []
        for index, (positions, oversize) in enumerate(slices):
            if oversize:
                element = elements[positions[0]]
                text = (element.get("text") or "").strip()
                expanded.extend((piece, None) for piece in self._create_element_slices_from_text(element, text))
            else:
                part = parts[index] if parts else None
                expanded.append(([elements[position] for position in positions], part))
        return expanded

    @staticmethod
    def _resolve_section_type(group: ArticleGroup) -> str:
        article = _article_text(group.article_number)
        return CHUNKING_ENGINE.resolve_section_type(group.elements, group.section_type, article)

    @staticmethod
    def _derive_clauses_and_citations(
        text: str, section_type: str, article_number: str | None
    ) -> tuple[list[ClauseData], list[CitationData]]:
        return _structure_of(CHUNKING_ENGINE.derive_structure(text, section_type, _article_text(article_number)))

    def _build_regulation_chunk(
        self,
        group: ArticleGroup,
        section_type: str,
        sub_elements: Slice,
        sub_text: str,
        structure_text: str,
        sub_chunk_index: int | None,
        regulation_metadata: VIVarizareruVevezaMetadata,
        *,
        structure: Structure | None = None,
    ) -> RegulationChunk:
        """One chunk record; `structure` is the scan of `structure_text` when the caller already holds it."""
        amendment_extras = group.amendment_extras
        if structure is None:
            structure = self._derive_clauses_and_citations(structure_text, section_type, group.article_number)
        clauses, citations = structure
        amendment: dict[str, Any] = {}
        if amendment_extras:
            amendment = {field: amendment_extras.get(key) for field, key in _AMENDMENT_FIELDS}
        metadata = ChunkArticleMetadata(
            chapter_number=group.chapter_number,
            chapter_title=group.chapter_title,
            part_number=group.part_number,
            part_title=group.part_title,
            paragraph_number=group.paragraph_number,
            paragraph_title=group.paragraph_title,
            subparagraph_number=group.subparagraph_number,
            subparagraph_title=group.subparagraph_title,
            article_number=group.article_number,
            page=page_of(sub_elements),
            position=positions_of(sub_elements),
            clauses=clauses,
            section_type=section_type,
            annex_number=group.annex_number,
            citations=citations,
            **amendment,
        )
        return RegulationChunk(
            text=sub_text, regulation_metadata=regulation_metadata, metadata=metadata, sub_chunk_index=sub_chunk_index
        )

    def _chunk_to_element(self, chunk: RegulationChunk, base_metadata: ElementMetadata, file_id: str) -> Element:
        return self._build_element(chunk, chunk.text, base_metadata, file_id, sub_chunk_index=chunk.sub_chunk_index)

    def _build_element(
        self,
        chunk: RegulationChunk,
        text: str,
        base_metadata: ElementMetadata,
        file_id: str,
        sub_chunk_index: int | None = None,
    ) -> Element:
        document = chunk.regulation_metadata
        metadata = chunk.metadata
        operation = metadata.operation
        raw_title = document.title or ""
        document_amends_regulations = document.amends_regulations
        if metadata.amends_regulation_id:
            amends_regulation = metadata.amends_regulation_id
        elif document.is_amendment and len(document_amends_regulations) == 1:
            amends_regulation = document_amends_regulations[0]
        else:
            amends_regulation = None
        values = {
            "file_id": file_id,
            "chunk_id": "",
            "title": raw_title if raw_title.strip() else document.regulation_id,
            _NUMBER: document.regulation_number,
            _ID: document.regulation_id,
            _TITLE: document.title,
            _YEAR: document.year,
            _VERSION_TAG: document.version_tag,
            "is_amendment": document.is_amendment,
            "amends_regulation": amends_regulation,
            "amends_regulations": document_amends_regulations,
            "revokes_regulations": document.revokes_regulations,
            "legal_bases": document.legal_bases,
            "legislation_type": document.legislation_type,
            "legislation_sub_type": document.legislation_sub_type,
            "about": document.about,
            "issue_date": _iso(document.date),
            "enacted_date": _iso(document.enacted_on),
            "effective_date": _iso(document.effective_date),
            "chapter": metadata.chapter_number,
            "chapter_title": metadata.chapter_title,
            "part": metadata.part_number,
            "part_title": metadata.part_title,
            "paragraph": metadata.paragraph_number,
            "paragraph_title": metadata.paragraph_title,
            "subparagraph": metadata.subparagraph_number,
            "subparagraph_title": metadata.subparagraph_title,
            "article": metadata.article_number,
            "section_type": metadata.section_type,
            "clauses": [{"clause": clause.clause_number, "text": clause.text} for clause in metadata.clauses],
            "citations": [
                {
                    "type": _INTRA if citation.citation_type is CitationType.INTRA else citation.citation_type.value,
                    "raw": citation.raw,
                    "article": citation.article,
                    "clause": citation.clause,
                    "source_clause": citation.source_clause,
                }
                for citation in metadata.citations
            ],
            "page": metadata.page,
            "position": metadata.position,
            "amendment_item_number": metadata.amendment_item_number,
            "operation": operation.value if operation is not None else None,
            "target_article": metadata.target_article_number,
            "amendment_group_level": metadata.amendment_group_level,
            "amendment_group_number": metadata.amendment_group_number,
            "amendment_group_title": metadata.amendment_group_title,
            "amendment_group_parent_chapter": metadata.amendment_group_parent_chapter_number,
            "amendment_group_parent_part": metadata.amendment_group_parent_part_number,
            "amendment_group_parent_paragraph": metadata.amendment_group_parent_paragraph_number,
            "annex_number": metadata.annex_number,
            "chunk_index": 0,
            "sub_chunk_index": sub_chunk_index,
        }
        return Element(text=text, structure=PARAGRAPH, metadata=_copy_with(base_metadata, values))

    @staticmethod
    def _reassign_chunk_index(
        elements: list[Element], file_id: str, regulation_metadata: VIVarizareruVevezaMetadata
    ) -> None:
        regulation_id = _text_form(regulation_metadata.regulation_id)
        version_tag = _text_form(regulation_metadata.version_tag)
        for position, element in enumerate(elements, start=1):
            article_number = getattr(element.metadata, "article", None)
            chunk_id = f"{file_id}-IDRegulationChunker-{regulation_id}-{_text_form(article_number)}-{version_tag}-{position}"
            set_metadata_values(element.metadata, {"chunk_index": position, "chunk_id": chunk_id, "order": float(position)})

    # --- Sub-chunking -----------------------------------------------------------------------

    def _accumulate_group_subchunks(self, elements: list[dict[str, Any]]) -> list[Slice]:
        """The element slices of a group, each joining to at most the limit; an unsplit group gives one."""
        slices = self._expand_slices(elements, CHUNKING_ENGINE.pack_slices(elements, self._max_chunk_chars))
        if len(slices) <= 1:
            return [list(elements)]
        return [sub_elements for sub_elements, _ in slices]

    def _create_element_slices_from_text(self, element: ElementDict, text: str) -> list[Slice]:
        pieces = self._get_oversize_splitter().split_text(text) or [text]
        return [[_copy_element_with_text(element, piece)] for piece in pieces]

    def _get_oversize_splitter(self) -> RecursiveCharacterTextSplitter:
        if self._oversize_splitter is None:
            self._oversize_splitter = RecursiveCharacterTextSplitter(
                separators=_OVERSIZE_SPLIT_SEPARATORS,
                chunk_size=self._max_chunk_chars,
                chunk_overlap=min(_OVERSIZE_CHUNK_OVERLAP, self._max_chunk_chars - 1),
            )
        return self._oversize_splitter
