"""Removes media items by declared MIME type or URL extension, with their text references."""

from __future__ import annotations

import re
from typing import Any
from urllib.parse import parse_qsl, unquote, urlparse

from kavo_core.schema.multimodal import MediaContentType
from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.model.element import AUDIO, IMAGE, VIDEO, Element
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.exceptions import InvalidConfigError
from kavo_ferrant.utils.element_checks import check_element_dicts
from kavo_ferrant.utils.exception_utils import normalize_errors

MAX_MEDIA_CONTENT_LOG_LENGTH = 50
_SPACE_PATTERN = re.compile(r" +")
_NEWLINE_PATTERN = re.compile(r"\n\s*\n")

_MEDIA_STRUCTURES = (IMAGE, VIDEO, AUDIO)
_DATA_URL_HEAD = "data:"
_URL_PARAMETER = "url"


class MediaFilterParser(BaseParser):
    """Filters `metadata.media` from the content strings alone; it never fetches anything."""

    @normalize_errors
    def __init__(self, filtered_mime_types: list[str], filtered_extensions: list[str]) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)
        if not filtered_mime_types and not filtered_extensions:
            raise InvalidConfigError(
                "No media type or file extension was selected for filtering. "
                "Please provide at least one MIME type or file extension.",
                component=type(self).__name__,
            )
        self.filtered_mime_types = [mime_type.lower() for mime_type in filtered_mime_types]
        self.filtered_extensions = [extension.lower() for extension in filtered_extensions]

    @normalize_errors
    def parse(self, loaded_elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        check_element_dicts(loaded_elements, f"{type(self).__name__}.parse")
        elements = Element.from_list_dict(loaded_elements)
        filtered_ids: list[str] = []
        media_count = 0
        kept_elements = []
        for element in elements:
            media = getattr(element.metadata, "media", None)
            if isinstance(media, list) and media:
                media_count += len(media)
                kept, element_filtered = self._filter_media(media, element.metadata.source)
                filtered_ids.extend(element_filtered)
                if kept:
                    element.metadata.media = kept
                else:
                    delattr(element.metadata, "media")
                if element.text:
                    element.text = self._remove_media_references(element.text, element_filtered)
            remaining = getattr(element.metadata, "media", None)
            if element.structure in _MEDIA_STRUCTURES and not (isinstance(remaining, list) and remaining):
                self.logger.debug(
                    "Removing element with structure in media types that has no media (source=%s, structure=%s)",
                    element.metadata.source,
                    element.structure,
                )
                continue
            kept_elements.append(element)
        if media_count > 0:
            self.logger.info(
                "MediaFilterParser filtered %d out of %d media items (%d remaining) from source=%s. Filtered media IDs: %s",
                len(filtered_ids),
                media_count,
                media_count - len(filtered_ids),
                elements[0].metadata.source,
                ", ".join(dict.fromkeys(filtered_ids)) or "none",
            )
        return Element.to_list_dict(kept_elements)

    def _filter_media(self, media: list[dict[str, Any]], source: str) -> tuple[list[dict[str, Any]], list[str]]:
        kept: list[dict[str, Any]] = []
        filtered_ids: list[str] = []
        for item in media:
            content = item["media_content"]
            content_type = item["media_content_type"]
            media_id = item["media_id"]
            if content and self._should_filter_media(content, content_type, media_id):
                filtered_ids.append(media_id)
                shown = content[:MAX_MEDIA_CONTENT_LOG_LENGTH] + "..." if len(content) > MAX_MEDIA_CONTENT_LOG_LENGTH else content
                self.logger.debug("Filtering out media (media_id=%s, source=%s): %s", media_id, source, shown)
            else:
                kept.append(item)
        return kept, filtered_ids

    def _should_filter_media(self, src: str, media_content_type: Any, media_id: str) -> bool:
        if not src:
            return False
        lowered = src.lower().strip()
        if lowered.startswith(_DATA_URL_HEAD) and self._matches_mime_type(lowered):
            return True
        if media_content_type != MediaContentType.URL:
            return False
        try:
            return self._file_extension_in_url(src)
        except ValueError as error:
            self.logger.warning("Error parsing URL (media_id=%s): %s: %s", media_id, src, error)
            return False

    def _file_extension_in_url(self, url: str) -> bool:
        parts = urlparse(url)
        if parts.path and self._matches_extension(parts.path):
            return True
        if not parts.query:
            return False
        for name, value in parse_qsl(parts.query):
            if name != _URL_PARAMETER:
                continue
            nested_path = urlparse(unquote(value)).path
            if nested_path and self._matches_extension(nested_path):
                return True
        return False

    def _matches_mime_type(self, mime_string: str) -> bool:
        mime_type = mime_string.split(";", 1)[0].split(",", 1)[0].strip()
        if mime_type.startswith(_DATA_URL_HEAD):
            mime_type = mime_type[len(_DATA_URL_HEAD) :].strip()
        return mime_type.lower() in self.filtered_mime_types

    def _matches_extension(self, path: str) -> bool:
        lowered = path.lower()
        return any(lowered.endswith(extension) for extension in self.filtered_extensions)

    def _remove_media_references(self, text: str, filtered_media_ids: list[str]) -> str:
        if not filtered_media_ids:
            return text
        for media_id in filtered_media_ids:
            text = text.replace("[" + media_id + "]", "")
        text = _NEWLINE_PATTERN.sub("\n", text)
        text = _SPACE_PATTERN.sub(" ", text)
        return text.strip()
