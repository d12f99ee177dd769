"""Loads a PDF through Azure AI Document Intelligence: paragraphs or lines with word confidences,
tables merged in by coordinates and figures cut from the PDF, in reading order."""

from __future__ import annotations

import base64
import os
from bisect import bisect_left
from enum import StrEnum
from operator import add, itemgetter
from typing import Any

import pymupdf
from kavo_core.logging import LoggerManager
from kavo_core.schema.multimodal import Media, MediaContentType, MediaType

import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger, not to stdout)
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import create_base_element_metadata, markdown_table, validate_file_extension
from kavo_ferrant.loader.pdf.azure_ai_document_intelligence_raw_loader import AzureAIDocumentIntelligenceRawLoader
from kavo_ferrant.loader.pdf.cloud_loader_utils import empty_grid, keep_uncovered_tables, place_cell
from kavo_ferrant.loader.pdf.pdf_loader_utils import merge_loaded_elements_by_coordinates
from kavo_ferrant.loader.pdf.pymupdf_bounds import read_in_worker, reading_limits
from kavo_ferrant.model.element import TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import IMAGE, PDF, ElementMetadata
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
from kavo_ferrant.utils.setting_checks import check_reading_limits

ScoredWordSpan = tuple[int, int, float]

_PARAGRAPH_REFERENCE = "/paragraphs/"


class ExtractionLevel(StrEnum):
    """The granularity of the textual elements."""

    PARAGRAPH = "paragraph"
    LINE = "line"


DEFAULT_MODEL_ID = "prebuilt-layout"
DEFAULT_FEATURES: tuple[str, ...] = ()
DEFAULT_EXTRACTION_LEVEL = ExtractionLevel.PARAGRAPH


