"""PDF loading with PyMuPDF, one element per text block."""

from __future__ import annotations

import os
from abc import abstractmethod
from typing import Any

import pymupdf

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_utils import create_base_element_metadata, validate_file_extension
from kavo_ferrant.loader.pdf.pdf_loader_utils import bbox_to_coordinates
from kavo_ferrant.loader.pdf.pdf_miner_guard import DEFAULT_MAX_DOCUMENT_STREAM_BYTES, DEFAULT_MAX_STREAM_BYTES, page_read
from kavo_ferrant.loader.pdf.pymupdf_bounds import StreamBudget, read_in_worker, reading_limits
from kavo_ferrant.loader.pdf.pymupdf_utils import (
    DEFAULT_MAX_IMAGE_PIXELS,
    _attach_link,
    _base_fields,
    _default_image_workers,
    _extract_page_blocks,
    _font_style,
    _PictureRedraws,
    _resolve_page_items,
    _warn_of_repaired_pages_without_text,
    convert_page_to_image_base64,
    create_page_element,
    opened_pdf,
)
from kavo_ferrant.model.element import IMAGE, UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
from kavo_ferrant.utils.setting_checks import check_count, check_reading_limits
from kavo_ferrant.utils.source_in_messages import at_source

FontStyle = tuple[int, str, str]


