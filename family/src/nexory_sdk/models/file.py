"""A file that a connector action answered."""

from __future__ import annotations

from dataclasses import dataclass

__all__ = ["ConnectorFile"]


@dataclass
class ConnectorFile:
    filename: str | None
    file: bytes
    content_type: str | None = None
