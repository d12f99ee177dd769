"""Records shared by the family packages."""

from __future__ import annotations

from dataclasses import dataclass
from typing import Any

__all__ = ["Chunk"]


@dataclass(kw_only=True)
class Chunk:
    """A piece of a document as the stores hold it; the values are kept as given."""

    content: str
    metadata: dict[str, Any]
    id: str
