"""Loads a Google Docs API document JSON file: tabs, headers and footers, lists, tables and images.

The walk over the document is the engine's. It runs twice: first it lists the images it reaches,
which are then fetched one by one; then, given each image's media id or none, it composes the
elements, whose records are built here.
"""

from __future__ import annotations

import base64
import json
import logging
import os
import sys
from dataclasses import dataclass
from typing import Any

import requests
from kavo_core.schema.multimodal import Media, MediaContentType, MediaType

from kavo_ferrant import _native
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import TableTooLargeError, UnreadableExportError
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.loader_utils import create_base_element_metadata, validate_file_extension
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import GOOGLE_DOCS, ElementMetadata
from kavo_ferrant.utils.http_deadline import FetchDeadline, session_with_deadlines
from kavo_ferrant.utils.table_utils import markdown_pipe_table
from kavo_ferrant.utils.url_credentials import hide_password
from kavo_ferrant.utils.watchdog import check_deadline_seconds

_walk = _native.google_docs

logger = logging.getLogger(__name__)

_REQUEST_TIMEOUT_SECONDS = 30
_IMAGE_DEADLINE_SECONDS = 120
_DEFAULT_NAMED_STYLE = _walk.DEFAULT_NAMED_STYLE
_SECTION_VARIANT_DEFAULT = _walk.SECTION_VARIANT_DEFAULT
_SECTION_VARIANT_FIRST_PAGE = _walk.SECTION_VARIANT_FIRST_PAGE
_SECTION_VARIANT_EVEN_PAGE = _walk.SECTION_VARIANT_EVEN_PAGE
_PLACEHOLDER_EQUATION = _walk.PLACEHOLDER_EQUATION
_SHEETS_CHART_BASE_URL = _walk.SHEETS_CHART_BASE_URL
_UNORDERED_GLYPH_TYPES = frozenset(_walk.UNORDERED_GLYPH_TYPES)

_MAX_IMAGE_BYTES = 50 * 1024 * 1024
_MAX_NESTING_DEPTH = 200
_MAX_TABLE_CELLS = 5_000_000
_MAX_TABLE_TEXT_BYTES = 100_000_000
_DOWNLOAD_CHUNK_BYTES = 64 * 1024

_TEXT, _IMAGE, _TABLE = 0, 1, 2
_WALK_ERRORS: dict[str, type[Exception]] = {"type": TypeError, "key": KeyError, "value": ValueError}

MediaItem = dict[str, Any]
ListCounters = dict[tuple[str, int], int]


class ImageTooLargeError(requests.RequestException):
    """An image body longer than the loader's byte cap."""


@dataclass
class _Walk:
    result: Any
    media: list[MediaItem | None]  # one per image reached, in order; none after a failed download
    extras: list[tuple[str | None, str | None]]  # tab title and section variant of each section