class AzureAIDocumentIntelligenceLoader(BaseLoader):
    """Turns a layout analysis into textual, table and figure elements in reading order."""

    INCH_TO_POINT = 72

    def __init__(
        self,
        endpoint: str | None = None,
        key: str | None = None,
        raw_cache_class: type | None = None,
        model_id: str = DEFAULT_MODEL_ID,
        features: list[str] | tuple[str, ...] | None = None,
        extraction_level: ExtractionLevel | str = DEFAULT_EXTRACTION_LEVEL,
        max_reading_seconds: float | None = None,
        max_reading_memory_bytes: int | None = None,
    ) -> None:
        if (endpoint is None) != (key is None):
            raise ValueError("endpoint and key must both be provided or both be omitted at init.")
        check_reading_limits(max_reading_seconds, max_reading_memory_bytes)
        # The bounds of the figures' rendering, as PyMuPDFLoader's.
        self.max_reading_seconds = max_reading_seconds
        self.max_reading_memory_bytes = max_reading_memory_bytes
        self.default_endpoint = endpoint
        self.default_key = key
        self._raw_cache_class = raw_cache_class
        self.default_model_id = model_id
        self.default_features = list(features) if features is not None else []
        self.default_extraction_level = ExtractionLevel(extraction_level)
        self.logger = LoggerManager().get_logger(type(self).__name__)

    @validate_file_extension("PDF")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the PDF at `source`; a non-empty `raw_output` result replaces the service call."""
        level_given = kwargs.get("extraction_level")
        level = ExtractionLevel(level_given) if level_given is not None else self.default_extraction_level
        result = kwargs.get("raw_output")
        if not result:
            result = self._analyse(source, kwargs)
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, PDF)
        # The records are freed before the collector runs again, so that it meets only the output.
        with paused_cyclic_gc():
            output = Element.to_list_dict(self._ordered_elements(source, result, element_metadata, level, kwargs))
        return output

    def _ordered_elements(
        self,
        source: str,
        result: dict[str, Any],
        element_metadata: ElementMetadata,
        level: ExtractionLevel,
        kwargs: dict[str, Any],
    ) -> list[Element]:
        scored_word_spans = self._build_scored_word_spans(result)
        texts = self._extract_texts(result, element_metadata, scored_word_spans, level)
        self.logger.info(f"Extracted {len(texts)} {level.value}s from the document.")
        tables = self._extract_tables(result, element_metadata, scored_word_spans)
        self.logger.info(f"Extracted {len(tables)} tables from the document.")
        figures = self._extract_figures(source, result, element_metadata)
        self.logger.info(f"Extracted {len(figures)} figures from the document.")
        merged_tables = list(tables)
        textual = merge_loaded_elements_by_coordinates(merged_tables, texts, **kwargs)
        textual = keep_uncovered_tables(textual, merged_tables, texts)
        self.logger.info(f"Combined elements from texts and tables: {len(textual)} elements.")
        final = self._merge_figures_with_textual_elements(textual, figures)
        self.logger.info(f"Combined elements from texts, tables, and figures: {len(final)} elements.")
        return final

    def _analyse(self, source: str, kwargs: dict[str, Any]) -> dict[str, Any]:
        endpoint, key = self._resolve_credentials(kwargs.get("endpoint"), kwargs.get("key"))
        model_id = kwargs["model_id"] if "model_id" in kwargs else self.default_model_id
        features_given = kwargs.get("features")
        features = list(features_given) if features_given is not None else list(self.default_features)
        raw_cache_kwargs = kwargs.get("raw_cache_kwargs", {})
        cache = self._raw_cache_class(**raw_cache_kwargs) if self._raw_cache_class is not None else None
        self.logger.info("Loading document using Azure AI Document Intelligence Raw Loader.")
        raw_loader = AzureAIDocumentIntelligenceRawLoader(endpoint, key, cache=cache)
        result = raw_loader.load(source=source, model_id=model_id, features=features)
        self.logger.info("Raw output loaded successfully.")
        return result

    def _resolve_credentials(self, runtime_endpoint: str | None, runtime_key: str | None) -> tuple[str, str]:
        if (runtime_endpoint is None) != (runtime_key is None):
            raise ValueError(
                "endpoint and key must come from the same source: provide both as load kwargs or both at init."
            )
        endpoint = runtime_endpoint if runtime_endpoint is not None else self.default_endpoint
        key = runtime_key if runtime_key is not None else self.default_key
        if endpoint and key:
            return endpoint, key
        raise ValueError("endpoint and key must be provided: pass both at init or both as load kwargs.")

    def _build_position_metadata(self, item: dict[str, Any], item_description: str) -> dict[str, Any]:
        regions = item.get("boundingRegions")
        if not regions:
            self.logger.warning(f"No bounding regions found for {item_description}.")
            return {}
        first = regions[0]
        return {
            "bounding_regions": regions,
            "page_number": first["pageNumber"],
            "coordinates": self._polygon_to_coordinates(first["polygon"]),
        }

    def _extract_texts(
        self,
        raw_output: dict[str, Any],
        element_metadata: ElementMetadata,
        scored_word_spans: list[ScoredWordSpan],
        extraction_level: ExtractionLevel,
    ) -> list[Element]:
        if extraction_level == ExtractionLevel.LINE:
            return self._extract_lines(raw_output, element_metadata, scored_word_spans)
        return self._extract_paragraphs(raw_output, element_metadata, scored_word_spans)

    def _extract_paragraphs(
        self, raw_output: dict[str, Any], element_metadata: ElementMetadata, scored_word_spans: list[ScoredWordSpan]
    ) -> list[Element]:
        base = element_metadata.model_dump()
        words = _WordColumns(scored_word_spans)
        elements: list[Element] = []
        for index, paragraph in enumerate(raw_output.get("paragraphs", [])):
            text = paragraph["content"]
            confidences, mean = _span_confidence(paragraph.get("spans", []), words)
            metadata = self._paragraph_metadata(base, paragraph, index)
            metadata["role"] = paragraph.get("role")
            metadata["paragraph_index"] = index
            metadata["word_confidences"] = confidences
            metadata["avg_word_confidence"] = mean
            elements.append(Element.from_dict({"text": text, "structure": UNCATEGORIZED_TEXT, "metadata": metadata}))
        return elements

    def _extract_lines(
        self, raw_output: dict[str, Any], element_metadata: ElementMetadata, scored_word_spans: list[ScoredWordSpan]
    ) -> list[Element]:
        base = element_metadata.model_dump()
        words = _WordColumns(scored_word_spans)
        elements: list[Element] = []
        for page in raw_output["pages"]:
            page_number = page["pageNumber"]
            for index, line in enumerate(page.get("lines", [])):
                confidences, mean = _span_confidence(line["spans"], words)
                polygon = line.get("polygon")
                region_item = {"boundingRegions": [{"pageNumber": page_number, "polygon": polygon}]} if polygon else {}
                position = self._build_position_metadata(region_item, f"Line {index} on page {page_number}")
                metadata = ElementMetadata(
                    **base, **position, word_confidences=confidences, avg_word_confidence=mean
                )
                elements.append(Element(text=line["content"], structure=UNCATEGORIZED_TEXT, metadata=metadata))
        return elements

    def _build_scored_word_spans(self, raw_output: dict[str, Any]) -> list[ScoredWordSpan]:
        pages = raw_output["pages"]
        try:
            return _complete_scored_word_spans(pages)
        except Exception:  # noqa: BLE001 - the word-by-word reading raises what the caller expects
            return self._defaulted_scored_word_spans(pages)

    def _defaulted_scored_word_spans(self, pages: list[dict[str, Any]]) -> list[ScoredWordSpan]:
        """Words without a span, offset, length or confidence count as 0, 0 and 1.0."""
        return [
            (start, start + span.get("length", 0), float(word.get("confidence", 1.0)))
            for page in pages
            for word in page.get("words", ())
            for span in (word.get("span", {}),)
            for start in (span.get("offset", 0),)
        ]

    def _resolve_span_confidence(
        self, element_spans: list[dict[str, Any]], scored_word_spans: list[ScoredWordSpan]
    ) -> tuple[list[float], float | None]:
        return _span_confidence(element_spans, _WordColumns(scored_word_spans))

    def _polygon_to_coordinates(self, polygon: list[float]) -> list[int]:
        return _inch_polygon_to_coordinates(polygon, self.INCH_TO_POINT)

    def _paragraph_metadata(self, base: dict[str, Any], paragraph: dict[str, Any], index: int) -> dict[str, Any]:
        """The base keys and the paragraph's position: `_build_position_metadata` written out, as
        paragraphs are most of a document."""
        regions = paragraph.get("boundingRegions")
        if not regions:
            return {**base, **self._build_position_metadata(paragraph, f"Paragraph {index}")}
        first = regions[0]
        page_number = first["pageNumber"]
        coordinates = _inch_polygon_to_coordinates(first["polygon"], self.INCH_TO_POINT)
        return {**base, "bounding_regions": regions, "page_number": page_number, "coordinates": coordinates}

    def _polygon_to_rect(self, polygon: list[float]) -> pymupdf.Rect:
        return pymupdf.Rect(*self._polygon_box(polygon))

    def _polygon_box(self, polygon: list[float]) -> tuple[float, float, float, float]:
        """(left, top, right, bottom) in points of the first four corners, given in inches."""
        p, scale = polygon, self.INCH_TO_POINT
        return (
            min(p[0] * scale, p[6] * scale),
            min(p[1] * scale, p[3] * scale),
            max(p[2] * scale, p[4] * scale),
            max(p[5] * scale, p[7] * scale),
        )

    def _extract_tables(
        self, raw_output: dict[str, Any], element_metadata: ElementMetadata, scored_word_spans: list[ScoredWordSpan]
    ) -> list[Element]:
        base = element_metadata.model_dump()
        words = _WordColumns(scored_word_spans)
        elements: list[Element] = []
        for index, table in enumerate(raw_output.get("tables", [])):
            row_count, column_count = table["rowCount"], table["columnCount"]
            raw_table = empty_grid(row_count, column_count, "")
            cell_confidence = empty_grid(row_count, column_count, None)
            word_confidences: list[float] = []
            name = f"Table {index}"
            for cell_number, cell in enumerate(table["cells"]):
                position = (cell["rowIndex"], cell.get("rowSpan", 1), cell["columnIndex"], cell.get("columnSpan", 1))
                confidences, mean = _span_confidence(cell.get("spans", []), words)
                word_confidences.extend(confidences)
                place_cell(
                    (raw_table, cell_confidence), (cell["content"], mean), position, name, cell_number
                )
            metadata = ElementMetadata(
                **base,
                **self._build_position_metadata(table, f"Table {index}"),
                raw_table=raw_table,
                caption=_caption(table),
                word_confidences=word_confidences,
                cell_confidence=cell_confidence,
                avg_word_confidence=_mean(word_confidences),
            )
            elements.append(Element(text=markdown_table(raw_table), structure=TABLE, metadata=metadata))
        return elements

    def _extract_figures(
        self, source: str, raw_output: dict[str, Any], element_metadata: ElementMetadata
    ) -> list[Element]:
        figures = raw_output.get("figures")
        if not figures:
            return []
        base = element_metadata.model_dump()
        placed = []
        for index, figure in enumerate(figures):
            position = self._build_position_metadata(figure, f"Figure {index}")
            if position:
                placed.append((figure, position))
        regions = [
            (position["page_number"] - 1, self._polygon_box(position["bounding_regions"][0]["polygon"]))
            for _, position in placed
        ]
        # Rendered in the PyMuPDF loaders' warm reader, within their bounds of memory and time.
        source = os.fspath(source)
        limits = reading_limits(source, self)
        images = read_in_worker(_rendered_regions, (regions,), source, type(self).__name__, limits)
        elements: list[Element] = []
        for (figure, position), image in zip(placed, images):
            media = Media(media_type=MediaType.IMAGE, media_content=image, media_content_type=MediaContentType.BASE64)
            metadata = ElementMetadata(
                **base,
                **position,
                media=[media.model_dump()],
                last_paragraph_index=_last_paragraph_index(figure.get("elements", [])),
                caption=_caption(figure),
            )
            elements.append(Element(text=f"[{media.media_id}]", structure=IMAGE, metadata=metadata))
        return elements

    def _is_figure_before_textual_element(self, figure: Element, textual_element: Element) -> bool:
        figure_metadata = figure.metadata.__pydantic_extra__ or {}
        text_metadata = textual_element.metadata.__pydantic_extra__ or {}
        figure_page, text_page = figure_metadata.get("page_number"), text_metadata.get("page_number")
        if figure_page is not None and text_page is not None and figure_page != text_page:
            return figure_page < text_page
        figure_last_paragraph_idx = figure_metadata.get("last_paragraph_index", -1)
        textual_element_paragraph_idx = text_metadata.get("paragraph_index", -1)
        if figure_last_paragraph_idx != -1 and textual_element_paragraph_idx != -1:
            return figure_last_paragraph_idx < textual_element_paragraph_idx
        figure_coordinates = figure_metadata.get("coordinates")
        textual_element_coordinates = text_metadata.get("coordinates")
        if not figure_coordinates or not textual_element_coordinates:
            return False
        return figure_coordinates[2] < textual_element_coordinates[3]

    def _merge_figures_with_textual_elements(self, textual_elements: list[Element], figures: list[Element]) -> list[Element]:
        merged: list[Element] = []
        position = 0
        for figure in figures:
            while position < len(textual_elements) and not self._is_figure_before_textual_element(
                figure, textual_elements[position]
            ):
                merged.append(textual_elements[position])
                position += 1
            merged.append(figure)
        merged.extend(textual_elements[position:])
        return merged


def _rendered_regions(data: bytes, regions: list[tuple[int, tuple[float, float, float, float]]]) -> list[str]:
    """The PNG, as base64, of each (page index, box in points) region of the PDF whose bytes are `data`, at
    the page's own scale (the reader process renders them); each pixmap is freed at once."""
    images = []
    with pymupdf.open(stream=data, filetype="pdf") as document:
        for page_index, box in regions:
            pixmap = document[page_index].get_pixmap(clip=pymupdf.Rect(*box))
            try:
                images.append(base64.b64encode(pixmap.tobytes()).decode("ascii"))
            finally:
                del pixmap
    return images


