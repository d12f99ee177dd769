"""DOCX loading through docx2python: paragraphs with their styles, tables, headers, footers,
images and notes."""

from __future__ import annotations

import re
from collections.abc import Iterator
from typing import Any

from docx2python import docx_reader
from docx2python.depth_collector import Par
from docx2python.docx_output import DocxContent
from docx2python.docx_reader import DocxReader, File
from lxml import etree

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import (
    check_zip_package,
    create_base_element_metadata,
    markdown_table,
    image_media_item,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.model.element import FOOTER, HEADER, IMAGE, TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import DOCX, ElementMetadata

# docx2python marks a note reference "----footnote<n>----" and opens the note's first paragraph
# with "footnote<n>)"; endnotes likewise.
_NOTE_MARKER_PATTERN = re.compile(r"----(footnote|endnote)([1-9][0-9]*)----")
_NOTE_OPENING_PATTERN = re.compile(r"(footnote|endnote)([1-9][0-9]*)\)")

_NestedTexts = list[list[list[list[str]]]]

_RELATIONSHIPS_NAMESPACE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

# Errors with which docx2python reports a package it cannot make sense of (a part or relationship
# missing, an unexpected tree), as opposed to a file that is not a readable zip or XML at all.
_READER_FAULTS = (KeyError, IndexError, AttributeError, TypeError)


class DOCX2PythonLoader(BaseLoader):
    """Loads a DOCX file into text elements with their style, Markdown tables, header, footer and
    image elements, with note texts and Markdown links in place."""

    _HYPERLINK_PATTERN = re.compile(r'<a\s+[^>]*href="([^"]*)"[^>]*>([^<]*)</a>')

    def __init__(self, duplicate_merged_cells: bool = True) -> None:
        self.duplicate_merged_cells = duplicate_merged_cells

    @validate_file_extension("DOCX")
    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the DOCX file at `source`; `original_source` replaces it in the metadata."""
        check_zip_package(source)
        with DocxContent(_EachPartOnceReader(source, duplicate_merged_cells=self.duplicate_merged_cells), None) as doc:
            _read_all_parts(doc, source)
            base_metadata = create_base_element_metadata(kwargs.get("original_source") or source, DOCX)
            elements: list[Element] = []
            # One reading: the paragraph records carry the styles that the plain texts lack.
            for section, styled_section in zip(doc.body, doc.body_pars, strict=True):
                if any(len(row) > 1 for row in section):
                    table = self._extract_table_element(section, base_metadata)
                    if table.text != "":
                        elements.append(table)
                else:
                    elements.extend(self._extract_text_elements(section, styled_section, base_metadata))
            elements = self._add_header_footer_info(elements, base_metadata, doc)
            elements = self._process_and_embed_media_references(elements, doc, base_metadata)
            elements = self._append_endnote_footnote_information(elements, doc)
        elements = self._convert_hyperlink_to_markdown(elements)
        return Element.to_list_dict(elements)

    def _extract_table_element(self, table: list[list[list[str]]], element_metadata: ElementMetadata) -> Element:
        extracted_table = trim_table_empty_cells([["\n".join(cell) for cell in row] for row in table])
        if not extracted_table:
            return Element(text="", structure=UNCATEGORIZED_TEXT, metadata=element_metadata)
        return Element(
            text=markdown_table(extracted_table),
            structure=TABLE,
            metadata=ElementMetadata(**element_metadata.model_dump(), raw_table=extracted_table),
        )

    def _extract_text_elements(
        self, section: list[list[list[str]]], section_with_paragraph_styles: list[list[list[Par]]], element_metadata: ElementMetadata
    ) -> list[Element]:
        fields = element_metadata.model_dump()
        return [
            Element(
                text=text.rstrip(),
                structure=UNCATEGORIZED_TEXT,
                metadata=ElementMetadata(**fields, style_name=paragraph.style),
            )
            for text, paragraph in zip(_iter_paragraphs(section), _iter_paragraphs(section_with_paragraph_styles), strict=True)
        ]

    def _add_header_footer_info(self, elements: list[Element], element_metadata: ElementMetadata, doc: DocxContent) -> list[Element]:
        fields = element_metadata.model_dump()

        def furniture(texts: _NestedTexts, structure: str) -> list[Element]:
            return [
                Element(text=text, structure=structure, metadata=ElementMetadata(**fields))
                for text in _iter_nested(texts)
            ]

        return furniture(doc.header, HEADER) + elements + furniture(doc.footer, FOOTER)

    def _process_and_embed_media_references(
        self, elements: list[Element], doc: DocxContent, base_element_metadata: ElementMetadata
    ) -> list[Element]:
        images = doc.images
        if not images:
            return elements
        media_mapping = {f"----media/{name}----": image_media_item(content) for name, content in images.items()}
        pattern = re.compile("(" + "|".join(re.escape(placeholder) for placeholder in media_mapping) + ")")
        fields = base_element_metadata.model_dump()
        output: list[Element] = []
        for element in elements:
            found = pattern.findall(element.text)
            if not found:
                output.append(element)
                continue
            media = [media_mapping[placeholder] for placeholder in dict.fromkeys(found)]
            element.text = pattern.sub(lambda match: f"[{media_mapping[match.group(1)]['media_id']}]", element.text)
            element.metadata.media = media
            output.append(element)
            output.extend(
                Element(text=f"[{item['media_id']}]", structure=IMAGE, metadata=ElementMetadata(**fields, media=[item]))
                for item in media
            )
        return output

    def _append_endnote_footnote_information(self, elements: list[Element], doc: DocxContent) -> list[Element]:
        notes = _notes_by_marker(doc.footnotes) | _notes_by_marker(doc.endnotes)

        def note_text(marker: re.Match[str]) -> str:
            note = notes.get((marker.group(1), marker.group(2)))
            return marker.group(0) if note is None else f"[{note}]"

        for element in elements:
            element.text = _NOTE_MARKER_PATTERN.sub(note_text, element.text)
        return elements

    def _convert_hyperlink_to_markdown(self, elements: list[Element]) -> list[Element]:
        for element in elements:
            element.text = self._HYPERLINK_PATTERN.sub(r"[\2](\1)", element.text)
        return elements


class _EachPartOnceReader(DocxReader):
    """docx2python's reader with each part listed once, however many relationships name it.

    docx2python 3.7.1 lists a part once per relationship, so a package whose relationships name
    word/document.xml twice would give its body twice.
    """

    _parts_made_unique = False

    @property
    def files(self) -> list[File]:
        files = super().files
        if not self._parts_made_unique:
            unique: dict[tuple[str, str], File] = {}
            for file in files:
                unique.setdefault((file.Type, file.path), file)
            # In place: the library keeps and reads this very list.
            files[:] = unique.values()
            self._parts_made_unique = True
        return files


def _merge_elems_with_relationships_declared(file: File, tree: etree._Element) -> None:
    """docx2python 3.7.1 merges runs with `elem.nsmap['r']`, a KeyError on a part that never
    declares the relationships prefix (several writers leave it out where no part of theirs
    links anything); declaring it first lets such parts load."""
    if "r" not in tree.nsmap:
        declared = {prefix for element in tree.iter(etree.Element) for prefix in element.nsmap}
        etree.cleanup_namespaces(tree, top_nsmap={"r": _RELATIONSHIPS_NAMESPACE}, keep_ns_prefixes=[*declared, "r"])
    _merge_elems(file, tree)


# The reader calls merge_elems once per content part; the patch holds for the whole process and
# changes nothing for a part that declares the prefix.
_merge_elems = docx_reader.merge_elems
docx_reader.merge_elems = _merge_elems_with_relationships_declared


def _read_all_parts(doc: DocxContent, source: str) -> None:
    """Parse every part the loader reads, turning docx2python's faults into an error naming the file."""
    try:
        doc.document_runs  # noqa: B018 - parses the body, headers, footers and notes, which stay cached
    except _READER_FAULTS as error:
        raise ValueError(
            f"docx2python cannot read the DOCX file {source!r}: {type(error).__name__}: {error}. "
            "The package may be damaged; open and save it again in a word processor, or load it with PythonDOCXLoader."
        ) from error


def _iter_paragraphs(section: list[list[list[Any]]]) -> Iterator[Any]:
    for row in section:
        for cell in row:
            yield from cell


def _iter_nested(tables: list[list[list[list[Any]]]]) -> Iterator[Any]:
    for section in tables:
        yield from _iter_paragraphs(section)


def _notes_by_marker(notes: _NestedTexts) -> dict[tuple[str, str], str]:
    """Each note by its kind and number, its paragraphs joined; separators open with no number."""
    by_marker: dict[tuple[str, str], str] = {}
    for section in notes:
        for row in section:
            for note in row:
                opening = _NOTE_OPENING_PATTERN.match(note[0]) if note else None
                if opening:
                    by_marker.setdefault((opening.group(1), opening.group(2)), "\n".join(note))
    return by_marker