class GoogleDocsJSONLoader(BaseLoader):
    """Turns a Docs API `documents` resource, tabbed or single-body, into elements in reading order."""

    file_error = UnreadableExportError

    def __init__(
        self,
        max_image_bytes: int = _MAX_IMAGE_BYTES,
        max_nesting_depth: int = _MAX_NESTING_DEPTH,
        image_timeout: float = _REQUEST_TIMEOUT_SECONDS,
        image_deadline: float = _IMAGE_DEADLINE_SECONDS,
        max_table_cells: int = _MAX_TABLE_CELLS,
        max_table_text_bytes: int = _MAX_TABLE_TEXT_BYTES,
    ) -> None:
        """``image_timeout`` bounds each connect and read of an image, ``image_deadline`` its whole download.

        Both in seconds. ``max_table_cells`` bounds the grids of a document's tables together, nested
        ones too: each grid has its rows times its widest row of cells (a row at least one).
        ``max_table_text_bytes`` bounds the UTF-8 text those grids hold, a merged cell's text
        counted at every position it fills.
        """
        super().__init__()
        self.max_image_bytes = max_image_bytes
        self.max_nesting_depth = max_nesting_depth
        self.max_table_cells = _check_count("max_table_cells", max_table_cells)
        self.max_table_text_bytes = _check_count("max_table_text_bytes", max_table_text_bytes)
        self.image_timeout = image_timeout
        self.image_deadline = check_deadline_seconds("image_deadline", image_deadline)

    @validate_file_extension("json")
    def load(
        self, source: str | os.PathLike[str], loaded_elements: list[dict[str, Any]] | None = None, **kwargs: Any
    ) -> list[dict[str, Any]]:
        with opened_file(source) as file:
            data = file.read()
        base_metadata = create_base_element_metadata(kwargs.get("original_source") or source, GOOGLE_DOCS)
        walk = self._run_walk("document", data)
        title, document_id, records = walk.result
        document_extra: dict[str, Any] = {}
        if title:
            document_extra["document_title"] = title
        if document_id:
            document_extra["document_id"] = document_id
        elements = self._build_elements(records, walk, base_metadata, document_extra)
        return [*(loaded_elements or []), *Element.to_list_dict(elements)]

    def _extract_tab_elements(self, tab: dict, base_metadata: ElementMetadata, doc_extra: dict) -> list[Element]:
        return self._walk_elements("tab", _arguments(tab), None, base_metadata, doc_extra)

    def _extract_document_tab_elements(
        self, doc_or_tab: dict, base_metadata: ElementMetadata, shared_extra: dict
    ) -> list[Element]:
        return self._walk_elements("document_tab", _arguments(doc_or_tab), None, base_metadata, shared_extra)

    def _extract_section_elements(
        self,
        section_content: list,
        inline_objects: dict,
        positioned_objects: dict,
        footnotes: dict,
        lists: dict,
        list_counters: ListCounters,
        element_metadata: ElementMetadata,
        section_structure: str,
        shared_extra: dict,
    ) -> list[Element]:
        arguments = _arguments(section_content, inline_objects, positioned_objects, footnotes, lists, section_structure)
        return self._walk_elements("section", arguments, list_counters, element_metadata, shared_extra)

    def _extract_paragraph_elements(
        self,
        paragraph: dict,
        inline_objects: dict,
        positioned_objects: dict,
        footnotes: dict,
        lists: dict,
        list_counters: ListCounters,
        element_metadata: ElementMetadata,
        section_structure: str,
        shared_extra: dict,
    ) -> list[Element]:
        arguments = _arguments(paragraph, inline_objects, positioned_objects, footnotes, lists, section_structure)
        return self._walk_elements("paragraph_elements", arguments, list_counters, element_metadata, shared_extra)

    def _extract_table_element(
        self,
        table_data: dict,
        inline_objects: dict,
        positioned_objects: dict,
        footnotes: dict,
        lists: dict,
        list_counters: ListCounters,
        element_metadata: ElementMetadata,
        shared_extra: dict,
    ) -> Element | None:
        arguments = _arguments(table_data, inline_objects, positioned_objects, footnotes, lists)
        walk = self._run_walk("table_element", arguments, list_counters)
        if walk.result is None:
            return None
        [element] = self._build_elements([walk.result], walk, element_metadata, shared_extra)
        return element

    def _build_table_grid(
        self,
        table_data: dict,
        inline_objects: dict,
        positioned_objects: dict,
        footnotes: dict,
        lists: dict,
        list_counters: ListCounters,
    ) -> list[list[str]]:
        arguments = _arguments(table_data, inline_objects, positioned_objects, footnotes, lists)
        return self._run_walk("table_grid", arguments, list_counters).result

    def _fill_row_into_grid(
        self,
        row: dict,
        row_idx: int,
        n_rows: int,
        n_cols: int,
        grid: list[list[str]],
        row_span_carry: dict[tuple[int, int], str],
        inline_objects: dict,
        positioned_objects: dict,
        footnotes: dict,
        lists: dict,
        list_counters: ListCounters,
    ) -> None:
        carry = [[r, c, text] for (r, c), text in row_span_carry.items()]
        arguments = _arguments(
            row, row_idx, n_rows, n_cols, grid, carry, inline_objects, positioned_objects, footnotes, lists
        )
        filled, carried = self._run_walk("fill_row", arguments, list_counters).result
        grid[row_idx][:] = filled[row_idx]
        row_span_carry.clear()
        row_span_carry.update({(r, c): text for r, c, text in carried})

    def _extract_cell_text(
        self,
        cell_content: list,
        inline_objects: dict,
        positioned_objects: dict,
        footnotes: dict,
        lists: dict,
        list_counters: ListCounters,
    ) -> str:
        arguments = _arguments(cell_content, inline_objects, positioned_objects, footnotes, lists)
        return self._run_walk("cell_text", arguments, list_counters).result

    def _build_paragraph_text(
        self, elements: list, inline_objects: dict, footnotes: dict
    ) -> tuple[str, list[MediaItem], list[str]]:
        walk = self._run_walk("paragraph_text", _arguments(elements, inline_objects, footnotes))
        text, media, links = walk.result
        return text, [walk.media[index] for index in media], links

    def _process_paragraph_element(
        self, element: dict, inline_objects: dict, footnotes: dict
    ) -> tuple[str, MediaItem | None, str | None]:
        walk = self._run_walk("paragraph_element", _arguments(element, inline_objects, footnotes))
        text, media, link = walk.result
        return text, None if media is None else walk.media[media], link

    def _process_simple_element(self, element: dict) -> tuple[str, str | None]:
        return self._run_walk("simple_element", _arguments(element)).result

    def _format_person_element(self, person: dict) -> str:
        return self._run_walk("person", _arguments(person)).result

    def _format_rich_link_element(self, rich_link: dict) -> tuple[str, str]:
        return self._run_walk("rich_link", _arguments(rich_link)).result

    def _format_text_run(self, text_run: dict) -> tuple[str, str | None]:
        return self._run_walk("text_run", _arguments(text_run)).result

    def _resolve_inline_object(self, element: dict, inline_objects: dict) -> tuple[str | None, MediaItem | None]:
        return self._embedded(self._run_walk("inline_object", _arguments(element, inline_objects)))

    def _resolve_positioned_image(
        self, object_id: str, positioned_objects: dict
    ) -> tuple[str | None, MediaItem | None]:
        return self._embedded(self._run_walk("positioned_image", _arguments(object_id, positioned_objects)))

    def _resolve_embedded_object(self, embedded_obj: dict, object_id: str) -> tuple[str | None, MediaItem | None]:
        return self._embedded(self._run_walk("embedded_object", _arguments(embedded_obj, object_id)))

    def _build_image_element_text(self, media_dict: MediaItem) -> str:
        return _walk.image_element_text(
            media_dict["media_id"], media_dict.get("image_title", ""), media_dict.get("image_description", "")
        )

    def _download_image_as_base64(self, url: str, object_id: str) -> str | None:
        """The image body as base64 text, or none when the request fails or the body passes the cap."""
        try:
            deadline = FetchDeadline(self.image_deadline, "image_deadline")
            with deadline.cutting(), session_with_deadlines() as session:
                with session.get(url, timeout=self.image_timeout, stream=True) as response:
                    response.raise_for_status()
                    body = _read_capped(response, self.max_image_bytes)
        except requests.RequestException as error:
            logger.warning("Skipping image %s: request failed — %s", object_id, hide_password(str(error), url))
            return None
        return base64.b64encode(body).decode("ascii")

    def _resolve_footnote_text(self, footnote_id: str, footnote_number: str, footnotes: dict) -> str:
        return self._run_walk("footnote_text", _arguments(footnote_id, footnote_number, footnotes)).result

    def _apply_bullet_prefix(self, text: str, bullet: dict, lists: dict, list_counters: ListCounters) -> str:
        return self._run_walk("bullet_prefix", _arguments(text, bullet, lists), list_counters).result

    def _find_header_row_index(self, table_data: dict) -> int:
        return self._run_walk("header_row_index", _arguments(table_data)).result

    def _run_walk(self, operation: str, data: bytes, list_counters: ListCounters | None = None) -> _Walk:
        """Both walks of one engine operation, with the downloads of the images it reaches between them."""
        counters = [(list_id, level, count) for (list_id, level), count in (list_counters or {}).items()]
        limits = (self.max_nesting_depth, self.max_table_cells, self.max_table_text_bytes)
        _, images, error, _, _ = _walk.run(operation, data, None, counters, *limits)
        media = [self._media_item(*image) for image in images]
        if error is not None:
            _raise_walk_error(*error, data)
        media_ids = [None if item is None else item["media_id"] for item in media]
        result, _, error, extras, counters_out = _walk.run(operation, data, media_ids, counters, *limits)
        if error is not None:
            _raise_walk_error(*error, data)
        if list_counters is not None:
            list_counters.update({(list_id, level): count for list_id, level, count in counters_out})
        return _Walk(result, media, extras)

    def _walk_elements(
        self,
        operation: str,
        arguments: bytes,
        list_counters: ListCounters | None,
        element_metadata: ElementMetadata,
        shared_extra: dict,
    ) -> list[Element]:
        walk = self._run_walk(operation, arguments, list_counters)
        return self._build_elements(walk.result, walk, element_metadata, shared_extra)

    def _media_item(self, object_id: str, url: str, title: str, description: str) -> MediaItem | None:
        content = self._download_image_as_base64(url, object_id)
        if not content:
            return None
        media = Media(media_type=MediaType.IMAGE, media_content=content, media_content_type=MediaContentType.BASE64)
        return {**media.model_dump(), "image_title": title, "image_description": description}

    def _embedded(self, walk: _Walk) -> tuple[str | None, MediaItem | None]:
        text, media = walk.result
        return text, None if media is None else walk.media[media]

    def _build_elements(
        self, records: list[tuple], walk: _Walk, base_metadata: ElementMetadata, shared_extra: dict
    ) -> list[Element]:
        base = base_metadata.model_dump()
        extras = [_section_extra(shared_extra, tab_title, variant) for tab_title, variant in walk.extras]
        elements = []
        for kind, text, structure, extra, named_style, heading_id, list_id, level, media, links, raw_table, header in records:
            own: dict[str, Any] = {}
            if kind == _TEXT:
                own["named_style_type"] = named_style
                if heading_id is not None:
                    own["heading_id"] = heading_id
                if list_id is not None:
                    own["list_id"] = list_id
                    own["list_nesting_level"] = level
                if media:
                    own["media"] = [walk.media[index] for index in media]
                if links:
                    own["links"] = links
            elif kind == _IMAGE:
                own["media"] = [walk.media[media[0]]]
            else:
                text = _table_markdown(raw_table, header)
                own["raw_table"] = raw_table
            metadata = ElementMetadata(**base, **extras[extra], **own)
            elements.append(Element(text=text, structure=structure, metadata=metadata))
        return elements


