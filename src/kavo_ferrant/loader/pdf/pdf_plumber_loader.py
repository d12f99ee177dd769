"""Tables drawn with ruling lines, found by pdfplumber."""

from __future__ import annotations

import os
from typing import Any

import pdfplumber
from pdfplumber.page import Page
from pdfplumber.table import Table

from kavo_ferrant.loader.loader_sources import reading_path
from kavo_ferrant.loader.loader_utils import (
    create_base_element_metadata,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.loader.pdf.pdf_loader_utils import bbox_to_coordinates
from kavo_ferrant.loader.pdf.pdf_miner_guard import PDFMinerGuardedLoader, check_pages_reached, page_read
from kavo_ferrant.loader.pdf.pdf_miner_utils import pdfminer_reading
from kavo_ferrant.loader.pdf.table_element_utils import create_table_element, merge_table_elements
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata

_TABLE_SETTINGS = {"vertical_strategy": "lines", "horizontal_strategy": "lines"}


class PDFPlumberLoader(PDFMinerGuardedLoader):
    """One table element per ruled table, merged into `loaded_elements` when there are any.

    The file is read in a worker process within the limits of `PDFMinerGuardedLoader`.
    """

    # pdfminer's layout, then the table finder over it.
    _PDFMINER_PASSES = 2

    @validate_file_extension("PDF")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Load the ruled tables of the PDF at `source`; every keyword goes on to the merge."""
        tables = self._read_in_worker(source, kwargs.get("original_source"))
        return merge_table_elements(Element.from_list_dict(tables), loaded_elements, **kwargs)

    def _read(self, source: str, original_source: str | None) -> list[dict[str, Any]]:
        element_metadata = create_base_element_metadata(original_source or source, PDF)
        elements: list[Element] = []
        with pdfminer_reading(self, source), pdfplumber.open(reading_path(source)) as pdf:
            check_pages_reached(source, len(pdf.pages), type(self).__name__)
            for page in pdf.pages:
                elements.extend(self._extract_tables_from_page(page, element_metadata))
                page.close()
                page_read()
        return Element.to_list_dict(elements)

    @staticmethod
    def _reject_2d_rects(obj: dict[str, Any]) -> bool:
        # Filled boxes would give the line strategies false edges; rects thinner than a point
        # are ruling lines drawn as rectangles and stay.
        return not (obj["object_type"] == "rect" and obj["width"] >= 1 and obj["height"] >= 1)

    @staticmethod
    def _filter_table(
        raw_tables: list[list[list[str | None]]], tables: list[Table]
    ) -> tuple[list[list[list[str]]], list[Table]]:
        kept_tables: list[list[list[str]]] = []
        kept_objects: list[Table] = []
        for index, raw_table in enumerate(raw_tables):
            cleaned = trim_table_empty_cells(
                [["" if cell is None else cell.replace("\n", " ") for cell in row] for row in raw_table]
            )
            if cleaned:
                kept_tables.append(cleaned)
                kept_objects.append(tables[index])
        return kept_tables, kept_objects

    @staticmethod
    def _create_table_element(
        raw_table: list[list[str]], table: Table, element_metadata: ElementMetadata, page: Page
    ) -> Element:
        return create_table_element(
            raw_table,
            element_metadata,
            coordinates=bbox_to_coordinates(list(table.bbox)),
            layout_width=round(page.width),
            layout_height=round(page.height),
            page_number=page.page_number,
            raw_table=raw_table,
        )

    def _extract_tables_from_page(self, page: Page, element_metadata: ElementMetadata) -> list[Element]:
        filtered_page = page.filter(self._reject_2d_rects)
        table_settings = dict(_TABLE_SETTINGS)
        tables = filtered_page.find_tables(table_settings)
        raw_tables = filtered_page.extract_tables(table_settings)
        raw_tables, tables = self._filter_table(raw_tables, tables)
        return [
            self._create_table_element(raw_table, table, element_metadata, page)
            for raw_table, table in zip(raw_tables, tables)
        ]
