"""Heading-aware recursive chunking of a parsed document's elements."""

from __future__ import annotations

import hashlib
import inspect
import itertools
import re
import sys
import typing
from collections.abc import Callable, Iterable, Iterator
from typing import Any, TypeVar

from langchain_text_splitters import RecursiveCharacterTextSplitter

from kavo_ferrant._native import chunking as _engine
from kavo_ferrant.chunker.base_chunker import BaseChunker
from kavo_ferrant.chunker.structured_element.chunk_enricher import enrich_chunk
from kavo_ferrant.chunker.table.table_chunker import TableChunker
from kavo_ferrant.chunker.utils import (
    copy_metadata,
    copy_rows,
    create_base_chunk_metadata,
    set_metadata_values,
    stamp_chunk_chain,
)
from kavo_ferrant.model.element import (
    AUDIO,
    FOOTER,
    FOOTNOTE,
    HEADER,
    HEADING,
    IMAGE,
    PAGE,
    TABLE,
    TITLE,
    UNCATEGORIZED_TEXT,
    VIDEO,
    Element,
)
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc

ChunkEnricher = Callable[[Element, list[Element]], Element]

NON_TEXT_STRUCTURE = {TABLE, AUDIO, IMAGE, VIDEO, PAGE}
BOUNDARY_STRUCTURES = {TITLE, *HEADING}

_DEFAULT_EXCLUDED_STRUCTURES = [HEADER, FOOTER, FOOTNOTE, IMAGE, VIDEO, AUDIO, PAGE]
_DEFAULT_SEPARATORS = ["\n#", "\n\n", "\n", ". ", "! ", "? ", ", ", " ", ""]
# Number of '#' in front of a title or heading line of the marked text; body text has none.
_HEADING_MARKS = {TITLE: 1, **{heading: level + 1 for level, heading in enumerate(HEADING)}}
_HEADING_LINE = re.compile(r"^(#{1,7}) ([^\s].*)$", re.MULTILINE)
# A heading line after the first line, found from the line break before it.
_LATER_HEADING_LINE = re.compile(r"\n(#{1,7}) ([^\s].*)$", re.MULTILINE)
_MOVED_PUNCTUATION = (". ", "! ", "? ")


def default_text_splitter() -> RecursiveCharacterTextSplitter:
    return RecursiveCharacterTextSplitter(separators=list(_DEFAULT_SEPARATORS), chunk_size=1800, chunk_overlap=360)


def _marks(elements: list[Element]) -> list[int]:
    return [_HEADING_MARKS.get(element.structure, 0) for element in elements]


def _heading_lines(text: str) -> list[re.Match[str]]:
    """The heading lines of the text in order; group 1 is a line's mark and group 2 its title."""
    first = _HEADING_LINE.match(text)
    later = _LATER_HEADING_LINE.finditer(text)
    return [first, *later] if first is not None else list(later)


def _mark_structure(mark: str) -> str:
    return TITLE if len(mark) == 1 else HEADING[len(mark) - 1]


# The splitter methods whose stock behaviour the engine's cut mirrors.
_MIRRORED_METHODS = {
    name: inspect.getattr_static(RecursiveCharacterTextSplitter, name)
    for name in ("split_text", "_split_text", "_merge_splits", "_join_docs")
}


def _is_stock_splitter(text_splitter: Any) -> bool:
    """A RecursiveCharacterTextSplitter itself, whose class and instance replace none of the mirrored methods."""
    if type(text_splitter) is not RecursiveCharacterTextSplitter:
        return False
    own = vars(text_splitter)
    return all(
        name not in own and inspect.getattr_static(RecursiveCharacterTextSplitter, name) is method
        for name, method in _MIRRORED_METHODS.items()
    )