def _arguments(*values: Any) -> bytes:
    return json.dumps(values, ensure_ascii=False).encode("utf-8")


def _section_extra(shared_extra: dict, tab_title: str | None, section_variant: str | None) -> dict[str, Any]:
    extra = dict(shared_extra)
    if tab_title is not None:
        extra["tab_title"] = tab_title
    if section_variant is not None:
        extra["section_variant"] = section_variant
    return extra


def _table_markdown(raw_table: list[list[str]], header: int) -> str:
    data_rows = raw_table[:header] + raw_table[header + 1 :]
    return markdown_pipe_table(data_rows, headers=raw_table[header])


def _read_capped(response: requests.Response, cap: int) -> bytes:
    declared = response.headers.get("Content-Length")
    if declared is not None and declared.isdigit() and int(declared) > cap:
        raise ImageTooLargeError(f"image body of {declared} bytes is larger than the cap of {cap} bytes")
    body = bytearray()
    for chunk in response.iter_content(_DOWNLOAD_CHUNK_BYTES):
        body += chunk
        if len(body) > cap:
            raise ImageTooLargeError(f"image body is larger than the cap of {cap} bytes")
    return bytes(body)


def _check_count(name: str, value: Any) -> int:
    if type(value) is not int or value < 0:
        raise ValueError(f"{name} must be a whole number of at least 0, got {value!r}")
    return min(value, sys.maxsize)


def _raise_walk_error(kind: str, message: str, data: bytes) -> None:
    """Raise a walk error as Python's own: JSON and decoding errors as its JSON reader gives them."""
    if kind in ("json", "utf8"):
        json.loads(data.decode("utf-8"))
        raise ValueError(f"Google Docs JSON holds a value that the document reader does not take: {message}")
    if kind == "table":
        raise TableTooLargeError(message, component=GoogleDocsJSONLoader.__name__)
    raise _WALK_ERRORS[kind](message)
