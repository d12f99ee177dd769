"""DOCX loading through python-docx, section by section: header, body paragraphs and tables, footer."""

from __future__ import annotations

from typing import Any

from docx import Document
from docx.section import Section
from docx.table import Table, _Cell, _Row
from docx.text.paragraph import Paragraph

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import (
    check_zip_package,
    create_base_element_metadata,
    markdown_table,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.model.element import FOOTER, HEADER, TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import DOCX, ElementMetadata


class PythonDOCXLoader(BaseLoader):
    """Loads a DOCX file into header, body and footer paragraphs with their style names and
    Markdown table elements."""

    @validate_file_extension("DOCX")
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the DOCX file at `source`; `original_source` replaces it in the metadata."""
        check_zip_package(source)
        document = Document(source)
        element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, DOCX)
        style_names = _StyleNames()
        elements: list[Element] = []
        for section in document.sections:
            elements.extend(self._extract_element_per_section(section, element_metadata, style_names))
        return Element.to_list_dict(elements)

    def _extract_element_per_section(
        self, section: Section, element_metadata: ElementMetadata, style_names: _StyleNames | None = None
    ) -> list[Element]:
        style_names = style_names or _StyleNames()
        elements = self._extract_furniture(section.header.paragraphs, element_metadata, HEADER, style_names)
        for item in section.iter_inner_content():
            if isinstance(item, Paragraph):
                element = self._extract_text_element(item, element_metadata, style_names=style_names)
            elif isinstance(item, Table):
                element = self._extract_table_element(item, element_metadata)
            else:
                continue
            if element is not None and element.text:
                elements.append(element)
        elements.extend(self._extract_furniture(section.footer.paragraphs, element_metadata, FOOTER, style_names))
        return elements

    def _extract_furniture(
        self, paragraphs: list[Paragraph], element_metadata: ElementMetadata, structure: str, style_names: _StyleNames
    ) -> list[Element]:
        """Header or footer elements, blank ones included."""
        extracted = (
            self._extract_text_element(paragraph, element_metadata, structure, style_names) for paragraph in paragraphs
        )
        return [element for element in extracted if element is not None]

    def _extract_text_element(
        self,
        element: Paragraph,
        element_metadata: ElementMetadata,
        structure: str | None = None,
        style_names: _StyleNames | None = None,
    ) -> Element | None:
        text = element.text
        if text is None:
            return None
        return Element(
            text=text.rstrip(),
            structure=structure or UNCATEGORIZED_TEXT,
            metadata=ElementMetadata(**element_metadata.model_dump(), style_name=(style_names or _StyleNames()).of(element)),
        )

    def _extract_table_element(self, element: Table, element_metadata: ElementMetadata) -> Element:
        grid = trim_table_empty_cells([[cell.text.strip() for cell in _row_cells(row)] for row in element.rows])
        if not grid:
            return Element(text="", structure=UNCATEGORIZED_TEXT, metadata=element_metadata)
        return Element(
            text=markdown_table(grid),
            structure=TABLE,
            metadata=ElementMetadata(**element_metadata.model_dump(), raw_table=grid),
        )


class _StyleNames:
    """Paragraph style names by style id, each looked up once: python-docx searches the styles part
    on every lookup."""

    def __init__(self) -> None:
        self._names: dict[str | None, str | None] = {}

    def of(self, paragraph: Paragraph) -> str | None:
        style_id = paragraph._p.style
        if style_id not in self._names:
            style = getattr(paragraph, "style", None)
            self._names[style_id] = getattr(style, "name", None) if style is not None else None
        return self._names[style_id]


def _row_cells(row: _Row) -> list[_Cell]:
    """The row's cells; a row whose grid python-docx cannot resolve gives one per cell element.

    python-docx 1.x reports a vertical merge that continues nothing as a value error.
    """
    try:
        return list(row.cells)
    except (IndexError, ValueError):
        return [_Cell(cell_element, row) for cell_element in row._tr.tc_lst]
