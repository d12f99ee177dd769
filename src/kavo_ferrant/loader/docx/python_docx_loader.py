"""DOCX loading through python-docx, section by section: header, body paragraphs and tables, footer."""

from __future__ import annotations

import os
from collections.abc import Callable, Iterable, Iterator
from typing import TYPE_CHECKING, Any

import docx
from docx.document import Document as DocumentObject
from docx.exceptions import PythonDocxError
from docx.opc.exceptions import OpcError
from docx.oxml.ns import qn
from docx.oxml.simpletypes import ST_Merge
from docx.oxml.xmlchemy import BaseOxmlElement
from docx.section import Section
from docx.shared import Parented
from docx.text.paragraph import Paragraph
from kavo_core.logging import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadableDocumentError
from kavo_ferrant.loader.loader_utils import (
    create_base_element_metadata,
    markdown_table,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.loader.office_package import PackageView, main_part_as, open_package, package_limits, reader_failures_as, repair_package
from kavo_ferrant.model.element import FOOTER, HEADER, TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import DOCX, ElementMetadata

if TYPE_CHECKING:
    from docx.types import ProvidesStoryPart

_BODY = qn("w:body")
_PARAGRAPH = qn("w:p")
_TABLE = qn("w:tbl")
_ROW = qn("w:tr")
_CELL = qn("w:tc")
_RUN = qn("w:r")
_TEXT = qn("w:t")
_RUBY = qn("w:ruby")
# The run content other than text that python-docx writes as characters (breaks, tabs, hyphens).
_RUN_CHARACTERS = frozenset(qn(tag) for tag in ("w:br", "w:cr", "w:noBreakHyphen", "w:ptab", "w:tab"))
_SECTION_PROPERTIES = qn("w:sectPr")
_PARAGRAPH_SECTION_PROPERTIES = f"{qn('w:pPr')}/{_SECTION_PROPERTIES}"
_CONTENT_CONTROL = qn("w:sdt")
_CONTENT_CONTROL_CONTENT = qn("w:sdtContent")
_TEXT_BOX_CONTENT = qn("w:txbxContent")
_CUSTOM_XML = qn("w:customXml")
_CUSTOM_XML_PROPERTIES = qn("w:customXmlPr")
# Where a paragraph holds no text that shows: its properties, tracked deletions, and the copy of a
# drawing that a writer adds for readers without DrawingML (its text boxes repeat the drawing's).
_HIDDEN_IN_PARAGRAPH = frozenset(
    {qn("w:pPr"), qn("w:del"), qn("w:moveFrom"), "{http://schemas.openxmlformats.org/markup-compatibility/2006}Fallback"}
)

# The main part of a document, and those of a template and of either with macros, which hold the
# same parts under other content types; python-docx opens only the first.
_WORD_DOCUMENT = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"
_WORD_FORMS = dict.fromkeys(
    (
        "application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
        "application/vnd.ms-word.document.macroEnabled.main+xml",
        "application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
    ),
    _WORD_DOCUMENT,
)

# python-docx's failures on a package it cannot make sense of.
_PYTHON_DOCX_ERRORS = (OpcError, PythonDocxError)


class PythonDOCXLoader(BaseLoader):
    """Loads a DOCX file into header, body and footer paragraphs with their style names and
    Markdown table elements."""

    file_error = UnreadableDocumentError

    @validate_file_extension("DOCX")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the DOCX file at `source`; `original_source` replaces it in the metadata.

        `max_package_xml_size` and `max_package_elements` bound the package's XML (see `check_package`).
        """
        with (
            open_package(source, package_limits(kwargs), component=type(self).__name__) as package,
            reader_failures_as(UnreadableDocumentError, source, type(self).__name__, _PYTHON_DOCX_ERRORS),
        ):
            document = _open_document(package, source)
            for body in _bodies(document):
                _unwrap_custom_xml(body)
            element_metadata = create_base_element_metadata(kwargs.get("original_source") or source, DOCX)
            style_names = _StyleNames()
            elements: list[Element] = []
            for section, blocks in _sections_with_their_blocks(document):
                elements.extend(self._extract_element_per_section(section, element_metadata, style_names, blocks, document))
        return Element.to_list_dict(elements)

    def _extract_element_per_section(
        self,
        section: Section | None,
        element_metadata: ElementMetadata,
        style_names: _StyleNames,
        blocks: list[BaseOxmlElement],
        document: DocumentObject,
    ) -> list[Element]:
        """The section's header, its body blocks and its footer; body content that no section
        break closes has no section and so no header or footer."""
        elements = [] if section is None else self._extract_furniture(section.header, element_metadata, HEADER, style_names)
        for block in _iter_blocks(blocks):
            if block.tag == _PARAGRAPH:
                found = [self._extract_text_element(block, document, element_metadata, style_names=style_names)]
            else:
                # A table nested in a cell follows the table that holds it, as a table of its own.
                found = [
                    self._extract_table_element(table, element_metadata)
                    for table in (block, *_nested_tables(block))
                ]
            elements.extend(element for element in found if element.text)
        if section is not None:
            elements.extend(self._extract_furniture(section.footer, element_metadata, FOOTER, style_names))
        return elements

    def _extract_furniture(
        self, furniture: Parented, element_metadata: ElementMetadata, structure: str, style_names: _StyleNames
    ) -> list[Element]:
        """Header or footer paragraph elements, blank ones included, those of its tables' cells in
        reading order among them; a header or footer whose part is missing gives none."""
        try:
            furniture_element = furniture.part.element
        except KeyError as error:
            LoggerManager().get_logger(type(self).__name__).warning(
                f"Skipping a {structure} of {element_metadata.source!r}: its part is missing from the package ({error})."
            )
            return []
        _unwrap_custom_xml(furniture_element)
        return [
            self._extract_text_element(paragraph, furniture, element_metadata, structure, style_names)
            for paragraph in _paragraphs_with_those_of_tables(furniture_element)
        ]

    def _extract_text_element(
        self,
        element: BaseOxmlElement,
        parent: ProvidesStoryPart,
        element_metadata: ElementMetadata,
        structure: str | None = None,
        style_names: _StyleNames | None = None,
    ) -> Element:
        """The paragraph `element`, a paragraph of `parent` (which gives its part and so its style)."""
        return Element(
            text=_paragraph_text(element).rstrip(),
            structure=structure or UNCATEGORIZED_TEXT,
            metadata=ElementMetadata(**element_metadata.model_dump(), style_name=(style_names or _StyleNames()).of(element, parent)),
        )

    def _extract_table_element(self, element: BaseOxmlElement, element_metadata: ElementMetadata) -> Element:
        _unwrap_rows_and_cells(element)
        grid = trim_table_empty_cells([[_cell_text(cell).strip() for cell in row] for row in _row_grids(element.tr_lst)])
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

    def of(self, paragraph: BaseOxmlElement, parent: ProvidesStoryPart) -> str | None:
        style_id = paragraph.style
        if style_id not in self._names:
            style = getattr(Paragraph(paragraph, parent), "style", None)
            self._names[style_id] = getattr(style, "name", None) if style is not None else None
        return self._names[style_id]


# What a grid offset of the row above holds for a merge that continues there: no cell starting
# there, or a cell whose own merge continues nothing.
_UNRESOLVED = None

_Origins = dict[int, BaseOxmlElement | None]


def _row_grids(rows: list[BaseOxmlElement]) -> Iterator[list[BaseOxmlElement]]:
    """The cell elements of each row's grid as python-docx's rows give them, in one pass over the
    rows: a cell spanning columns stands once per column, and a merge that continues down stands
    as the cell that starts it, as many times as that cell spans. A row with a merge that
    continues nothing (or a span python-docx cannot read) gives each of its cell elements once.

    python-docx looks a continuing merge up row by row from its own row, every time, which costs
    the cube of the rows of a column merged down; the origins found for the row above give the
    same cells at once.
    """
    above: _Origins | None = None
    for row in rows:
        grid, above = _read_row(row, above)
        yield list(row.tc_lst) if grid is None else grid


def _read_row(row: BaseOxmlElement, above: _Origins | None) -> tuple[list[BaseOxmlElement] | None, _Origins]:
    """The row's grid (None where python-docx's reading of it fails), and the origin of the cell
    that python-docx finds at each grid offset of the row.

    Its search takes the first cell that starts exactly at an offset and stops at a cell past it,
    so only a cell starting past every cell before it is found; a span that cannot be read stops
    it, and fails a merge continuing past it, but no other cell of the row.
    """
    grid: list[BaseOxmlElement] | None = []
    origins: _Origins = {}
    offset = _read_number(lambda: row.grid_before)
    furthest: int | None = None
    for cell in row.tc_lst:
        origin = cell
        if cell.vMerge == ST_Merge.CONTINUE:
            origin = _UNRESOLVED if offset is None or above is None else above.get(offset, _UNRESOLVED)
        if offset is not None and (furthest is None or offset > furthest):
            furthest = offset
            origins[offset] = origin
        grid = _extended(grid, origin)
        if offset is not None:
            span = _read_number(lambda: cell.grid_span)
            offset = None if span is None else offset + span
    return grid, origins


def _read_number(read: Callable[[], int]) -> int | None:
    """A span or row start as python-docx reads it; None for a value it cannot read."""
    try:
        return read()
    except ValueError:
        return None


def _extended(grid: list[BaseOxmlElement] | None, origin: BaseOxmlElement | None) -> list[BaseOxmlElement] | None:
    """`grid` with `origin` once per column it spans; None once the row cannot be read."""
    if grid is None or origin is _UNRESOLVED:
        return None
    try:
        grid.extend([origin] * origin.grid_span)
    except ValueError:
        return None
    return grid


def _unwrap_rows_and_cells(table: BaseOxmlElement) -> None:
    """Put the rows and cells that content controls hold (repeating sections among them) in the
    places of their controls, in memory only: python-docx reads only rows and cells that are
    direct children, and finds a merged cell's origin among the rows that are."""
    _unwrap_content_controls(table)
    for row in table.iterchildren(_ROW):
        _unwrap_content_controls(row)


