"""The element record, its structure words and its conversions to dicts and chunks."""

from __future__ import annotations

from collections.abc import Mapping
from typing import Any

from kavo_core.schema import Chunk
from pydantic import BaseModel, StrictStr

from kavo_ferrant.model.element_metadata import ElementMetadata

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

STRUCTURE_METADATA_KEY = "structure"


class Element(BaseModel):
    """A piece of text with its structure word and metadata, the unit every step exchanges."""

    text: StrictStr
    structure: StrictStr = UNCATEGORIZED_TEXT
    metadata: ElementMetadata

    @staticmethod
    def to_list_dict(elements: list[Element]) -> list[dict[str, Any]]:
        return [
            {"text": element.text, "structure": element.structure, "metadata": element.metadata.model_dump()}
            for element in elements
        ]

    @staticmethod
    def from_dict(element: Mapping[str, Any]) -> Element:
        text = element["text"]
        structure = element.get("structure", UNCATEGORIZED_TEXT)
        metadata = _metadata_from_mapping(element["metadata"])
        return Element(text=text, structure=structure, metadata=metadata)

    @staticmethod
    def from_list_dict(elements: list[Mapping[str, Any]]) -> list[Element]:
        return [Element.from_dict(element) for element in elements]

    def to_chunk(self) -> Chunk:
        metadata = self.metadata.model_dump()
        metadata[STRUCTURE_METADATA_KEY] = self.structure
        chunk_id = getattr(self.metadata, "chunk_id", None)
        if not chunk_id:
            raise AttributeError("Missing required metadata field: 'chunk_id'")
        return Chunk(content=self.text, metadata=metadata, id=chunk_id)

    @staticmethod
    def from_chunk(chunk: Chunk) -> Element:
        metadata = dict(chunk.metadata)
        structure = metadata.pop(STRUCTURE_METADATA_KEY, UNCATEGORIZED_TEXT)
        return Element(text=chunk.content, structure=structure, metadata=metadata)

    @staticmethod
    def to_list_chunk(elements: list[Element]) -> list[Chunk]:
        return [element.to_chunk() for element in elements]

    @staticmethod
    def from_list_chunk(chunks: list[Chunk]) -> list[Element]:
        return [Element.from_chunk(chunk) for chunk in chunks]


def _metadata_from_mapping(metadata: Any) -> ElementMetadata:
    if not isinstance(metadata, Mapping):
        raise TypeError(
            f"Element metadata must be a mapping of metadata keys to values, "
            f"got {type(metadata).__name__}: {metadata!r}"
        )
    non_string_keys = [key for key in metadata if not isinstance(key, str)]
    if non_string_keys:
        raise TypeError(f"Element metadata keys must be strings, got {non_string_keys!r}")
    return ElementMetadata(**metadata)