def _inch_polygon_to_coordinates(p: list[float], scale: float) -> list[int]:
    """[left, right, bottom, top] in points of the first four corners, given in inches, as
    `_polygon_box` finds them: each min() and max() of a corner pair compared in place."""
    a, b = p[0] * scale, p[6] * scale
    left = b if b < a else a
    a, b = p[1] * scale, p[3] * scale
    top = b if b < a else a
    a, b = p[2] * scale, p[4] * scale
    right = b if b > a else a
    a, b = p[5] * scale, p[7] * scale
    bottom = b if b > a else a
    return [round(left), round(right), round(bottom), round(top)]


_SPAN, _OFFSET, _LENGTH, _CONFIDENCE = itemgetter("span"), itemgetter("offset"), itemgetter("length"), itemgetter("confidence")


def _complete_scored_word_spans(pages: list[dict[str, Any]]) -> list[ScoredWordSpan]:
    """The scored spans of words that have all their keys, read column by column; any other word
    raises, and the caller reads the words one by one with their defaults."""
    scored: list[ScoredWordSpan] = []
    for page in pages:
        words = page.get("words", ())
        spans = list(map(_SPAN, words))
        starts = list(map(_OFFSET, spans))
        ends = map(add, starts, map(_LENGTH, spans))
        scored += zip(starts, ends, map(float, map(_CONFIDENCE, words)))
    return scored