def _engine_split_settings(text_splitter: Any) -> tuple[list[str], int, int] | None:
    """The separators, chunk size and overlap under which the engine cuts a text exactly as the
    splitter's split_text does, or None when the splitter is one that the engine does not mirror.

    A size or overlap past any text's length cuts as that length would, so both are capped to
    what the engine takes."""
    if not _is_stock_splitter(text_splitter):
        return None
    separators = text_splitter._separators
    chunk_size = text_splitter._chunk_size
    chunk_overlap = text_splitter._chunk_overlap
    mirrored = (
        text_splitter._length_function is len
        and text_splitter._keep_separator is True
        and text_splitter._is_separator_regex is False
        and text_splitter._strip_whitespace is True
        and type(separators) in (list, tuple)
        and len(separators) > 0
        and all(type(separator) is str for separator in separators)
        and type(chunk_size) is int
        and type(chunk_overlap) is int
        and chunk_size > 0
        and chunk_overlap >= 0
    )
    return (list(separators), min(chunk_size, sys.maxsize), min(chunk_overlap, sys.maxsize)) if mirrored else None


_RECORD_BATCH = 256


class _InputRecords:
    """The input's records, validated a batch at a time as the chunker reaches them, without the
    ones that `keep` leaves out. A long document never stands in memory as records all at once:
    each run's records go once its chunks are made.

    With `hashed`, the texts of all elements (excluded ones too) are hashed as they pass, before
    any later step changes the text of a passed-through record.
    """

    def __init__(self, elements: Any, keep: Callable[[list[Element]], list[Element]], hashed: bool) -> None:
        self._elements = elements
        self._keep = keep
        self._digest = hashlib.sha256() if hashed else None

    def __iter__(self) -> Iterator[Element]:
        separator = ""
        elements = iter(self._elements)
        while batch := list(itertools.islice(elements, _RECORD_BATCH)):
            records = Element.from_list_dict(batch)
            if self._digest is not None:
                # The entry check refused lone surrogates, the one thing UTF-8 cannot write.
                self._digest.update((separator + "\n".join([record.text for record in records])).encode("utf-8"))
                separator = "\n"
            yield from self._keep(records)

    def hexdigest(self) -> str:
        """The digest of the texts read so far: the whole input's once the records are all read."""
        return self._digest.hexdigest()


def _check_text_splitter(text_splitter: Any) -> None:
    if not callable(getattr(text_splitter, "split_text", None)):
        raise TypeError(
            "text_splitter must be a text splitter with a split_text(text) method, such as "
            f"RecursiveCharacterTextSplitter; got {type(text_splitter).__name__}: {text_splitter!r}"
        )


def _check_table_chunker(table_chunker: Any) -> None:
    if not isinstance(table_chunker, BaseChunker):
        raise TypeError(
            "table_chunker must be a BaseChunker such as TableChunker; "
            f"got {type(table_chunker).__name__}: {table_chunker!r}"
        )


Built = TypeVar("Built")

# The attribute of a built splitter or table chunker that holds each constructor setting.
_TEXT_SPLITTER_ATTRIBUTES = {"separators": "_separators", "chunk_size": "_chunk_size", "chunk_overlap": "_chunk_overlap"}
_TABLE_CHUNKER_ATTRIBUTES = {"chunk_size": "chunk_size", "chunk_overlap": "chunk_overlap", "table_format": "table_format"}


def _with_overrides(default: Built, build: Callable[..., Built], overrides: dict[str, Any], attributes: dict[str, str]) -> Built:
    """`default` when no override is given, else a new one with each missing setting read from `default`."""
    if all(value is None for value in overrides.values()):
        return default
    return build(
        **{name: getattr(default, attributes[name]) if value is None else value for name, value in overrides.items()}
    )


_RELEASE_BATCH = 256


