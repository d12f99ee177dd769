"""The XLSX loader."""

from __future__ import annotations

from kavo_ferrant.loader.xlsx.openpyxl_loader import OpenpyxlLoader

__all__ = ["OpenpyxlLoader"]