def _unwrap_content_controls(parent: BaseOxmlElement) -> None:
    while (control := parent.find(_CONTENT_CONTROL)) is not None:
        content = control.find(_CONTENT_CONTROL_CONTENT)
        for child in [] if content is None else list(content):
            control.addprevious(child)
        parent.remove(control)


def _unwrap_custom_xml(part: BaseOxmlElement) -> None:
    """Put the content of each custom XML element in its place, in memory only: Word 2007 and
    document-assembly tools wrap paragraphs, tables, rows, cells and runs in their own markup,
    which python-docx does not look into."""
    for custom in list(part.iter(_CUSTOM_XML)):
        for child in list(custom):
            if child.tag != _CUSTOM_XML_PROPERTIES:
                custom.addprevious(child)
        custom.getparent().remove(custom)


def _open_document(package: PackageView | str, source: str) -> DocumentObject:
    """python-docx's document of the package, repaired first (see `repair_package`, parts that
    relationships name but the package lacks skipped), a template or macro document read as the
    document it holds."""
    if isinstance(package, str):
        return docx.Document(package)  # not a readable ZIP: python-docx says so in its own terms
    repair_package(package, LoggerManager().get_logger(PythonDOCXLoader.__name__), skip_missing=True)
    content_type = main_part_as(package, _WORD_FORMS)
    if content_type is not None and content_type != _WORD_DOCUMENT:
        raise UnreadableDocumentError(
            f"The file {source!r} is not a Word document: its main part has the content type {content_type!r}.",
            component=PythonDOCXLoader.__name__,
        )
    return docx.Document(package.for_reader())