def _released_dicts(chunks: list[Element]) -> list[dict[str, Any]]:
    """The chunks as dicts, each batch of records dropped once written, so that the records and
    their dicts never stand in memory side by side."""
    dicts: list[dict[str, Any]] = []
    for start in range(0, len(chunks), _RELEASE_BATCH):
        batch = chunks[start : start + _RELEASE_BATCH]
        chunks[start : start + _RELEASE_BATCH] = itertools.repeat(None, len(batch))
        dicts.extend(Element.to_list_dict(batch))
    return dicts


class StructuredElementChunker(BaseChunker):
    """Cuts a parsed document's elements into chunks: recursive splitting of the marked text,
    tables through the table chunker, heading paths, and chunk ids linked in one chain."""

    default_text_splitter = default_text_splitter()
    default_table_chunker = TableChunker()

    def __init__(
        self,
        text_splitter: RecursiveCharacterTextSplitter = default_text_splitter,
        table_chunker: BaseChunker = default_table_chunker,
        is_parent_structure_info_included: bool = True,
        enable_smart_bypass: bool = False,
        small_document_threshold_chars: int = 5000,
        medium_document_threshold_chars: int = 25000,
    ) -> None:
        _check_text_splitter(text_splitter)
        _check_table_chunker(table_chunker)
        self.text_splitter = text_splitter
        self.table_chunker = table_chunker
        self.is_parent_structure_info_included = is_parent_structure_info_included
        self.enable_smart_bypass = enable_smart_bypass
        self.small_document_threshold_chars = small_document_threshold_chars
        self.medium_document_threshold_chars = medium_document_threshold_chars

    @paused_cyclic_gc()
    def chunk(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Cut element dicts into chunk dicts: ``text``, ``structure`` and ``metadata`` with ``chunk_id``, ``file_id``
        (the ``file_id`` keyword), ``order``, ``previous_chunk``/``next_chunk`` and each piece's ``position``.
        Keywords override the constructor's settings; elements that do not validate raise ValueError."""
        excluded_structures = kwargs.get("excluded_structures")
        # Tables kept reach the table chunker, or the output as they are.
        kept_tables = TABLE not in (_DEFAULT_EXCLUDED_STRUCTURES if excluded_structures is None else excluded_structures)
        check_element_dicts(elements, f"{type(self).__name__}.chunk", tables=kept_tables)
        text_splitter = self._resolve_text_splitter(
            text_separators=kwargs.get("text_separators"),
            text_chunk_size=kwargs.get("text_chunk_size"),
            text_chunk_overlap=kwargs.get("text_chunk_overlap"),
        )
        table_chunker = self._resolve_table_chunker(
            table_chunk_size=kwargs.get("table_chunk_size"),
            table_chunk_overlap=kwargs.get("table_chunk_overlap"),
            table_format=kwargs.get("table_format"),
        )
        is_parent_structure_info_included = kwargs.get(
            "is_parent_structure_info_included", self.is_parent_structure_info_included
        )
        file_id = kwargs.get("file_id")
        records = _InputRecords(
            elements, lambda one: self._filter_elements(one, excluded_structures), hashed=file_id is None
        )
        kept_elements: Iterable[Element] = iter(records)
        first = next(kept_elements, None)
        if first is None:
            return []
        base_metadata = create_base_chunk_metadata(first.metadata)
        chunk_enricher = kwargs["enrich_chunk"] if "enrich_chunk" in kwargs else enrich_chunk
        self._validate_chunk_enricher(chunk_enricher)
        kept_elements = itertools.chain([first], kept_elements)
        del first
        if self.enable_smart_bypass:
            # The bypass weighs the whole document first, so it reads all records at once.
            chunks = self._smart_bypass(list(kept_elements), base_metadata, chunk_enricher, text_splitter, table_chunker)
        else:
            chunks = self._original_chunk(kept_elements, base_metadata, chunk_enricher, text_splitter, table_chunker)
        if file_id is None:
            file_id = records.hexdigest()
        chunks = self._add_hierarchical_element_metadata(chunks, is_parent_structure_info_included)
        chunks = self._add_chunks_relation_metadata(
            chunks, file_id, text_splitter, table_chunker, is_parent_structure_info_included
        )
        return _released_dicts(chunks)

    def _resolve_text_splitter(
        self,
        text_separators: list[str] | None = None,
        text_chunk_size: int | None = None,
        text_chunk_overlap: int | None = None,
    ) -> Any:
        overrides = {"separators": text_separators, "chunk_size": text_chunk_size, "chunk_overlap": text_chunk_overlap}
        return _with_overrides(self.text_splitter, RecursiveCharacterTextSplitter, overrides, _TEXT_SPLITTER_ATTRIBUTES)

    def _resolve_table_chunker(
        self,
        table_chunk_size: int | None = None,
        table_chunk_overlap: int | None = None,
        table_format: str | None = None,
    ) -> BaseChunker:
        overrides = {"chunk_size": table_chunk_size, "chunk_overlap": table_chunk_overlap, "table_format": table_format}
        return _with_overrides(self.table_chunker, TableChunker, overrides, _TABLE_CHUNKER_ATTRIBUTES)

    def _smart_bypass(
        self,
        elements: list[Element],
        base_metadata: ElementMetadata,
        chunk_enricher: ChunkEnricher,
        text_splitter: Any,
        table_chunker: BaseChunker,
    ) -> list[Element]:
        total_chars = sum(len(element.text) for element in elements)
        has_boundary = any(element.structure in BOUNDARY_STRUCTURES for element in elements)
        if total_chars < self.small_document_threshold_chars:
            return self._single_chunk_emit_non_text(elements, base_metadata, chunk_enricher)
        if total_chars < self.medium_document_threshold_chars and has_boundary:
            return self._heading_chunk_emit_non_text(
                elements, base_metadata, chunk_enricher, text_splitter, table_chunker
            )
        return self._original_chunk(elements, base_metadata, chunk_enricher, text_splitter, table_chunker)

    def _single_chunk_emit_non_text(
        self, elements: list[Element], base_metadata: ElementMetadata, chunk_enricher: ChunkEnricher
    ) -> list[Element]:
        non_text = [element for element in elements if element.structure in NON_TEXT_STRUCTURE]
        return [self._single_text_chunk(elements, base_metadata, chunk_enricher), *non_text]

    def _heading_chunk_emit_non_text(
        self,
        elements: list[Element],
        base_metadata: ElementMetadata,
        chunk_enricher: ChunkEnricher,
        text_splitter: Any,
        table_chunker: BaseChunker,
    ) -> list[Element]:
        chunks: list[Element] = []
        for section in self._split_by_heading(elements):
            if len(self._combine_elements_text_with_marking(section)) <= self.small_document_threshold_chars:
                chunks.extend(self._single_chunk_emit_non_text(section, base_metadata, chunk_enricher))
            else:
                chunks.extend(
                    self._original_chunk(section, base_metadata, chunk_enricher, text_splitter, table_chunker)
                )
        return chunks

    def _split_by_heading(self, elements: list[Element]) -> list[list[Element]]:
        sections: list[list[Element]] = []
        current: list[Element] = []
        for element in elements:
            opens_section = (
                element.structure in BOUNDARY_STRUCTURES
                and current
                and current[-1].structure not in BOUNDARY_STRUCTURES
            )
            if opens_section:
                sections.append(current)
                current = []
            current.append(element)
        sections.append(current)
        return sections

    def _single_text_chunk(
        self, elements: list[Element], base_metadata: ElementMetadata, chunk_enricher: ChunkEnricher
    ) -> Element:
        chunk = Element(
            text=self._combine_elements_text_with_marking(elements),
            structure=UNCATEGORIZED_TEXT,
            metadata=copy_metadata(base_metadata),
        )
        return chunk_enricher(chunk, elements)

    def _original_chunk(
        self,
        elements: Iterable[Element],
        base_metadata: ElementMetadata,
        chunk_enricher: ChunkEnricher,
        text_splitter: Any,
        table_chunker: BaseChunker,
    ) -> list[Element]:
        chunks: list[Element] = []
        text_run: list[Element] = []
        for element in elements:
            if element.structure not in NON_TEXT_STRUCTURE:
                text_run.append(element)
                continue
            chunks.extend(self._chunk_texts(text_run, base_metadata, chunk_enricher, text_splitter))
            text_run = []
            if element.structure == TABLE:
                chunks.extend(self._chunk_table(element, base_metadata, chunk_enricher, table_chunker))
            else:
                chunks.append(element)
        chunks.extend(self._chunk_texts(text_run, base_metadata, chunk_enricher, text_splitter))
        return chunks

    def _filter_elements(
        self, structured_elements: list[Element], excluded_structures: list[str] | None = None
    ) -> list[Element]:
        if excluded_structures is None:
            excluded_structures = _DEFAULT_EXCLUDED_STRUCTURES
        return [element for element in structured_elements if element.structure not in excluded_structures]

    def _validate_chunk_enricher(self, actual_enrich_chunk: Any) -> None:
        if not callable(actual_enrich_chunk):
            raise ValueError("enrich_chunk must be a callable function.")
        if len(inspect.signature(actual_enrich_chunk).parameters) != 2:
            raise ValueError("enrich_chunk must have 2 parameters (chunk, elements).")
        signature = inspect.signature(actual_enrich_chunk, eval_str=True)
        chunk_parameter, elements_parameter = signature.parameters.values()
        if chunk_parameter.annotation is not Element:
            raise ValueError("The first parameter of enrich_chunk must be Element.")
        elements_type = elements_parameter.annotation
        if typing.get_origin(elements_type) is not list or typing.get_args(elements_type) != (Element,):
            raise ValueError("The second parameter of enrich_chunk must be list[Element].")
        if signature.return_annotation is not Element:
            raise ValueError("The return type of enrich_chunk must be Element.")

    def _combine_elements_text_with_marking(self, elements: list[Element]) -> str:
        return _engine.mark_elements([element.text for element in elements], _marks(elements))

    def _find_chunk_indices(self, chunk: str, run_locator: _engine.PieceLocator) -> tuple[int, int]:
        """First and last index of the run's elements that the piece came from; the locator
        carries the previous piece's range and place."""
        return run_locator.locate(chunk)

    def _located_pieces(
        self, text_splitter: Any, run_locator: _engine.PieceLocator
    ) -> Iterable[tuple[str, tuple[int, int]]]:
        """The pieces that the splitter cuts the run's marked text into, each with the first and
        last index of the elements it came from."""
        settings = _engine_split_settings(text_splitter)
        if settings is None:
            pieces = text_splitter.split_text(run_locator.marked_text)
            return ((piece, self._find_chunk_indices(piece, run_locator)) for piece in pieces)
        return zip(*run_locator.split_and_locate(*settings))

    def _chunk_texts(
        self,
        text_elements: list[Element],
        base_metadata: ElementMetadata,
        chunk_enricher: ChunkEnricher,
        text_splitter: Any,
    ) -> list[Element]:
        if not text_elements:
            return []
        run_locator = _engine.PieceLocator([element.text for element in text_elements], _marks(text_elements))
        chunks = []
        for piece, (start_idx, end_idx) in self._located_pieces(text_splitter, run_locator):
            chunk = Element(text=piece, structure=UNCATEGORIZED_TEXT, metadata=copy_metadata(base_metadata))
            chunks.append(chunk_enricher(chunk, text_elements[start_idx : end_idx + 1]))
        return chunks

    def _chunk_table(
        self,
        table_element: Element,
        base_metadata: ElementMetadata,
        chunk_enricher: ChunkEnricher,
        table_chunker: BaseChunker,
    ) -> list[Element]:
        pieces = Element.from_list_dict(table_chunker.chunk(Element.to_list_dict([table_element])))
        if not pieces:
            raise ValueError(
                f"{type(table_chunker).__name__}.chunk returned no chunk for a table element; "
                "a table chunker must return at least one piece per table."
            )
        table_id = getattr(pieces[0].metadata, "file_id", None)
        raw_table = getattr(table_element.metadata, "raw_table", None)

        def enrich_table_chunk(chunk: Element, is_first: bool = False) -> Element:
            chunk.metadata = copy_metadata(base_metadata)
            if is_first:
                table_keys = {"raw_table": copy_rows(raw_table), "table_id": table_id}
            else:
                chunk.structure = UNCATEGORIZED_TEXT
                table_keys = {"table_id": table_id}
            set_metadata_values(chunk.metadata, table_keys)
            return chunk_enricher(chunk, [table_element])

        return [enrich_table_chunk(piece, is_first=index == 0) for index, piece in enumerate(pieces)]

    def _generate_parent_structure_metadata(self, chunk_metadata: dict[str, str], structure: str) -> dict[str, str]:
        path: dict[str, str] = {}
        for key, value in chunk_metadata.items():
            path[key] = value
            if key == structure:
                break
        return path

    def _add_parent_structure_info_to_chunk_text(
        self,
        chunk: str,
        chunk_metadata: dict[str, str],
        metadata_excluded: list[str],
        is_parent_structure_info_included: bool | None,
    ) -> str:
        if not is_parent_structure_info_included:
            return chunk
        parent_lines = "".join([value + "\n" for key, value in chunk_metadata.items() if key not in metadata_excluded])
        return f"{parent_lines}\n{chunk}" if parent_lines else chunk

    def _add_element_metadata(self, element: Element, additional_metadata: dict[str, Any]) -> Element:
        set_metadata_values(element.metadata, additional_metadata)
        return element

    def _add_hierarchical_element_metadata(
        self, chunked_elements: list[Element], is_parent_structure_info_included: bool | None
    ) -> list[Element]:
        chunk_metadata: dict[str, str] = {}
        for index, chunk in enumerate(chunked_elements):
            metadata_excluded: list[str] = []
            text = chunk.text
            # The text without the marks of its heading lines.
            kept: list[str] = []
            kept_from = 0
            for heading_line in _heading_lines(text):
                structure = _mark_structure(heading_line.group(1))
                metadata_excluded.append(structure)
                kept.append(text[kept_from : heading_line.start(1)])
                kept_from = heading_line.start(2)
                chunk_metadata[structure] = heading_line.group(2)
                chunk_metadata = self._generate_parent_structure_metadata(chunk_metadata, structure)
            if kept:
                kept.append(text[kept_from:])
                text = "".join(kept)
            if index > 0 and text.startswith(_MOVED_PUNCTUATION):
                chunked_elements[index - 1].text += text[0]
                text = text[2:]
            chunk.text = self._add_parent_structure_info_to_chunk_text(
                text, chunk_metadata, metadata_excluded, is_parent_structure_info_included
            )
            self._add_element_metadata(chunk, chunk_metadata)
        return chunked_elements

    def _add_chunks_relation_metadata(
        self,
        chunked_elements: list[Element],
        file_id: str,
        text_splitter: Any,
        table_chunker: BaseChunker,
        is_parent_structure_info_included: bool | None,
    ) -> list[Element]:
        base_id = (
            f"{file_id}-StructuredElementChunker-"
            f"{getattr(text_splitter, '_chunk_size', 0)}-{getattr(text_splitter, '_chunk_overlap', 0)}-"
            f"{getattr(table_chunker, 'chunk_size', 0)}-{getattr(table_chunker, 'chunk_overlap', 0)}-"
            f"{getattr(table_chunker, 'table_format', '')}-{is_parent_structure_info_included}"
        )
        return stamp_chunk_chain(chunked_elements, file_id, base_id)
