"""PDF loaders and the PDF geometry they share."""

from __future__ import annotations

from kavo_ferrant.loader.pdf.pdf_page_loader import PDFPageLoader
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.loader.pdf.pymupdf_span_loader import PyMuPDFSpanLoader

__all__ = ["PDFPageLoader", "PyMuPDFLoader", "PyMuPDFSpanLoader"]
