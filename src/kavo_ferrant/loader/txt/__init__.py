"""The plain text loader."""

from __future__ import annotations

from kavo_ferrant.loader.txt.txt_loader import TXTLoader

__all__ = ["TXTLoader"]
