"""PDF loading with PyMuPDF, one element per text block."""

from __future__ import annotations

import os
from abc import abstractmethod
from typing import Any

import pymupdf

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_utils import create_base_element_metadata, validate_file_extension
from kavo_ferrant.loader.pdf.pdf_miner_guard import DEFAULT_MAX_DOCUMENT_STREAM_BYTES, DEFAULT_MAX_STREAM_BYTES
from kavo_ferrant.loader.pdf.pymupdf_bounds import read_in_worker, reading_limits
from kavo_ferrant.loader.pdf.pymupdf_reading import DocumentReading, block_element, block_element_step, read_document
from kavo_ferrant.loader.pdf.pymupdf_utils import (
    DEFAULT_MAX_IMAGE_PIXELS,
    _default_image_workers,
    _extract_page_blocks,
    _PictureRedraws,
    _resolve_page_items,
)
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_dicts import base_fields
from kavo_ferrant.model.element_metadata import PDF, ElementMetadata
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
from kavo_ferrant.utils.setting_checks import check_count, check_reading_limits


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
    _per_span: bool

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
        pages = read_in_worker(read_document, self._reading_of(source, kwargs), source, type(self).__name__, limits)
        # The caller's ordering runs once the file is closed: its failures are its own, not the file's.
        if not sort_elements:
            return [element for page in pages for element in page]
        elements: list[Element] = []
        for page in pages:
            elements.extend(sort_elements(Element.from_list_dict(page)))
        return Element.to_list_dict(elements)

    def _read(self, data: bytes, source: str, kwargs: dict[str, Any]) -> list[list[dict[str, Any]]]:
        """The elements of each page of the PDF whose bytes are `data`, read from `source`, in this process
        (`load` reads in the reader process)."""
        return read_document(data, *self._reading_of(source, kwargs))

    def _reading_of(self, source: str, kwargs: dict[str, Any]) -> tuple[Any, ...]:
        """The arguments after the file's bytes of the reading of `source` (see `read_document`)."""
        reading = DocumentReading(
            self._per_span, self.fallback_to_image, self.read_pictures, self.page_dpi, self.max_image_pixels,
            self.image_workers, self.max_stream_bytes, self.max_document_stream_bytes,
        )  # fmt: skip
        base = base_fields(create_base_element_metadata(kwargs.get("original_source") or source, PDF))
        return reading, source, type(self).__name__, base, kwargs

    def _page_elements(
        self, page: pymupdf.Page, page_idx: int, element_metadata: ElementMetadata, **kwargs: Any
    ) -> list[Element]:
        """The elements of one page, its pictures done before it returns."""
        with _PictureRedraws(self.image_workers, self.max_image_pixels) as redraws:
            items = _extract_page_blocks(
                page, page_idx, base_fields(element_metadata), self._text_block_step, redraws, self.read_pictures,
                **kwargs,
            )  # fmt: skip
            return Element.from_list_dict(_resolve_page_items(items))

    @staticmethod
    @abstractmethod
    def _text_block_step(*args: Any, **kwargs: Any) -> tuple[list[dict[str, Any]], list[dict[str, Any]]]:
        """The element dicts of one text block and the page links left for the blocks after it."""


class PyMuPDFLoader(_PyMuPDFDocumentLoader):
    """One uncategorized element per text block with its dominant font, one per image block.

    A page that yields no element is replaced by an image of the whole page when
    `fallback_to_image` is on. `max_image_pixels` bounds the size of a redrawn picture and
    `image_workers` the threads that prepare the pictures.
    """

    _per_span = False
    _text_block_step = staticmethod(block_element_step)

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
        element, links = block_element(
            text_instance, page_idx, base_fields(element_metadata), page_layout_width, page_layout_height, links,
            **kwargs,
        )  # fmt: skip
        return (None if element is None else Element.from_dict(element)), links

    def _extract_elements_from_page(
        self, page: pymupdf.Page, page_idx: int, element_metadata: ElementMetadata, **kwargs: Any
    ) -> list[Element]:
        return self._page_elements(page, page_idx, element_metadata, **kwargs)
