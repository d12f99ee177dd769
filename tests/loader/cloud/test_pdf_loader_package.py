"""The PDF loader package exports its fourteen loaders, each from its own module."""

from __future__ import annotations

import importlib

import kavo_ferrant.loader.pdf as package

EXPORTS = [
    ("AdobePDFExtractLoader", "adobe_pdf_extract_loader"),
    ("AzureAIDocumentIntelligenceLoader", "azure_ai_document_intelligence_loader"),
    ("AzureAIDocumentIntelligenceRawLoader", "azure_ai_document_intelligence_raw_loader"),
    ("MORVAVisionOCRLayoutLoader", "morva_vision_ocr_layout_loader"),
    ("MORVAVisionOCRLoader", "morva_vision_ocr_loader"),
    ("MORVAVisionOCRRawLoader", "morva_vision_ocr_raw_loader"),
    ("PDFMinerLoader", "pdf_miner_loader"),
    ("PDFPageLoader", "pdf_page_loader"),
    ("PDFMinerWordLoader", "pdf_miner_word_loader"),
    ("PDFPlumberLoader", "pdf_plumber_loader"),
    ("PyMuPDFLoader", "pymupdf_loader"),
    ("PyMuPDFSpanLoader", "pymupdf_span_loader"),
    ("TabulaLoader", "tabula_loader"),
    ("TextInjectPDFPlumberLoader", "text_inject_pdf_plumber_loader"),
]


def test_the_package_exports_its_loaders_in_order_from_their_modules() -> None:
    assert package.__all__ == [name for name, _ in EXPORTS]
    for name, module in EXPORTS:
        assert getattr(package, name) is getattr(importlib.import_module(f"kavo_ferrant.loader.pdf.{module}"), name)
        assert name in package.__doc__
    assert not {"pdf_loader_utils", "pymupdf_utils"} & set(package.__all__)