class _WordColumns:
    """The scored word spans as three columns, so that a span's words are found by bisection on
    their starts and most of them taken as one slice."""

    def __init__(self, scored_word_spans: list[ScoredWordSpan]) -> None:
        self.starts: list[int] = list(map(itemgetter(0), scored_word_spans))
        self.ends: list[int] = list(map(itemgetter(1), scored_word_spans))
        self.confidences: list[float] = list(map(itemgetter(2), scored_word_spans))


def _span_confidence(element_spans: list[dict[str, Any]], words: _WordColumns) -> tuple[list[float], float | None]:
    """The confidences of the words that overlap the spans (word start < span end and word end >
    span start), in span order and word order.

    Of the words that start before the span only the last can reach into it; of those that start
    inside it only a zero-length word at its very start can miss it.
    """
    starts, ends, confidences = words.starts, words.ends, words.confidences
    matched: list[float] = []
    for span in element_spans:
        span_start = span.get("offset", 0)
        span_end = span_start + span.get("length", 0)
        inside = bisect_left(starts, span_start)
        past_last = bisect_left(starts, span_end, inside)
        if inside and starts[inside - 1] < span_end and ends[inside - 1] > span_start:
            matched.append(confidences[inside - 1])
        at_start = inside
        while at_start < past_last and starts[at_start] == span_start:  # only these can be empty at the start
            if ends[at_start] > span_start:
                matched.append(confidences[at_start])
            at_start += 1
        matched += confidences[at_start:past_last]
    return matched, _mean(matched)


def _mean(values: list[float]) -> float | None:
    return sum(values) / len(values) if values else None


def _caption(item: dict[str, Any]) -> Any:
    caption = item.get("caption")
    return caption.get("content") if caption else None


def _last_paragraph_index(references: list[str]) -> int:
    paragraphs = [reference for reference in references if reference.startswith(_PARAGRAPH_REFERENCE)]
    return int(paragraphs[-1].rsplit("/", 1)[-1]) if paragraphs else -1
