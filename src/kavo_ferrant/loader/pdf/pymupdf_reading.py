"""The readings of the PyMuPDF loaders that the reader process runs (see `pymupdf_bounds`): each gives the
elements as the dicts the records dump to (see `element_dicts`), so that the reader imports MuPDF and what
the reading draws with, not the records, the loaders or pdfminer."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any

import pymupdf

from kavo_ferrant.loader.pdf.pdf_loader_utils import bbox_to_coordinates
from kavo_ferrant.loader.pdf.pdf_miner_guard import page_read
from kavo_ferrant.loader.pdf.pymupdf_bounds import StreamBudget
from kavo_ferrant.loader.pdf.pymupdf_utils import (
    _attach_link,
    _extract_page_blocks,
    _font_style,
    _PictureRedraws,
    _resolve_page_items,
    _TextBlockStep,
    _warn_of_repaired_pages_without_text,
    convert_page_to_image_base64,
    opened_pdf,
    page_element_dict,
)
from kavo_ferrant.model.element_dicts import IMAGE, PAGE, UNCATEGORIZED_TEXT, element_dict
from kavo_ferrant.utils.source_in_messages import at_source

ElementDict = dict[str, Any]


@dataclass(frozen=True)
class DocumentReading:
    """The settings of a PyMuPDF document loader that its reading takes; `per_span` for an element per text
    span, else one per text block."""

    per_span: bool
    fallback_to_image: bool
    read_pictures: bool
    page_dpi: int
    max_image_pixels: int
    image_workers: int
    max_stream_bytes: int
    max_document_stream_bytes: int


def read_document(
    data: bytes, reading: DocumentReading, source: str, component: str, base: dict[str, str], kwargs: dict[str, Any]
) -> list[list[ElementDict]]:
    """The element dicts of each page of the PDF whose bytes are `data`, read from `source`, each element's
    metadata starting with `base`."""
    step: _TextBlockStep = span_elements if reading.per_span else block_element_step
    budget = StreamBudget(source, component, reading.max_stream_bytes, reading.max_document_stream_bytes)
    with (
        at_source(source),
        opened_pdf(source, component, data) as document,
        _PictureRedraws(reading.image_workers, reading.max_image_pixels) as redraws,
    ):
        # Every page is read before any picture is waited for, so the pool works meanwhile.
        pages_items = []
        for page_idx, page in enumerate(document):
            budget.check_page(page)
            pages_items.append(_extract_page_blocks(page, page_idx, base, step, redraws, reading.read_pictures, **kwargs))
            page_read()
        _warn_of_repaired_pages_without_text(source, document, pages_items)
        return [
            _with_fallback(reading, document, page_idx, _resolve_page_items(items), base)
            for page_idx, items in enumerate(pages_items)
        ]


def _with_fallback(
    reading: DocumentReading, document: pymupdf.Document, page_idx: int, page_elements: list[ElementDict],
    base: dict[str, str],
) -> list[ElementDict]:
    """The page's elements, or the rendered page for a page that yields none when `fallback_to_image` is on."""
    if page_elements or not reading.fallback_to_image:
        return page_elements
    page = document[page_idx]
    rendered = convert_page_to_image_base64(page, reading.page_dpi, reading.max_image_pixels)
    return [page_element_dict(rendered, page_idx + 1, page, base, IMAGE)]


def block_element(
    text_instance: dict[str, Any],
    page_idx: int,
    base: dict[str, str],
    page_layout_width: int,
    page_layout_height: int,
    links: list[dict[str, Any]],
    **kwargs: Any,
) -> tuple[ElementDict | None, list[dict[str, Any]]]:
    """The element of one text block with its dominant font (None for a block without text), and the page
    links left for the blocks after it."""
    hyperlink_as_markdown = kwargs.get("hyperlink_as_markdown", True)
    block_text = ""
    font_style_frequency: dict[tuple[int, str, str], int] = {}
    block_links: list[str] = []
    for line in text_instance["lines"]:
        line_text = ""
        for span in line["spans"]:
            span_text, uri, links = _attach_link(span, links, hyperlink_as_markdown)
            if uri is not None:
                block_links.append(uri)
            line_text += span_text
            style = _font_style(span)
            font_style_frequency[style] = font_style_frequency.get(style, 0) + len(span["text"])
        if block_text and not block_text[-1].isspace() and not line_text[:1].isspace():
            block_text += " "
        block_text += line_text

    block_text = block_text.strip()
    if not block_text:
        return None, links
    styles = sorted(font_style_frequency, key=font_style_frequency.__getitem__, reverse=True)
    metadata = _text_metadata(
        base, styles[0], text_instance["bbox"], block_links, page_layout_width, page_layout_height, page_idx
    )
    metadata["sorted_element_format"] = [list(style) for style in styles]
    return element_dict(block_text, UNCATEGORIZED_TEXT, metadata), links


def block_element_step(*args: Any, **kwargs: Any) -> tuple[list[ElementDict], list[dict[str, Any]]]:
    element, links = block_element(*args, **kwargs)
    return ([] if element is None else [element]), links


def span_elements(
    text_instance: dict[str, Any],
    page_idx: int,
    base: dict[str, str],
    page_layout_width: int,
    page_layout_height: int,
    links: list[dict[str, Any]],
    **kwargs: Any,
) -> tuple[list[ElementDict], list[dict[str, Any]]]:
    """An element for each text span of one text block, and the page links left for the blocks after it."""
    hyperlink_as_markdown = kwargs.get("hyperlink_as_markdown", True)
    elements: list[ElementDict] = []
    for line in text_instance["lines"]:
        for span in line["spans"]:
            text, uri, links = _attach_link(span, links, hyperlink_as_markdown)
            metadata = _text_metadata(
                base, _font_style(span), span["bbox"], [] if uri is None else [uri], page_layout_width,
                page_layout_height, page_idx,
            )  # fmt: skip
            elements.append(element_dict(text, UNCATEGORIZED_TEXT, metadata))
    return elements, links


def _text_metadata(
    base: dict[str, str],
    style: tuple[int, str, str],
    bbox: Any,
    links: list[str],
    page_layout_width: int,
    page_layout_height: int,
    page_idx: int,
) -> dict[str, Any]:
    """The metadata of a text element in `style` (size, family, colour) inside `bbox` on page `page_idx`."""
    font_size, font_family, font_color = style
    return {
        **base,
        "font_size": font_size,
        "font_family": font_family,
        "font_color": font_color,
        "coordinates": bbox_to_coordinates(bbox),
        "links": links,
        "layout_width": page_layout_width,
        "layout_height": page_layout_height,
        "page_number": page_idx + 1,
    }


def rendered_pages(
    data: bytes, source: str, component: str, base: dict[str, str], dpi: int, max_image_pixels: int
) -> list[ElementDict]:
    """A page element for each page of the PDF whose bytes are `data`, read from `source`, holding the page
    rendered at `dpi`."""
    page_elements = []
    with at_source(source), opened_pdf(source, component, data, other_kinds=True) as document:
        for number, page in enumerate(document, start=1):
            image = convert_page_to_image_base64(page, dpi, max_image_pixels)
            page_elements.append(page_element_dict(image, number, page, base, PAGE))
            page_read()
    return page_elements
