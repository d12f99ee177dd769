"""PDF loaders and the PDF geometry they share."""

from __future__ import annotations

from kavo_ferrant.loader.pdf.pdf_miner_loader import PDFMinerLoader
from kavo_ferrant.loader.pdf.pdf_miner_word_loader import PDFMinerWordLoader
from kavo_ferrant.loader.pdf.pdf_page_loader import PDFPageLoader
from kavo_ferrant.loader.pdf.pdf_plumber_loader import PDFPlumberLoader
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.loader.pdf.pymupdf_span_loader import PyMuPDFSpanLoader
from kavo_ferrant.loader.pdf.tabula_loader import TabulaLoader
from kavo_ferrant.loader.pdf.text_inject_pdf_plumber_loader import TextInjectPDFPlumberLoader

__all__ = [
    "PDFMinerLoader",
    "PDFMinerWordLoader",
    "PDFPageLoader",
    "PDFPlumberLoader",
    "PyMuPDFLoader",
    "PyMuPDFSpanLoader",
    "TabulaLoader",
    "TextInjectPDFPlumberLoader",
]
