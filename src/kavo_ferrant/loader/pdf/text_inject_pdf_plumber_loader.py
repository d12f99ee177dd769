"""Tables found by pdfplumber whose cells are filled with the words of the pdfminer word loader."""

from __future__ import annotations

import numbers
import os
from typing import Any

import pdfplumber
from pdfplumber.table import Table

from kavo_ferrant._native import tables as engine
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.loader_utils import (
    create_base_element_metadata,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.loader.pdf.pdf_loader_utils import COORDINATES_LENGTH, bbox_to_coordinates
from kavo_ferrant.loader.pdf.pdf_miner_guard import (
    PDFMinerGuardedLoader,
    check_pages_reached,
    loader_settings,
    page_read,
)
from kavo_ferrant.loader.pdf.pdf_miner_word_loader import PDFMinerWordLoader
from kavo_ferrant.loader.pdf.pdf_miner_utils import pdfminer_reading
from kavo_ferrant.loader.pdf.pdf_plumber_loader import drop_picture_colour_spaces
from kavo_ferrant.loader.pdf.table_element_utils import create_table_element, merge_table_elements
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata

Grid = list[list[str | None]]


def _metadata_value(element: Element, key: str, default: Any) -> Any:
    # The word keys are extra metadata keys; reading them from the extras mapping keeps the
    # per-word cost small on long documents.
    return element.metadata.model_extra.get(key, default)


def _font_sizes(elements: list[Element]) -> list[Any]:
    return [_metadata_value(element, "font_size", 0) for element in elements]


def _words_by_page(elements: list[Element]) -> dict[Any, list[Element]]:
    pages: dict[Any, list[Element]] = {}
    for element in elements:
        pages.setdefault(_metadata_value(element, "page_number", None), []).append(element)
    return pages


def _word_place(element: Element) -> tuple[Any, list[int] | None]:
    coordinates = _metadata_value(element, "coordinates", [])
    box = coordinates if len(coordinates) == COORDINATES_LENGTH else None
    return _metadata_value(element, "page_number", None), box


def _in_word_frame(box: Any, table: Table) -> list[float]:
    """`box` of pdfplumber's (x0, top, x1, bottom), measured from its page's media box as the word loader
    measures: pdfplumber measures from the page space's origin, which a media box need not start at."""
    left, top = table.page.mediabox[:2] if table.page is not None else (0, 0)
    x0, y0, x1, y1 = box
    return [x0 - left, y0 - top, x1 - left, y1 - top]


def _empty_grid(table: Table) -> Grid:
    """The table's grid as pdfplumber's `extract` lays it out, each cell empty: None where a row has no cell."""
    return [[None if cell is None else "" for cell in row.cells] for row in table.rows]


class TextInjectPDFPlumberLoader(PDFMinerGuardedLoader):
    """One table element per table that pdfplumber finds, its cells holding the words inside them.

    Words larger than `font_size_threshold` (by default twice the document's most frequent word
    size) are never written into a cell. The file is read in a worker process within the limits of
    `PDFMinerGuardedLoader`.
    """

    # The reading may take what its two parts may take together: the word loader's one pass and the
    # pdfplumber loader's two.
    _PDFMINER_PASSES = 3

    @validate_file_extension("PDF")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        """Load the tables of the PDF at `source`; every keyword goes on to the merge as well."""
        tables = self._read_in_worker(source, kwargs.get("original_source"), kwargs.get("font_size_threshold"))
        return merge_table_elements(Element.from_list_dict(tables), loaded_elements, **kwargs)

    def _read(self, source: str, original_source: str | None, font_size_threshold: Any) -> list[dict[str, Any]]:
        element_metadata = create_base_element_metadata(original_source or source, PDF)
        # The words are read in this same worker.
        words = PDFMinerWordLoader(**loader_settings(self))._read(source, None)
        elements_per_sentence = Element.from_list_dict(words)
        if font_size_threshold is None:
            font_size_threshold = 2 * self._get_paragraph_font_size(elements_per_sentence)
        filtered_elements_per_sentence = self._filter_outlier_elements(elements_per_sentence, font_size_threshold)
        # A table only ever takes words of its own page, so each page is offered its words alone.
        words_by_page = _words_by_page(filtered_elements_per_sentence)

        table_elements: list[Element] = []
        with pdfminer_reading(self, source), opened_file(source) as file, pdfplumber.open(file) as pdf:
            check_pages_reached(source, len(pdf.pages), type(self).__name__)
            for index, page in enumerate(pdf.pages):
                page_number = index + 1
                page_width, page_height = round(page.width), round(page.height)
                page_words = words_by_page.get(page_number, [])
                drop_picture_colour_spaces(page)
                # The tables are found once; pdfplumber's own cell text is never read, since the words
                # take the place of every cell's text.
                for table_metadata in page.find_tables():
                    grid, page_words = self._inject_text_to_table(
                        _empty_grid(table_metadata), table_metadata, page_words, page_number
                    )
                    table_elements.append(
                        self._create_table_element(
                            grid, table_metadata, page_number, page_width, page_height, element_metadata
                        )
                    )
                page.close()
                page_read()
        return Element.to_list_dict(table_elements)

    @staticmethod
    def _get_paragraph_font_size(elements: list[Element]) -> int:
        sizes = _font_sizes(elements)
        index = engine.first_index_of_mode(sizes)
        return 0 if index is None else sizes[index]

    @staticmethod
    def _filter_outlier_elements(elements: list[Element], font_size_threshold: int) -> list[Element]:
        if not isinstance(font_size_threshold, numbers.Real):
            raise TypeError(
                f"font_size_threshold must be a number of points, got {font_size_threshold!r}; "
                "pass a number, or leave it out to use twice the paragraph font size."
            )
        kept = engine.indices_at_most(_font_sizes(elements), font_size_threshold)
        return [elements[i] for i in kept]

    @staticmethod
    def _get_coordinates_from_bbox(bbox: list[float]) -> list[int]:
        return bbox_to_coordinates(list(bbox))

    @staticmethod
    def _is_element_inside_box(element_coordinates: list[int], box_coordinates: list[int]) -> bool:
        if len(element_coordinates) != COORDINATES_LENGTH or len(box_coordinates) != COORDINATES_LENGTH:
            return False
        return engine.is_inside(element_coordinates, box_coordinates)

    def _inject_text_to_table(
        self, extracted_table: Grid, table_metadata: Table, elements: list[Element], page_number: int
    ) -> tuple[Grid, list[Element]]:
        cells = table_metadata.cells
        cell_words, remaining = engine.assign_words_to_cells(
            [_word_place(element) for element in elements],
            page_number,
            self._get_coordinates_from_bbox(_in_word_frame(table_metadata.bbox, table_metadata)),
            [self._get_coordinates_from_bbox(_in_word_frame(cell, table_metadata)) for cell in cells],
        )
        content_by_box: dict[tuple[float, ...], str] = {}
        for cell, indices in zip(cells, cell_words):
            content_by_box.setdefault(tuple(cell), " ".join(elements[i].text for i in indices))
        # The grid's rows and columns are those of the table's rows, so each position takes the
        # text of the cell with its box, whatever order the cell list has.
        for grid_row, row in zip(extracted_table, table_metadata.rows):
            for column, cell in enumerate(row.cells):
                if cell is not None:
                    grid_row[column] = content_by_box[tuple(cell)]
        return extracted_table, [elements[i] for i in remaining]

    def _create_table_element(
        self,
        table: Grid,
        table_metadata: Table,
        page_number: int,
        page_width: int,
        page_height: int,
        element_metadata: ElementMetadata,
    ) -> Element:
        filtered_table = trim_table_empty_cells([["" if cell is None else cell for cell in row] for row in table])
        return create_table_element(
            filtered_table,
            element_metadata,
            coordinates=self._get_coordinates_from_bbox(_in_word_frame(table_metadata.bbox, table_metadata)),
            layout_width=page_width,
            layout_height=page_height,
            page_number=page_number,
            raw_table=filtered_table,
        )
