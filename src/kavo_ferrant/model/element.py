"""The element record, its structure words and its conversions to dicts and chunks."""

from __future__ import annotations

import functools
from collections.abc import Mapping
from typing import Any

from kavo_core.schema import Chunk
from pydantic import BaseModel, StrictStr, ValidationError
from pydantic_core import CoreSchema, SchemaSerializer, SchemaValidator, core_schema

from kavo_ferrant.model.element_dicts import (  # noqa: F401  (the structure words are this module's too)
    AUDIO,
    FOOTER,
    FOOTNOTE,
    HEADER,
    HEADING,
    IMAGE,
    MAX_HEADING_LEVEL,
    PAGE,
    PARAGRAPH,
    TABLE,
    TITLE,
    UNCATEGORIZED_TEXT,
    VIDEO,
)
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc

STRUCTURE_METADATA_KEY = "structure"


class Element(BaseModel):
    """A piece of text with its structure word and metadata, the unit every step exchanges."""

    text: StrictStr
    structure: StrictStr = UNCATEGORIZED_TEXT
    metadata: ElementMetadata

    @staticmethod
    @paused_cyclic_gc()
    def to_list_dict(elements: list[Element]) -> list[dict[str, Any]]:
        to_dict = _element_dicts().to_python
        return [to_dict(element, warnings=False) for element in elements]

    @staticmethod
    def from_dict(element: Mapping[str, Any]) -> Element:
        try:
            return _elements_of_dicts().validate_python(element)
        except ValidationError:
            return _checked_element(element)

    @staticmethod
    @paused_cyclic_gc()
    def from_list_dict(elements: list[Mapping[str, Any]]) -> list[Element]:
        if type(elements) is list:
            of_dict = _elements_of_dicts().validate_python
            try:
                return [of_dict(element) for element in elements]
            except ValidationError:
                pass
        return [_checked_element(element) for element in elements]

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
    @paused_cyclic_gc()
    def to_list_chunk(elements: list[Element]) -> list[Chunk]:
        return [element.to_chunk() for element in elements]

    @staticmethod
    @paused_cyclic_gc()
    def from_list_chunk(chunks: list[Chunk]) -> list[Element]:
        return [Element.from_chunk(chunk) for chunk in chunks]


def _checked_element(element: Mapping[str, Any]) -> Element:
    """Reads the keys one by one, so that each fault gets the error the caller expects."""
    text = element["text"]
    structure = element.get("structure", UNCATEGORIZED_TEXT)
    metadata = _metadata_from_mapping(element["metadata"])
    return Element(text=text, structure=structure, metadata=metadata)


def _element_dict(element: Element) -> dict[str, Any]:
    return {"text": element.text, "structure": element.structure, "metadata": element.metadata.model_dump()}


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


# The conversions run one validator or serializer call per element, built from the records' own
# schemas with two changes: the metadata must be a dict (a record or other mapping goes the
# checked way, which rejects a record as the caller expects instead of sharing it), and it dumps
# by its own class, as `model_dump` does for a subclass. Any input the validator refuses takes the
# checked way, which raises the error the caller expects. Both are built as top-level schemas:
# nested in a list, the engine would put the models' own validators in their place.


def _element_schema_with_metadata(metadata_schema: CoreSchema) -> CoreSchema:
    schema = dict(Element.__pydantic_core_schema__)
    fields_schema = dict(schema["schema"])
    fields = dict(fields_schema["fields"])
    fields["metadata"] = {**fields["metadata"], "schema": metadata_schema}
    fields_schema["fields"] = fields
    schema["schema"] = fields_schema
    return schema  # type: ignore[return-value]


@functools.cache
def _elements_of_dicts() -> SchemaValidator:
    metadata = core_schema.chain_schema(
        [core_schema.is_instance_schema(dict), ElementMetadata.__pydantic_core_schema__]
    )
    # An element record handed in is read again field by field, and fails on its metadata record.
    return SchemaValidator({**_element_schema_with_metadata(metadata), "revalidate_instances": "always"})


@functools.cache
def _element_dicts() -> SchemaSerializer:
    return SchemaSerializer(_element_schema_with_metadata(core_schema.any_schema()))
