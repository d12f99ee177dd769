"""The delimited text loader."""

from __future__ import annotations

from kavo_ferrant.loader.csv.pandas_loader import PandasLoader

__all__ = ["PandasLoader"]
