"""The PPTX loader."""

from __future__ import annotations

from kavo_ferrant.loader.pptx.python_pptx_loader import PythonPPTXLoader

__all__ = ["PythonPPTXLoader"]
