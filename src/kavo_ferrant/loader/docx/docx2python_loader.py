"""DOCX loading through docx2python: paragraphs with their styles, tables, headers, footers,
images and notes."""

from __future__ import annotations

import copy
import os
import re
import sys
from collections.abc import Iterator
from typing import Any

from docx2python import docx2python
from docx2python.depth_collector import Par
from docx2python.docx_output import DocxContent
from kavo_core.logging import LoggerManager
from lxml import etree

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.docx import docx2python_internals
from kavo_ferrant.loader.exceptions import UnreadableDocumentError
from kavo_ferrant.loader.loader_utils import (
    create_base_element_metadata,
    image_media_item,
    markdown_table,
    trim_table_empty_cells,
    validate_file_extension,
)
from kavo_ferrant.loader.office_package import PackageView, open_package, package_limits, reader_failures_as, repair_package
from kavo_ferrant.model.element import FOOTER, HEADER, IMAGE, TABLE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import DOCX, ElementMetadata

# docx2python marks a note reference "----footnote<n>----" and opens the note's first paragraph
# with its own label "footnote<n>)" and the white space after it; endnotes likewise.
_NOTE_MARKER_PATTERN = re.compile(r"----(footnote|endnote)([1-9][0-9]*)----")
_NOTE_OPENING_PATTERN = re.compile(r"(footnote|endnote)([1-9][0-9]*)\)\s*")
# docx2python writes a picture's description as "----Image alt text---->description<", and a
# symbol (a character of a symbol font) as a span of its font around its character reference.
_ALT_TEXT_MARKER_PATTERN = re.compile(r"----Image alt text---->(.*?)<", re.S)
_SYMBOL_MARKER_PATTERN = re.compile(r"<span style=font-family:[^>]*>&#x([0-9A-Fa-f]{1,8});</span>")

_NestedTexts = list[list[list[list[str]]]]

_MAIN_NAMESPACES = ("http://schemas.openxmlformats.org/wordprocessingml/2006/main", "http://purl.oclc.org/ooxml/wordprocessingml/main")
_MARKUP_COMPATIBILITY_NAMESPACE = "http://schemas.openxmlformats.org/markup-compatibility/2006"

# The prefixes by which docx2python knows the elements it reads, by namespace (transitional and strict).
_CONVENTIONAL_PREFIXES = {
    **dict.fromkeys(_MAIN_NAMESPACES, "w"),
    "http://schemas.openxmlformats.org/drawingml/2006/main": "a",
    "http://purl.oclc.org/ooxml/drawingml/main": "a",
    "http://schemas.openxmlformats.org/drawingml/2006/wordprocessingDrawing": "wp",
    "http://purl.oclc.org/ooxml/drawingml/wordprocessingDrawing": "wp",
    "urn:schemas-microsoft-com:vml": "v",
    "http://schemas.openxmlformats.org/officeDocument/2006/math": "m",
    "http://purl.oclc.org/ooxml/officeDocument/math": "m",
}
_NAMESPACE_DECLARATION = re.compile(rb"""xmlns(?::([A-Za-z_][\w.\-]*))?\s*=\s*["']([^"']*)["']""")

_PARAGRAPH_TAGS = tuple(f"{{{namespace}}}p" for namespace in _MAIN_NAMESPACES)
_TEXT_BOX_CONTENT_TAGS = tuple(f"{{{namespace}}}txbxContent" for namespace in _MAIN_NAMESPACES)
_TEXT_TAGS = tuple(f"{{{namespace}}}t" for namespace in _MAIN_NAMESPACES)
_CONTENT_CONTROL_TAGS = tuple(f"{{{namespace}}}sdt" for namespace in _MAIN_NAMESPACES)
_CONTENT_CONTROL_CONTENT_TAGS = tuple(f"{{{namespace}}}sdtContent" for namespace in _MAIN_NAMESPACES)
_CUSTOM_XML_TAGS = tuple(f"{{{namespace}}}customXml" for namespace in _MAIN_NAMESPACES)
_CUSTOM_XML_PROPERTIES_TAGS = tuple(f"{{{namespace}}}customXmlPr" for namespace in _MAIN_NAMESPACES)
_NON_BREAKING_HYPHEN_TAGS = tuple(f"{{{namespace}}}noBreakHyphen" for namespace in _MAIN_NAMESPACES)
_ALTERNATE_CONTENT = f"{{{_MARKUP_COMPATIBILITY_NAMESPACE}}}AlternateContent"
_ALTERNATIVES = (f"{{{_MARKUP_COMPATIBILITY_NAMESPACE}}}Choice", f"{{{_MARKUP_COMPATIBILITY_NAMESPACE}}}Fallback")

