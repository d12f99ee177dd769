"""Records of the model-invocation package."""

from __future__ import annotations

__all__ = ["Vector"]

Vector = list[float]
"""One embedding: the coordinates that an embedding model gives a text."""
