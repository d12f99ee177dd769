"""Chunker types that the chunker routers answer."""

from __future__ import annotations

from enum import StrEnum

CHUNKER_TYPE_KEY = "chunker_type"


class ChunkerType(StrEnum):
    ID_REGULATION_CHUNKER = "id_regulation_chunker"
    STRUCTURED_ELEMENT_CHUNKER = "structured_element_chunker"
    UNCATEGORIZED = "uncategorized"