# Errors with which docx2python reports a package it cannot make sense of (a part or relationship
# missing, an unexpected tree), as opposed to a file that is not a readable zip or XML at all.
_READER_FAULTS = (KeyError, IndexError, AttributeError, TypeError)


class DOCX2PythonLoader(BaseLoader):
    """Loads a DOCX file into text elements with their style, Markdown tables, header, footer and
    image elements, with note texts and Markdown links in place."""

    file_error = UnreadableDocumentError

    _HYPERLINK_PATTERN = re.compile(r'<a\s+[^>]*href="([^"]*)"[^>]*>([^<]*)</a>')

    def __init__(self, duplicate_merged_cells: bool = True) -> None:
        self.duplicate_merged_cells = duplicate_merged_cells

    @validate_file_extension("DOCX")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the DOCX file at `source`; `original_source` replaces it in the metadata.

        `max_package_xml_size` and `max_package_elements` bound the package's XML (see `check_package`).
        """
        logger = LoggerManager().get_logger(type(self).__name__)
        with (
            open_package(source, package_limits(kwargs), component=type(self).__name__) as package,
            reader_failures_as(UnreadableDocumentError, source, type(self).__name__),
        ):
            docx2python_internals.require(type(self).__name__)
            repair_package(package, logger, transitional=False, skip_missing=True)
            if not isinstance(package, str):
                _prefix_conventionally(package)
            with (
                docx2python_internals.content_parts_prepared(_prepare_content_part),
                docx2python(package if isinstance(package, str) else package.for_reader(), duplicate_merged_cells=self.duplicate_merged_cells) as doc,
            ):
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
                if not elements:
                    _refuse_lost_body(doc, source)
                elements = self._add_header_footer_info(elements, base_metadata, doc)
                elements = self._process_and_embed_media_references(elements, doc, base_metadata)
                elements = self._append_endnote_footnote_information(elements, doc)
        elements = self._convert_hyperlink_to_markdown(elements)
        return Element.to_list_dict(elements)

    def _extract_table_element(self, table: list[list[list[str]]], element_metadata: ElementMetadata) -> Element:
        extracted_table = trim_table_empty_cells([["\n".join(map(_without_reader_markers, cell)) for cell in row] for row in table])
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
                text=_without_reader_markers(text).rstrip(),
                structure=UNCATEGORIZED_TEXT,
                metadata=ElementMetadata(**fields, style_name=paragraph.style),
            )
            for text, paragraph in zip(_iter_paragraphs(section), _iter_paragraphs(section_with_paragraph_styles), strict=True)
        ]

    def _add_header_footer_info(self, elements: list[Element], element_metadata: ElementMetadata, doc: DocxContent) -> list[Element]:
        fields = element_metadata.model_dump()

        def furniture(texts: _NestedTexts, structure: str) -> list[Element]:
            return [
                Element(text=_without_reader_markers(text), structure=structure, metadata=ElementMetadata(**fields))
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


def _prefix_conventionally(package: PackageView) -> None:
    """Give the elements of the XML parts written in a default namespace or under another prefix
    the conventional prefix of their namespace: docx2python 3.7.1 knows elements by prefix only,
    so reads `<p>` or `<ns0:p>` (as Python's ElementTree writes it) as no paragraph."""
    for name in package.namelist():
        if name.endswith(".xml") and _declares_unconventional_prefix(data := package.read(name)):
            package.replace(name, etree.tostring(_prefixed_copy(etree.fromstring(data)), encoding="UTF-8", xml_declaration=True, standalone=True))


def _declares_unconventional_prefix(data: bytes) -> bool:
    for prefix, uri in _NAMESPACE_DECLARATION.findall(data):
        conventional = _CONVENTIONAL_PREFIXES.get(uri.decode("utf-8", "replace"))
        if conventional is not None and prefix.decode("utf-8", "replace") != conventional:
            return True
    return False


def _prefixed_copy(root: etree._Element) -> etree._Element:
    """A copy of the tree whose elements carry their namespace's conventional prefix where the
    original gives them none or another; names, attributes and text stay as they are."""
    root_copy = etree.Element(root.tag, root.attrib, nsmap=_prefixed_nsmap(root.nsmap))
    root_copy.text = root.text
    pending = [(root, root_copy)]
    while pending:
        original, original_copy = pending.pop()
        for child in original:
            if isinstance(child.tag, str):
                declared = {prefix: uri for prefix, uri in child.nsmap.items() if original.nsmap.get(prefix) != uri}
                child_copy = etree.SubElement(original_copy, child.tag, child.attrib, nsmap=_prefixed_nsmap(declared) or None)
                child_copy.text = child.text
                pending.append((child, child_copy))
            else:  # a comment or processing instruction
                child_copy = copy.copy(child)
                original_copy.append(child_copy)
            child_copy.tail = child.tail
    return root_copy


def _prefixed_nsmap(nsmap: dict[str | None, str]) -> dict[str | None, str]:
    """The declarations with each namespace that docx2python reads under its conventional prefix
    instead of the default or another prefix, unless that prefix is bound to another namespace."""
    prefixed = dict(nsmap)
    for prefix, uri in nsmap.items():
        conventional = _CONVENTIONAL_PREFIXES.get(uri)
        if conventional is None or prefix == conventional or prefixed.get(conventional, uri) != uri:
            continue
        del prefixed[prefix]
        prefixed[conventional] = uri
    return prefixed


def _read_each_drawing_once(tree: etree._Element) -> None:
    """Keep the first branch of each alternate content (its first choice, else its fallback): Word writes a drawing, text boxes and all,
    once as DrawingML and again as VML for older readers, and docx2python would read both."""
    for alternate in list(tree.iter(_ALTERNATE_CONTENT)):
        for branch in [branch for branch in alternate if branch.tag in _ALTERNATIVES][1:]:
            alternate.remove(branch)


def _unwrap_content_controls(tree: etree._Element) -> None:
    """Put the content of each content control and custom XML element in its place: docx2python
    finds a table's rows, cells and paragraphs by their depth below the table, which a wrapper
    around a row, a cell or a cell's paragraphs puts off, and reads a body paragraph in a wrapper
    as a table cell."""
    for control in list(tree.iter(*_CONTENT_CONTROL_TAGS, *_CUSTOM_XML_TAGS)):
        if control.tag in _CUSTOM_XML_TAGS:
            content = [child for child in control if child.tag not in _CUSTOM_XML_PROPERTIES_TAGS]
        else:
            content = list(next(control.iterchildren(*_CONTENT_CONTROL_CONTENT_TAGS), ()))
        for child in content:
            control.addprevious(child)
        control.getparent().remove(control)


def _move_text_boxes_after_their_paragraphs(tree: etree._Element) -> None:
    """Move the blocks of each text box to follow the paragraph that anchors it, in order:
    docx2python gives a text box's paragraphs before their anchor's and, in a table, outside its cell.

    From the last box to the first, so that a box's own boxes and the boxes before it in the same
    paragraph are in place when it moves.
    """
    for content in reversed(list(tree.iter(*_TEXT_BOX_CONTENT_TAGS))):
        anchor = next(content.iterancestors(*_PARAGRAPH_TAGS), None)
        if anchor is not None:
            for block in reversed(list(content)):
                anchor.addnext(block)


def _hyphens_as_text(tree: etree._Element) -> None:
    """Give each non-breaking hyphen as the hyphen it shows, which docx2python leaves out (a soft
    hyphen, which shows only where a line breaks, it leaves out as it should)."""
    for hyphen in list(tree.iter(*_NON_BREAKING_HYPHEN_TAGS)):
        hyphen.tag = hyphen.tag.replace("}noBreakHyphen", "}t")
        hyphen.text = "-"


def _prepare_content_part(tree: etree._Element) -> None:
    _hyphens_as_text(tree)
    _read_each_drawing_once(tree)
    _unwrap_content_controls(tree)
    _move_text_boxes_after_their_paragraphs(tree)


def _read_all_parts(doc: DocxContent, source: str) -> None:
    """Parse every part the loader reads, turning docx2python's faults into an error naming the file."""
    try:
        doc.document_runs  # noqa: B018 - parses the body, headers, footers and notes, which stay cached
    except _READER_FAULTS as error:
        raise UnreadableDocumentError(
            f"docx2python cannot read the DOCX file {source!r}: {type(error).__name__}: {error}. "
            "The package may be damaged; open and save it again in a word processor, or load it with PythonDOCXLoader.",
            component=DOCX2PythonLoader.__name__,
            error=error,
        ) from error


def _refuse_lost_body(doc: DocxContent, source: str) -> None:
    """Refuse an empty reading of a body that holds text: docx2python then could not make sense of its markup."""
    body = docx2python_internals.body_root(doc, DOCX2PythonLoader.__name__)
    if any(text.text for text in body.iter(*_TEXT_TAGS)):
        raise UnreadableDocumentError(
            f"docx2python finds no paragraph in the DOCX file {source!r}, although its body holds text: "
            "its markup is of a form docx2python does not read. Load it with PythonDOCXLoader, or open and save it again in a word processor.",
            component=DOCX2PythonLoader.__name__,
        )


def _without_reader_markers(text: str) -> str:
    """The text with docx2python's picture descriptions and symbols as plain text: a description
    set apart from the words around it by a space, a symbol as its character."""
    text = _SYMBOL_MARKER_PATTERN.sub(_symbol_character, text)
    return _ALT_TEXT_MARKER_PATTERN.sub(_spaced_description, text)


def _symbol_character(marker: re.Match[str]) -> str:
    code_point = int(marker.group(1), 16)
    if code_point > sys.maxunicode or 0xD800 <= code_point <= 0xDFFF:
        return ""
    return chr(code_point)


def _spaced_description(marker: re.Match[str]) -> str:
    if not marker.group(1).strip():
        return ""
    text, start, end = marker.string, marker.start(), marker.end()
    before = " " if start > 0 and not text[start - 1].isspace() else ""
    after = " " if end < len(text) and not text[end].isspace() else ""
    return f"{before}{marker.group(1)}{after}"


def _iter_paragraphs(section: list[list[list[Any]]]) -> Iterator[Any]:
    for row in section:
        for cell in row:
            yield from cell


def _iter_nested(tables: list[list[list[list[Any]]]]) -> Iterator[Any]:
    for section in tables:
        yield from _iter_paragraphs(section)


def _notes_by_marker(notes: _NestedTexts) -> dict[tuple[str, str], str]:
    """Each note's text by its kind and number, its paragraphs joined without the reader's label;
    separators open with no number."""
    by_marker: dict[tuple[str, str], str] = {}
    for section in notes:
        for row in section:
            for note in row:
                opening = _NOTE_OPENING_PATTERN.match(note[0]) if note else None
                if opening:
                    text = "\n".join([note[0][opening.end():], *note[1:]])
                    by_marker.setdefault((opening.group(1), opening.group(2)), _without_reader_markers(text))
    return by_marker