def _bodies(document: DocumentObject) -> Iterator[BaseOxmlElement]:
    """The document's bodies: a writer may give it more than one, all of which Word shows."""
    return document.element.iterchildren(_BODY)


def _sections_with_their_blocks(document: DocumentObject) -> list[tuple[Section | None, list[BaseOxmlElement]]]:
    """The body's blocks grouped by the section break that ends them, in document order.

    A section ends with the paragraph that holds its break, the last one at the body's own break;
    blocks after the last break, or in a body without any, form a group without a section.
    """
    sections = {properties: Section(properties, document.part) for properties in document.element.sectPr_lst}
    groups: list[tuple[Section | None, list[BaseOxmlElement]]] = []
    blocks: list[BaseOxmlElement] = []
    for child in (child for body in _bodies(document) for child in body.iterchildren()):
        if child.tag == _SECTION_PROPERTIES:
            section_break = child
        elif child.tag in (_PARAGRAPH, _TABLE, _CONTENT_CONTROL):
            blocks.append(child)
            section_break = child.find(_PARAGRAPH_SECTION_PROPERTIES) if child.tag == _PARAGRAPH else None
        else:
            continue
        if section_break in sections:
            groups.append((sections[section_break], blocks))
            blocks = []
    if blocks:
        groups.append((None, blocks))
    return groups


