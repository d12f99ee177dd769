"""Elements as the dicts that `Element.to_list_dict` gives, built without the records: a reader process builds
them so and does without pydantic, and the host takes them as they come."""

from __future__ import annotations

import sys
import uuid
from typing import Any

PAGE = "page"
HEADER = "header"
TITLE = "title"
HEADING = ("heading", "heading 1", "heading 2", "heading 3", "heading 4", "heading 5", "heading 6")
MAX_HEADING_LEVEL = 6
PARAGRAPH = "paragraph"
FOOTER = "footer"
FOOTNOTE = "footnote"
TABLE = "table"
IMAGE = "image"
AUDIO = "audio"
VIDEO = "video"
UNCATEGORIZED_TEXT = "uncategorized"

_MEDIA_MODULE = "kavo_core.schema.multimodal"


def element_dict(text: str, structure: str, metadata: dict[str, Any]) -> dict[str, Any]:
    """An element's dict; `metadata` starts with the base fields (see `base_fields`)."""
    return {"text": text, "structure": structure, "metadata": metadata}


def base_fields(metadata: Any) -> dict[str, str]:
    """The fields every element's metadata starts with, from a metadata record or its dict."""
    if isinstance(metadata, dict):
        return {"source": metadata["source"], "source_type": metadata["source_type"],
                "loaded_datetime": metadata["loaded_datetime"]}  # fmt: skip
    return {"source": metadata.source, "source_type": metadata.source_type, "loaded_datetime": metadata.loaded_datetime}


def image_media(content_base64: str) -> dict[str, Any]:
    """The dict of an image medium held as base64 text, with a fresh id, as the media record dumps it."""
    return {
        "media_id": f"{IMAGE}_{uuid.uuid4()}",
        "media_type": _media_word(_MediaType, IMAGE),
        "media_content": content_base64,
        "media_content_type": _media_word(_MediaContentType, "base64"),
    }


class _MediaWord(str):
    """A value of one of the media records' enums where their module is not imported: unpickled, it is that
    enum's member."""

    enum_name = ""

    def __reduce__(self) -> tuple[Any, ...]:
        return _media_enum, (self.enum_name, str(self))


class _MediaType(_MediaWord):
    enum_name = "MediaType"


class _MediaContentType(_MediaWord):
    enum_name = "MediaContentType"


def _media_word(kind: type[_MediaWord], value: str) -> Any:
    module = sys.modules.get(_MEDIA_MODULE)
    return kind(value) if module is None else _media_enum(kind.enum_name, value)


def _media_enum(name: str, value: str) -> Any:
    from kavo_core.schema import multimodal

    return getattr(multimodal, name)(value)
