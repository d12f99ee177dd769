"""Replaces an earlier DOCX loader's tables with python-docx's reading of the same tables."""

from __future__ import annotations

import os
from collections import Counter
from typing import Any

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.docx.python_docx_loader import PythonDOCXLoader
from kavo_ferrant.model.element import TABLE, Element


class PythonDOCXTableLoader(BaseLoader):
    """Swaps every earlier table element for the python-docx table that holds the same cell texts."""

    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Return `loaded_elements` with matched tables replaced, or python-docx's tables of two or
        more columns when there are no earlier elements."""
        original_source = kwargs.get("original_source") or source
        reader = PythonDOCXLoader()
        reader.max_file_bytes = self.max_file_bytes
        merged_tables = self._filter_table_elements(
            Element.from_list_dict(reader.load(source, **{**kwargs, "original_source": original_source}))
        )
        if not loaded_elements:
            return Element.to_list_dict(merged_tables)
        elements = Element.from_list_dict(loaded_elements)
        for element in elements:
            if element.structure != TABLE:
                continue
            match = self._find_matching_merged_table(element, merged_tables)
            if match is not None:
                element.text = match.text
                element.metadata = match.metadata.model_copy()
                merged_tables = [candidate for candidate in merged_tables if candidate is not match]
        return Element.to_list_dict(elements)

    def _filter_table_elements(self, elements: list[Element]) -> list[Element]:
        return [
            element
            for element in elements
            if element.structure == TABLE
            and (raw_table := getattr(element.metadata, "raw_table", []))
            and len(raw_table[0]) > 1
        ]

    def _get_table_content_count(self, raw_table: list[list[str]]) -> dict[str, int]:
        return dict(Counter(text for row in raw_table for cell in row if (text := cell.strip())))

    def _is_table_match(self, table: dict[str, int], merged_table: dict[str, int]) -> bool:
        return len(table) == len(merged_table) and all(
            count <= merged_table.get(text, 0) for text, count in table.items()
        )

    def _find_matching_merged_table(self, table: Element, merged_table: list[Element]) -> Element | None:
        table_count = self._get_table_content_count(getattr(table.metadata, "raw_table", []))
        for candidate in merged_table:
            if self._is_table_match(table_count, self._get_table_content_count(candidate.metadata.raw_table)):
                return candidate
        return None
