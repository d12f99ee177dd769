"""Graph records shared by the family packages."""

from __future__ import annotations

from dataclasses import dataclass, field
from typing import Any

__all__ = ["Edge", "Node"]


@dataclass(kw_only=True)
class Node:
    """A graph node: its id, its label and its properties."""

    id: str
    type: str = "Node"
    metadata: dict[str, Any] = field(default_factory=dict)


@dataclass(kw_only=True)
class Edge:
    """A directed relationship between two nodes named by id; endpoint labels are optional."""

    type: str
    source_id: str
    target_id: str
    source_type: str | None = None
    target_type: str | None = None
    metadata: dict[str, Any] = field(default_factory=dict)