def _iter_blocks(blocks: Iterable[BaseOxmlElement]) -> Iterator[BaseOxmlElement]:
    """The paragraphs and tables among `blocks` in reading order: content controls give their
    content, and each paragraph is followed by the blocks of its text boxes."""
    for block in blocks:
        if block.tag == _PARAGRAPH:
            yield block
            for text_box in _text_boxes(block):
                yield from _iter_blocks(text_box)
        elif block.tag == _TABLE:
            yield block
        elif block.tag == _CONTENT_CONTROL:
            content = block.find(_CONTENT_CONTROL_CONTENT)
            if content is not None:
                yield from _iter_blocks(content)


def _nested_tables(table: BaseOxmlElement) -> Iterator[BaseOxmlElement]:
    """The tables in the cells of `table`, each followed by the tables in its own cells, in reading order."""
    for cell in _cell_elements(table):
        for block in _iter_blocks(cell):
            if block.tag == _TABLE:
                yield block
                yield from _nested_tables(block)


def _paragraphs_with_those_of_tables(blocks: Iterable[BaseOxmlElement]) -> Iterator[BaseOxmlElement]:
    """The paragraphs among `blocks` in reading order, a table giving those of its cells row by row."""
    for block in _iter_blocks(blocks):
        if block.tag == _PARAGRAPH:
            yield block
        else:
            for cell in _cell_elements(block):
                yield from _paragraphs_with_those_of_tables(cell)


def _cell_elements(table: BaseOxmlElement) -> Iterator[BaseOxmlElement]:
    """The table's cell elements row by row, each once however many grid positions it spans."""
    _unwrap_rows_and_cells(table)
    for row in table.iterchildren(_ROW):
        yield from row.iterchildren(_CELL)


def _paragraph_text(paragraph: BaseOxmlElement) -> str:
    """The text of the paragraph's runs, those inside links, fields, content controls and
    tracked insertions included; text boxes give blocks of their own."""
    return "".join(_run_text(run) for run in _shown(paragraph, _RUN))


def _run_text(run: BaseOxmlElement) -> str:
    """The run's text as python-docx writes it, with a ruby's reading followed by its base text,
    as the runs stand in the ruby, and the text on both sides of an entity reference, which
    python-docx's parser leaves unexpanded (its text follows the reference as its tail)."""
    parts: list[str] = []
    for child in run.iterchildren():
        if child.tag == _TEXT:
            parts.append(child.text or "")
            parts.extend(reference.tail or "" for reference in child)
        elif child.tag == _RUBY:
            parts.extend(_run_text(ruby_run) for ruby_run in _shown(child, _RUN))
        elif child.tag in _RUN_CHARACTERS:
            parts.append(str(child))
    return "".join(parts)


def _text_boxes(paragraph: BaseOxmlElement) -> Iterator[BaseOxmlElement]:
    return _shown(paragraph, _TEXT_BOX_CONTENT)


def _shown(element: BaseOxmlElement, tag: str) -> Iterator[BaseOxmlElement]:
    """The outermost elements named `tag` below `element`, outside what the paragraph hides."""
    for child in element.iterchildren():
        if child.tag == tag:
            yield child
        elif child.tag not in _HIDDEN_IN_PARAGRAPH:
            yield from _shown(child, tag)


def _cell_text(cell: BaseOxmlElement) -> str:
    """The cell's paragraphs, one a line; its nested tables are not part of it."""
    return "\n".join(_paragraph_text(block) for block in _iter_blocks(cell) if block.tag == _PARAGRAPH)
