"""DOCX loaders: docx2python, python-docx, and python-docx tables over an earlier loader's output."""

from __future__ import annotations

from kavo_ferrant.loader.docx.docx2python_loader import DOCX2PythonLoader
from kavo_ferrant.loader.docx.python_docx_loader import PythonDOCXLoader
from kavo_ferrant.loader.docx.python_docx_table_loader import PythonDOCXTableLoader

__all__ = ["PythonDOCXLoader", "PythonDOCXTableLoader", "DOCX2PythonLoader"]
