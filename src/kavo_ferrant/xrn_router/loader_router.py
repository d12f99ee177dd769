"""Tells which kind of loader should read a source: by extension, JSON shape and content probes."""

from __future__ import annotations

import json
import os
from collections.abc import Mapping
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager
from kavo_multimodal.utils.audio_to_text_utils import get_audio_from_file_path

from kavo_ferrant.loader.csv.pandas_loader import CSV_VARIANTS
from kavo_ferrant.loader.html.html_base_loader import PAGE_EXTENSIONS
from kavo_ferrant.loader.html.utils.html_utils import is_html_json
from kavo_ferrant.loader.image.image_loader import ImageLoader
from kavo_ferrant.loader.json.json_elements_loader import JSON
from kavo_ferrant.loader.txt.txt_loader import TXTLoader
from kavo_ferrant.loader.video.video_loader_utils import is_supported_video_file
from kavo_ferrant.loader.xlsx.openpyxl_loader import XLSX_VARIANTS
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import DOCX, HTML, PDF, PPTX
from kavo_ferrant.model.loader_type import LOADER_TYPE_KEY, LoaderType
from kavo_ferrant.xrn_router._paths import is_regular_file, last_extension
from kavo_ferrant.xrn_router._patterns import YOUTUBE_PATTERN
from kavo_ferrant.xrn_router.base_xrn_router import BaseXRNRouter

_YOUTUBE_PATTERN = YOUTUBE_PATTERN

_SINGLE_EXTENSIONS = {
    PDF: LoaderType.PDF_LOADER,
    DOCX: LoaderType.DOCX_LOADER,
    PPTX: LoaderType.PPTX_LOADER,
    HTML: LoaderType.HTML_LOADER,
    **{extension.removeprefix("."): LoaderType.HTML_LOADER for extension in PAGE_EXTENSIONS},
}
_WAYLINE_METADATA_KEYS = ("page", "page_size", "total_items", "total_pages", "source_integrity")
_QUILLO_KEYS = ("source", "markdown", "html", "metadata", "json", "fetched_at")


