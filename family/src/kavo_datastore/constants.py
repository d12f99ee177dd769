"""Names of the fields that every store keeps for a chunk."""

from __future__ import annotations

__all__ = ["CHUNK_KEYS"]


class CHUNK_KEYS:  # noqa: N801 - the family's name for this set of constants
    ID = "id"
    CONTENT = "content"
    METADATA = "metadata"
    VECTOR = "vector"