class _PyMuPDFDocumentLoader(BaseLoader):
    """The load that the block and span loaders share; each brings its own step per text block.

    `image_workers` bounds the threads that prepare a document's pictures (default: the
    machine's cores); `max_image_pixels` bounds the size of a redrawn picture. Without
    `read_pictures` only the text layer is read: no picture of the file is decoded (a scan's
    pages then yield no element, and a page picture only where `fallback_to_image` is on).
    `max_stream_bytes` bounds the decoded bytes of one stream that a page is drawn from (its content, a
    form, a pattern's cell, a mask's group, a glyph of a Type 3 font, an annotation's appearance: not a
    picture) and `max_document_stream_bytes` those of all of them, counted before each page is drawn. Every file is read
    in a reader process under bounds like those of the pdfminer loaders: `max_reading_memory_bytes` (by default
    1 GiB, MuPDF's store of decoded pictures and fonts included, and 64 bytes for each byte of the file) and `max_reading_seconds` (by default 5 s, and 2 s more
    for each page read, up to 5 s and 100 s a megabyte of file). Past any of them, `PDFTooLargeError` names
    the file and the limit.
    """

    file_error = UnreadablePDFError

    def __init__(
        self,
        fallback_to_image: bool = True,
        page_dpi: int = 150,
        max_image_pixels: int = DEFAULT_MAX_IMAGE_PIXELS,
        image_workers: int | None = None,
        read_pictures: bool = True,
        max_stream_bytes: int = DEFAULT_MAX_STREAM_BYTES,
        max_document_stream_bytes: int = DEFAULT_MAX_DOCUMENT_STREAM_BYTES,
        max_reading_seconds: float | None = None,
        max_reading_memory_bytes: int | None = None,
    ) -> None:
        if image_workers is not None:
            check_count("image_workers", image_workers, 1)
        check_count("max_stream_bytes", max_stream_bytes, 1)
        check_count("max_document_stream_bytes", max_document_stream_bytes, 1)
        check_reading_limits(max_reading_seconds, max_reading_memory_bytes)
        self.fallback_to_image = fallback_to_image
        self.read_pictures = read_pictures
        self.page_dpi = page_dpi
        self.max_image_pixels = max_image_pixels
        self.image_workers = _default_image_workers() if image_workers is None else image_workers
        self.max_stream_bytes = max_stream_bytes
        self.max_document_stream_bytes = max_document_stream_bytes
        self.max_reading_seconds = max_reading_seconds
        self.max_reading_memory_bytes = max_reading_memory_bytes

    @validate_file_extension("PDF")
    @paused_cyclic_gc()
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Load the PDF at `source`; `loaded_elements` is not read.

        Keyword arguments: `original_source` (recorded as the source instead of the path),
        `hyperlink_as_markdown` (default true: linked text becomes a Markdown link) and
        `sort_elements` (a callable that orders each page's elements).
        """
        source = os.fspath(source)
        sort_elements = kwargs.pop("sort_elements", None)
        limits = reading_limits(source, self)
        pages = read_in_worker(self._read, (source, kwargs), source, type(self).__name__, limits)
        # The caller's ordering runs once the file is closed: its failures are its own, not the file's.
        if not sort_elements:
            return [element for page in pages for element in page]
        elements: list[Element] = []
        for page in pages:
            elements.extend(sort_elements(Element.from_list_dict(page)))
        return Element.to_list_dict(elements)

    def _read(self, data: bytes, source: str, kwargs: dict[str, Any]) -> list[list[dict[str, Any]]]:
        """The elements of each page of the PDF whose bytes are `data`, read from `source` (see
        `pymupdf_bounds`: the reader process runs it)."""
        base_metadata = create_base_element_metadata(kwargs.get("original_source") or source, PDF)
        component = type(self).__name__
        budget = StreamBudget(source, component, self.max_stream_bytes, self.max_document_stream_bytes)
        with at_source(source), opened_pdf(source, component, data) as document, self._picture_redraws() as redraws:
            # Every page is read before any picture is waited for, so the pool works meanwhile.
            pages_items = []
            for page_idx, page in enumerate(document):
                budget.check_page(page)
                pages_items.append(
                    _extract_page_blocks(
                        page, page_idx, base_metadata, self._text_block_step, redraws, self.read_pictures, **kwargs
                    )
                )
                page_read()
            _warn_of_repaired_pages_without_text(source, document, pages_items)
            return [
                Element.to_list_dict(self._with_fallback(document, page_idx, _resolve_page_items(items), base_metadata))
                for page_idx, items in enumerate(pages_items)
            ]

    def _with_fallback(
        self, document: pymupdf.Document, page_idx: int, page_elements: list[Element], base_metadata: ElementMetadata
    ) -> list[Element]:
        """The page's elements, or the rendered page for a page that yields none when `fallback_to_image` is on."""
        if page_elements or not self.fallback_to_image:
            return page_elements
        page = document[page_idx]
        rendered = convert_page_to_image_base64(page, self.page_dpi, self.max_image_pixels)
        return [create_page_element(rendered, page_idx + 1, page, base_metadata, IMAGE)]

    def _picture_redraws(self) -> _PictureRedraws:
        return _PictureRedraws(self.image_workers, self.max_image_pixels)

    def _page_elements(
        self, page: pymupdf.Page, page_idx: int, element_metadata: ElementMetadata, **kwargs: Any
    ) -> list[Element]:
        """The elements of one page, its pictures done before it returns."""
        with self._picture_redraws() as redraws:
            items = _extract_page_blocks(
                page, page_idx, element_metadata, self._text_block_step, redraws, self.read_pictures, **kwargs
            )
            return _resolve_page_items(items)

    @abstractmethod
    def _text_block_step(self, *args: Any, **kwargs: Any) -> tuple[list[Element], list[dict[str, Any]]]:
        """The elements of one text block and the page links left for the blocks after it."""


class PyMuPDFLoader(_PyMuPDFDocumentLoader):
    """One uncategorized element per text block with its dominant font, one per image block.

    A page that yields no element is replaced by an image of the whole page when
    `fallback_to_image` is on. `max_image_pixels` bounds the size of a redrawn picture and
    `image_workers` the threads that prepare the pictures.
    """

    def _update_font_size_frequency(
        self, font_style_frequency: dict[FontStyle, int], span: dict[str, Any]
    ) -> dict[FontStyle, int]:
        style = _font_style(span)
        font_style_frequency[style] = font_style_frequency.get(style, 0) + len(span["text"])
        return font_style_frequency

    def _extract_text_element(
        self,
        text_instance: dict[str, Any],
        page_idx: int,
        element_metadata: ElementMetadata,
        page_layout_width: int,
        page_layout_height: int,
        links: list[dict[str, Any]],
        **kwargs: Any,
    ) -> tuple[Element | None, list[dict[str, Any]]]:
        hyperlink_as_markdown = kwargs.get("hyperlink_as_markdown", True)
        block_text = ""
        font_style_frequency: dict[FontStyle, int] = {}
        block_links: list[str] = []
        for line in text_instance["lines"]:
            line_text = ""
            for span in line["spans"]:
                span_text, uri, links = _attach_link(span, links, hyperlink_as_markdown)
                if uri is not None:
                    block_links.append(uri)
                line_text += span_text
                self._update_font_size_frequency(font_style_frequency, span)
            if block_text and not block_text[-1].isspace() and not line_text[:1].isspace():
                block_text += " "
            block_text += line_text

        block_text = block_text.strip()
        if not block_text:
            return None, links
        styles = sorted(font_style_frequency, key=font_style_frequency.__getitem__, reverse=True)
        font_size, font_family, font_color = styles[0]
        metadata = ElementMetadata(
            **_base_fields(element_metadata),
            font_size=font_size,
            font_family=font_family,
            font_color=font_color,
            coordinates=bbox_to_coordinates(text_instance["bbox"]),
            links=block_links,
            layout_width=page_layout_width,
            layout_height=page_layout_height,
            page_number=page_idx + 1,
            sorted_element_format=[list(style) for style in styles],
        )
        return Element(text=block_text, structure=UNCATEGORIZED_TEXT, metadata=metadata), links

    def _extract_elements_from_page(
        self, page: pymupdf.Page, page_idx: int, element_metadata: ElementMetadata, **kwargs: Any
    ) -> list[Element]:
        return self._page_elements(page, page_idx, element_metadata, **kwargs)

    def _text_block_step(self, *args: Any, **kwargs: Any) -> tuple[list[Element], list[dict[str, Any]]]:
        element, links = self._extract_text_element(*args, **kwargs)
        return ([] if element is None else [element]), links
