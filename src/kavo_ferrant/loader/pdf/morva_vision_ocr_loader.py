"""Loads a PDF through the MORVA vision OCR general-document operation: texts, with tables merged in
by coordinates."""

from __future__ import annotations

import os
from typing import Any

from kavo_ferrant.loader.loader_utils import create_base_element_metadata, markdown_table, validate_file_extension
from kavo_ferrant.loader.pdf.cloud_loader_utils import (
    empty_grid,
    keep_uncovered_tables,
    pixel_polygon_to_coordinates,
    place_cell,
)
from kavo_ferrant.loader.pdf.morva_vision_ocr_structured_loader import MORVAVisionOCRStructuredLoader
from kavo_ferrant.loader.pdf.pdf_loader_utils import merge_loaded_elements_by_coordinates
from kavo_ferrant.model.element import TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc


class MORVAVisionOCRLoader(MORVAVisionOCRStructuredLoader):
    """One element per recognised text item and per table; a table replaces the texts inside it."""

    @validate_file_extension("PDF")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the PDF at `source`; a non-empty `raw_output` answer replaces the service call."""
        raw_output = self._raw_output(source, kwargs)
        read = raw_output["read"]
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, PDF)
        # The records are freed before the collector runs again, so that it meets only the output.
        with paused_cyclic_gc():
            output = Element.to_list_dict(self._merged_elements(read, element_metadata, kwargs))
        return output

    def _merged_elements(self, read: dict[str, Any], element_metadata: ElementMetadata, kwargs: dict[str, Any]) -> list[Element]:
        texts = self._extract_text(read, element_metadata)
        self.logger.info(f"Extracted {len(texts)} text elements from the document.")
        tables = self._extract_tables(read, element_metadata)
        self.logger.info(f"Extracted {len(tables)} table elements from the document.")
        merged_tables = list(tables)
        merged = merge_loaded_elements_by_coordinates(merged_tables, texts, **kwargs)
        merged = keep_uncovered_tables(merged, merged_tables, texts)
        self.logger.info(f"Combined elements from paragraphs and tables: {len(merged)} elements.")
        return merged

    def _extract_text(self, raw_output: dict[str, Any], element_metadata: ElementMetadata) -> list[Element]:
        base = element_metadata.model_dump()
        elements: list[Element] = []
        append, of_dict = elements.append, Element.from_dict
        for text_index, item in enumerate(raw_output.get("all_texts", [])):
            value = item["value"]
            metadata = {
                **base,
                "page_number": item["page_index"] + 1,
                "coordinates": pixel_polygon_to_coordinates(item["polygon"]),
                "text_index": text_index,
            }
            append(of_dict({"text": value, "structure": UNCATEGORIZED_TEXT, "metadata": metadata}))
        return elements

    def _extract_tables(self, raw_output: dict[str, Any], element_metadata: ElementMetadata) -> list[Element]:
        base = element_metadata.model_dump()
        elements: list[Element] = []
        for table_number, table in enumerate(raw_output.get("tables", [])):
            raw_table = empty_grid(table["row_count"], table["column_count"], "")
            name = f"Table {table_number}"
            for cell_number, cell in enumerate(table["cells"]):
                position = (cell["row_index"], cell["row_span"], cell["column_index"], cell["column_span"])
                place_cell((raw_table,), (cell["value"],), position, name, cell_number)
            metadata = {
                **base,
                "page_number": table["page_index"] + 1,
                "coordinates": pixel_polygon_to_coordinates(table["polygon"]),
                "raw_table": raw_table,
            }
            elements.append(Element.from_dict({"text": markdown_table(raw_table), "structure": TABLE, "metadata": metadata}))
        return elements

    _polygon_to_coordinates = staticmethod(pixel_polygon_to_coordinates)
