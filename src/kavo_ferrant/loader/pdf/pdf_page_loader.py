"""Page elements for a PDF: each page rendered, followed by the elements found on it."""

from __future__ import annotations

import os
from typing import Any

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.loader_utils import create_base_element_metadata, validate_file_extension
from kavo_ferrant.loader.pdf.pdf_loader_utils import _extra
from kavo_ferrant.loader.pdf.pymupdf_bounds import read_in_worker, reading_limits
from kavo_ferrant.loader.pdf.pymupdf_reading import rendered_pages
from kavo_ferrant.loader.pdf.pymupdf_utils import DEFAULT_MAX_IMAGE_PIXELS
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_dicts import base_fields
from kavo_ferrant.model.element_metadata import PDF
from kavo_ferrant.utils.setting_checks import check_reading_limits


class PDFPageLoader(BaseLoader):
    """Puts one page element, holding the rendered page, in front of each page's elements.

    The page element's text gathers the texts of its page's elements and its media theirs.
    A page whose rendering at `dpi` would exceed `max_image_pixels` is rendered at a lower
    resolution, with a warning. The pages are rendered in the PyMuPDF loaders' reader process, under their
    bounds `max_reading_memory_bytes` and `max_reading_seconds`; past either, `PDFTooLargeError` names the
    file and the limit.
    """

    file_error = UnreadablePDFError

    def __init__(
        self,
        dpi: int = 150,
        max_image_pixels: int = DEFAULT_MAX_IMAGE_PIXELS,
        max_reading_seconds: float | None = None,
        max_reading_memory_bytes: int | None = None,
    ) -> None:
        check_reading_limits(max_reading_seconds, max_reading_memory_bytes)
        self.dpi = dpi
        self.max_image_pixels = max_image_pixels
        self.max_reading_seconds = max_reading_seconds
        self.max_reading_memory_bytes = max_reading_memory_bytes

    @validate_file_extension("PDF")
    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        """Render every page of the PDF at `source`; `original_source` replaces the recorded source."""
        source = os.fspath(source)
        component = type(self).__name__
        base = base_fields(create_base_element_metadata(kwargs.get("original_source") or source, PDF))
        limits = reading_limits(source, self)
        arguments = (source, component, base, self.dpi, self.max_image_pixels)
        page_elements = read_in_worker(rendered_pages, arguments, source, component, limits)
        if not loaded_elements:
            return page_elements
        components = Element.from_list_dict(loaded_elements)
        pages = Element.from_list_dict(page_elements)
        return Element.to_list_dict(self._combine_page_and_component_elements(pages, components))

    def _combine_page_and_component_elements(
        self, page_elements: list[Element], component_elements: list[Element]
    ) -> list[Element]:
        combined: list[Element] = []
        cursor = 0
        for page_element in page_elements:
            page_number = _extra(page_element).get("page_number")
            run_start = cursor
            texts: list[str] = []
            media: list[dict[str, Any]] = []
            while cursor < len(component_elements):
                component = component_elements[cursor]
                component_page = _extra(component).get("page_number")
                if component_page is not None and component_page != page_number:
                    break
                if component_page is not None:
                    texts.append(component.text)
                    media.extend(_extra(component).get("media") or [])
                cursor += 1
            page_copy = page_element.model_copy(deep=True)
            page_copy.text = page_copy.text + "\n\n" + "\n".join(texts)
            page_copy.metadata.media = self._deduplicate_media(list(page_copy.metadata.media) + media)
            combined.append(page_copy)
            combined.extend(component_elements[run_start:cursor])
        combined.extend(component_elements[cursor:])
        return combined

    def _deduplicate_media(self, media_list: list[dict[str, Any]]) -> list[dict[str, Any]]:
        seen: set[Any] = set()
        kept: list[dict[str, Any]] = []
        for item in media_list:
            media_id = item.get("media_id")
            if media_id and media_id in seen:
                continue
            if media_id:
                seen.add(media_id)
            kept.append(item)
        return kept