class LoaderRouter(BaseXRNRouter):
    """Answers the loader type for a video-site URL or an existing file; the caller's overrides win."""

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.txt_loader = TXTLoader()
        self.image_loader = ImageLoader()

    def route(self, source: str | os.PathLike[str], *args: Any, **kwargs: Any) -> dict[str, Any]:
        """``source``, a file path or video-site URL, to ``{"loader_type": LoaderType}``: a PDF file gives
        ``LoaderType.PDF_LOADER`` (``"pdf_loader"``), anything unknown ``UNCATEGORIZED``; raises nothing."""
        self.logger.debug("Routing source: " + str(source))
        if not isinstance(source, str):
            detected = LoaderType.UNCATEGORIZED
        elif self._is_youtube_url(source):
            detected = LoaderType.AUDIO_LOADER
        elif is_regular_file(source):
            detected = self._determine_loader_type(source)
        else:
            detected = LoaderType.UNCATEGORIZED
        loader_type = _apply_overrides(detected, kwargs.get("loader_type_overrides"))
        self.logger.debug("Successfully routed source: " + str(source) + " to loader type: " + str(loader_type))
        return {LOADER_TYPE_KEY: loader_type}

    def _is_youtube_url(self, source: str) -> bool:
        return _YOUTUBE_PATTERN.match(source) is not None

    def _determine_loader_type(self, source: str) -> LoaderType:
        # Extensions compare without regard to case, as the loaders' own extension checks do.
        extension = last_extension(source).lower()
        if extension in _SINGLE_EXTENSIONS:
            return _SINGLE_EXTENSIONS[extension]
        if extension in CSV_VARIANTS:
            return LoaderType.CSV_LOADER
        if extension in XLSX_VARIANTS:
            return LoaderType.XLSX_LOADER
        if extension == JSON:
            return self._determine_json_loader_type(source)
        return self._probe_content(source)

    def _probe_content(self, source: str) -> LoaderType:
        if get_audio_from_file_path(source):
            return LoaderType.AUDIO_LOADER
        if is_supported_video_file(source):
            return LoaderType.VIDEO_LOADER
        if self.image_loader.is_image_file(source):
            return LoaderType.IMAGE_LOADER
        if self.txt_loader.is_text_file(source):
            return LoaderType.TXT_LOADER
        return LoaderType.UNCATEGORIZED

    def _determine_json_loader_type(self, source: str) -> LoaderType:
        try:
            with open(source, encoding="utf-8") as file:
                data = json.load(file)
        except Exception as error:
            self.logger.info("Failed to load JSON file: " + source + " with error: " + str(error))
            return LoaderType.TXT_LOADER
        if isinstance(data, dict):
            return self._json_object_loader_type(data)
        if isinstance(data, list) and self._is_json_elements(data):
            return LoaderType.JSON_ELEMENTS_LOADER
        return LoaderType.TXT_LOADER

    def _json_object_loader_type(self, data: dict[str, Any]) -> LoaderType:
        shapes = (
            (self._is_wayline_scrape_json, LoaderType.WAYLINE_SCRAPE_JSON_LOADER),
            (self._is_wayline_json, LoaderType.WAYLINE_JSON_LOADER),
            (self._is_quillo_json, LoaderType.QUILLO_JSON_LOADER),
            (self._is_google_docs_json, LoaderType.GOOGLE_DOCS_LOADER),
            (is_html_json, LoaderType.HTML_LOADER),
        )
        for test, loader_type in shapes:
            if test(data):
                return loader_type
        return LoaderType.TXT_LOADER

    def _is_wayline_scrape_json(self, data: dict[str, Any]) -> bool:
        scrape = data.get("wayline_scrape_result")
        if not isinstance(scrape, dict) or not isinstance(data.get("element_metadata"), dict):
            return False
        content = scrape.get("content")
        return isinstance(content, list) and len(content) > 0 and all(isinstance(item, dict) for item in content)

    def _is_wayline_json(self, data: dict[str, Any]) -> bool:
        metadata = data.get("metadata")
        if not isinstance(data.get("data"), list) or not isinstance(metadata, dict):
            return False
        if not all(key in metadata for key in _WAYLINE_METADATA_KEYS):
            return False
        return isinstance(metadata["source_integrity"], list)

    def _is_quillo_json(self, data: dict[str, Any]) -> bool:
        if not all(key in data for key in _QUILLO_KEYS):
            return False
        return isinstance(data["source"], str) and isinstance(data["metadata"], dict) and isinstance(data["fetched_at"], str)

    def _is_google_docs_json(self, data: dict[str, Any]) -> bool:
        if "documentId" not in data:
            return False
        if _has_content_array(data.get("body")):
            return True
        tabs = data.get("tabs", [])
        # A "tabs" that is no array, or a "documentTab" that is no object, is not a Docs export.
        if not isinstance(tabs, list):
            return False
        for tab in tabs:
            if not isinstance(tab, dict):
                continue
            document_tab = tab.get("documentTab", {})
            if isinstance(document_tab, dict) and _has_content_array(document_tab.get("body")):
                return True
        return False

    def _is_json_elements(self, elements: list[dict[str, Any]]) -> bool:
        try:
            Element.from_list_dict(elements)
        except Exception:
            return False
        return True


def _has_content_array(body: Any) -> bool:
    return isinstance(body, dict) and isinstance(body.get("content"), list)


def _apply_overrides(detected: LoaderType, overrides: Any) -> Any:
    if not overrides:
        return detected
    if not isinstance(overrides, Mapping):
        raise TypeError(
            "loader_type_overrides must be a mapping from detected to returned loader type, not "
            + type(overrides).__name__
        )
    return overrides.get(detected, detected)
