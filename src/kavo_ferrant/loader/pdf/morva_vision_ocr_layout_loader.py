"""Loads a PDF through the MORVA vision OCR layout operation: one element per text, figure or table region."""

from __future__ import annotations

import os
import re
from operator import itemgetter
from typing import Any

from kavo_core.schema.multimodal import Media, MediaContentType, MediaType

from kavo_ferrant.loader.loader_utils import create_base_element_metadata, markdown_table, validate_file_extension
from kavo_ferrant.loader.pdf.cloud_loader_utils import (
    empty_grid,
    pixel_polygon_to_coordinates,
    place_cell,
)
from kavo_ferrant.loader.pdf.morva_vision_ocr_structured_loader import MORVAVisionOCRStructuredLoader
from kavo_ferrant.model.element import IMAGE, TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc

_TABLE_CLASS = "table"
_FIGURE_CLASSES = frozenset({"header_image", "figure", "chart", "footer_image", "image", "seal"})
_confidence = itemgetter("confidence")
# A list item's number that the layout read as a region of its own, apart from the item beside it.
_LIST_MARKER_RE = re.compile(r"\s*(?:\d{1,3}|[A-Za-z])[.)]\s*")


class MORVAVisionOCRLayoutLoader(MORVAVisionOCRStructuredLoader):
    """Turns the layout answer's regions into text, image and table elements in the service's order."""

    @validate_file_extension("PDF")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the PDF at `source`; a non-empty `raw_output` answer replaces the service call."""
        raw_output = self._raw_output(source, kwargs)
        read = raw_output.get("read") or {}
        if "elements" not in read:
            raise ValueError(f"Response for '{source}' has no 'read.elements'; got keys {sorted(read)}.")
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, PDF)
        # The records are freed before the collector runs again, so that it meets only the output.
        with paused_cyclic_gc():
            output = Element.to_list_dict(self._logged_elements(read["elements"], element_metadata))
        return output

    def _logged_elements(self, layout_elements: list[dict[str, Any]], element_metadata: ElementMetadata) -> list[Element]:
        elements = self._extract_elements(layout_elements, element_metadata)
        self.logger.info(f"Extracted {len(elements)} elements from the document.")
        return elements

    def _extract_elements(self, layout_elements: list[dict[str, Any]], element_metadata: ElementMetadata) -> list[Element]:
        elements: list[Element] = []
        for layout_element in _markers_joined_to_their_items(layout_elements):
            class_name = layout_element["class_name"]
            if class_name == _TABLE_CLASS:
                elements.extend(self._build_table_elements(layout_element, element_metadata))
                continue
            if class_name in _FIGURE_CLASSES:
                element = self._build_figure_element(layout_element, element_metadata)
            else:
                element = self._build_text_element(layout_element, element_metadata)
            if element is not None:
                elements.append(element)
        return elements

    def _build_text_element(self, layout_element: dict[str, Any], element_metadata: ElementMetadata) -> Element | None:
        value = layout_element["value"]
        if not value:
            self._log_skipped(layout_element)
            return None
        word_confidences = list(map(_confidence, layout_element.get("words", [])))
        # The keys of `_build_metadata`, written out: text regions are nearly all of a document.
        metadata = {
            "source": element_metadata.source,
            "source_type": element_metadata.source_type,
            "loaded_datetime": element_metadata.loaded_datetime,
            "page_number": layout_element["page_index"] + 1,
            "coordinates": pixel_polygon_to_coordinates(layout_element["polygon"]),
            "class_name": layout_element["class_name"],
            "confidence": layout_element["confidence"],
            "confidence_text": layout_element.get("confidence_text"),
            "word_confidences": word_confidences,
        }
        return Element.from_dict({"text": value, "structure": UNCATEGORIZED_TEXT, "metadata": metadata})

    def _build_figure_element(self, layout_element: dict[str, Any], element_metadata: ElementMetadata) -> Element | None:
        value = layout_element["value"]
        if not value:
            self._log_skipped(layout_element)
            return None
        media = Media(media_type=MediaType.IMAGE, media_content=value, media_content_type=MediaContentType.BASE64)
        metadata = self._build_metadata(layout_element, element_metadata, {"media": [media.model_dump()]})
        return Element(text=f"[{media.media_id}]", structure=IMAGE, metadata=ElementMetadata(**metadata))

    def _build_table_elements(self, layout_element: dict[str, Any], element_metadata: ElementMetadata) -> list[Element]:
        page_number = layout_element["page_index"] + 1
        elements: list[Element] = []
        for table_number, table in enumerate(layout_element.get("tables", [])):
            matrices = self._build_table_matrices(table, page_number, f"Table {table_number} of the region on page {page_number}")
            if matrices is None:
                continue
            raw_table, cell_confidence = matrices
            metadata = self._build_metadata(
                layout_element, element_metadata, {"raw_table": raw_table, "cell_confidence": cell_confidence}
            )
            elements.append(Element(text=markdown_table(raw_table), structure=TABLE, metadata=ElementMetadata(**metadata)))
        return elements

    def _build_table_matrices(
        self, table: dict[str, Any], page_number: int, table_name: str | None = None
    ) -> tuple[list[list[str]], list[list[Any]]] | None:
        grid = (table.get("read") or {}).get("table")
        if table.get("status") != "SUCCESS" or not grid:
            self.logger.warning(f"Skipping unparsed table on page {page_number} with reason: {table.get('reason')}")
            return None
        row_count, column_count = grid["row_count"], grid["column_count"]
        raw_table = empty_grid(row_count, column_count, "")
        cell_confidence = empty_grid(row_count, column_count, None)
        name = table_name or f"A table on page {page_number}"
        for cell_number, cell in enumerate(grid["cells"]):
            position = (cell["row_index"], cell["row_span"], cell["column_index"], cell["column_span"])
            score = cell["confidence_text"]
            place_cell(
                (raw_table, cell_confidence),
                (cell["value"], score),
                position,
                name,
                cell_number,
            )
        return raw_table, cell_confidence

    def _build_metadata(
        self, layout_element: dict[str, Any], element_metadata: ElementMetadata, extra: dict[str, Any]
    ) -> dict[str, Any]:
        metadata = {
            "source": element_metadata.source,
            "source_type": element_metadata.source_type,
            "loaded_datetime": element_metadata.loaded_datetime,
            "page_number": layout_element["page_index"] + 1,
            "coordinates": self._polygon_to_coordinates(layout_element["polygon"]),
            "class_name": layout_element["class_name"],
            "confidence": layout_element["confidence"],
            "confidence_text": layout_element.get("confidence_text"),
        }
        metadata.update(extra)
        return metadata

    _polygon_to_coordinates = staticmethod(pixel_polygon_to_coordinates)

    def _log_skipped(self, layout_element: dict[str, Any]) -> None:
        self.logger.debug(
            f"Skipping empty '{layout_element['class_name']}' element on page {layout_element['page_index'] + 1}."
        )


def _markers_joined_to_their_items(layout_elements: list[dict[str, Any]]) -> list[dict[str, Any]]:
    """The regions, each lone list-item number ("1.") joined to the text region that follows it on its line."""
    joined: list[dict[str, Any]] = []
    index = 0
    while index < len(layout_elements):
        region = layout_elements[index]
        following = layout_elements[index + 1] if index + 1 < len(layout_elements) else None
        if following is not None and _is_marker_beside(region, following):
            joined.append(_joined_marker(region, following))
            index += 2
        else:
            joined.append(region)
            index += 1
    return joined


def _is_marker_beside(marker: dict[str, Any], item: dict[str, Any]) -> bool:
    if not (_is_text(marker) and _is_text(item) and item.get("value")):
        return False
    if marker.get("page_index") != item.get("page_index") or not _LIST_MARKER_RE.fullmatch(marker.get("value") or ""):
        return False
    left, right, top, bottom = _box(marker["polygon"])
    item_left, _, item_top, item_bottom = _box(item["polygon"])
    # The item's first line stands beside the number: right of its middle, overlapping its height.
    return item_left >= (left + right) / 2 and item_top < bottom and top < item_bottom


def _is_text(region: dict[str, Any]) -> bool:
    return region.get("class_name") not in _FIGURE_CLASSES and region.get("class_name") != _TABLE_CLASS


def _box(polygon: list[list[float]]) -> tuple[float, float, float, float]:
    xs = [point[0] for point in polygon]
    ys = [point[1] for point in polygon]
    return min(xs), max(xs), min(ys), max(ys)


def _joined_marker(marker: dict[str, Any], item: dict[str, Any]) -> dict[str, Any]:
    left, _, top, _ = _box(marker["polygon"])
    _, right, _, bottom = _box(item["polygon"])
    return {
        **item,
        "value": marker["value"].strip() + " " + item["value"],
        "polygon": [[left, top], [right, top], [right, bottom], [left, bottom]],
        "confidence": min(marker["confidence"], item["confidence"]),
        "words": [*marker.get("words", []), *item.get("words", [])],
    }
