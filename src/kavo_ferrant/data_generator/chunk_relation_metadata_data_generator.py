"""Gives every element of a list the chunk chain metadata, one element per chunk."""

from __future__ import annotations

import uuid
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.data_generator.base_data_generator import BaseDataGenerator
from kavo_ferrant.data_generator.data_generator_utils import metadata_has_key
from kavo_ferrant.model.element import Element

__all__ = ["ChunkRelationMetadataDataGenerator"]

_CHUNK_RELATION_FIELDS = ("file_id", "chunk_id", "previous_chunk", "next_chunk", "parent_chunk", "children_chunk")


class ChunkRelationMetadataDataGenerator(BaseDataGenerator):
    def __init__(self) -> None:
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def generate(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        self.logger.info("Starting chunk relation metadata data generator.")
        if not elements:
            self.logger.info("Input elements are empty. Skipping chunk relation metadata assignment.")
            return elements
        records = Element.from_list_dict(elements)
        first = records[0].metadata
        if all(metadata_has_key(first, field) for field in _CHUNK_RELATION_FIELDS):
            self.logger.info("Chunk relation metadata already exists. Skipping assignment.")
            return elements
        file_id = kwargs.get("file_id") or getattr(first, "file_id", None)
        if file_id is None:
            file_id = uuid.uuid4().hex
            self.logger.info("No file_id provided. Generated UUID: " + file_id)
        self._assign_metadata(records, file_id)
        self.logger.info(f"Successfully assigned chunk relation metadata to {len(records)} elements.")
        return Element.to_list_dict(records)

    def _assign_metadata(self, elements: list[Element], file_id: Any) -> list[Element]:
        base = f"{file_id}-ChunkRelationMetadataDataGenerator"
        last = len(elements) - 1
        for index, element in enumerate(elements):
            metadata = element.metadata
            metadata.file_id = file_id
            metadata.chunk_id = f"{base}-{index + 1}"
            metadata.previous_chunk = f"{base}-{index}" if index > 0 else None
            metadata.next_chunk = f"{base}-{index + 2}" if index < last else None
            metadata.parent_chunk = None
            metadata.children_chunk = None
            metadata.order = float(index + 1)
        return elements
