"""Tables found by tabula, page by page, in one pass over the document."""

from __future__ import annotations

import os
from typing import Any

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_utils import (
    create_base_element_metadata,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.loader.pdf.table_element_utils import create_table_element, merge_table_elements
from kavo_ferrant.loader.pdf.tabula_bridge import read_tables_by_page
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata
from kavo_ferrant.utils.setting_checks import check_limit


class TabulaLoader(BaseLoader):
    """One table element per table that tabula finds, merged into `loaded_elements` when there are any.

    tabula runs on a Java runtime in a child process, one for all the host's readings, so that the runtime
    can neither end the host nor print into its output; without a runtime, tabula's `JavaNotFoundError`
    reaches the caller. `max_reading_seconds` bounds the wall-clock time of one reading (by default 60 s
    and 2 s a page). A file that tabula cannot read is the loader's own error (see `read_tables_by_page`).
    """

    file_error = UnreadablePDFError

    def __init__(self, max_reading_seconds: float | None = None) -> None:
        if max_reading_seconds is not None:
            check_limit("max_reading_seconds", max_reading_seconds)
        self.max_reading_seconds = max_reading_seconds

    @validate_file_extension("PDF")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Load the tables that tabula finds in the PDF at `source`, each with its page number."""
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, PDF)
        elements: list[Element] = []
        for page_number, json_tables in read_tables_by_page(source, type(self).__name__, self):
            elements.extend(self._extract_table_elements(json_tables, element_metadata, page_number))
        return merge_table_elements(elements, loaded_elements, **kwargs)

    @staticmethod
    def _dict_to_table(table: dict[str, Any]) -> list[list[str]]:
        return [[cell["text"] for cell in row] for row in table["data"]]

    def _extract_table_elements(
        self, json_tables: list[dict[str, Any]], element_metadata: ElementMetadata, page_number: int
    ) -> list[Element]:
        elements = []
        for json_table in json_tables:
            coordinates = [round(json_table[edge]) for edge in ("left", "right", "bottom", "top")]
            # Cells that tabula's stream method leaves empty stay in place as "", so later cells
            # keep their columns; trailing ones are trimmed.
            rows = trim_table_empty_cells(self._dict_to_table(json_table))
            if rows:
                elements.append(
                    create_table_element(
                        rows, element_metadata, coordinates=coordinates, page_number=page_number, raw_table=rows
                    )
                )
        return elements
