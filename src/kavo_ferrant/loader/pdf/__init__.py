"""PDF loaders and the PDF geometry they share.

- AdobePDFExtractLoader: Adobe PDF Services extract job, its result archive as a dict.
- AzureAIDocumentIntelligenceLoader: paragraphs or lines, tables and figures from Azure AI Document Intelligence.
- AzureAIDocumentIntelligenceRawLoader: the Azure AI Document Intelligence analysis result as a dict.
- MORVAVisionOCRLayoutLoader: text, figure and table regions of the vision OCR layout answer.
- MORVAVisionOCRLoader: texts of the vision OCR general-document answer, tables merged in.
- MORVAVisionOCRRawLoader: the vision OCR service's answer as a dict.
- PDFMinerLoader: text-layer loader, one element per text container.
- PDFPageLoader: page-level loader, meant to run last in a pipeline.
- PDFMinerWordLoader: text-layer loader, one element per word.
- PDFPlumberLoader: table loader on line strategies.
- PyMuPDFLoader: PyMuPDF loader, text blocks and images.
- PyMuPDFSpanLoader: PyMuPDF loader, text spans and images.
- TabulaLoader: table loader on tabula.
- TextInjectPDFPlumberLoader: table loader with word text injected into the cells.
"""

from __future__ import annotations

from typing import TYPE_CHECKING

import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger from this import on)
from kavo_ferrant.utils.lazy_exports import lazy_exports

if TYPE_CHECKING:
    from kavo_ferrant.loader.pdf.adobe_pdf_extract_loader import AdobePDFExtractLoader
    from kavo_ferrant.loader.pdf.azure_ai_document_intelligence_loader import AzureAIDocumentIntelligenceLoader
    from kavo_ferrant.loader.pdf.azure_ai_document_intelligence_raw_loader import AzureAIDocumentIntelligenceRawLoader
    from kavo_ferrant.loader.pdf.morva_vision_ocr_layout_loader import MORVAVisionOCRLayoutLoader
    from kavo_ferrant.loader.pdf.morva_vision_ocr_loader import MORVAVisionOCRLoader
    from kavo_ferrant.loader.pdf.morva_vision_ocr_raw_loader import MORVAVisionOCRRawLoader
    from kavo_ferrant.loader.pdf.pdf_miner_loader import PDFMinerLoader
    from kavo_ferrant.loader.pdf.pdf_miner_word_loader import PDFMinerWordLoader
    from kavo_ferrant.loader.pdf.pdf_page_loader import PDFPageLoader
    from kavo_ferrant.loader.pdf.pdf_plumber_loader import PDFPlumberLoader
    from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
    from kavo_ferrant.loader.pdf.pymupdf_span_loader import PyMuPDFSpanLoader
    from kavo_ferrant.loader.pdf.tabula_loader import TabulaLoader
    from kavo_ferrant.loader.pdf.text_inject_pdf_plumber_loader import TextInjectPDFPlumberLoader

# Each loader is imported when it is first named: a process that needs one of these modules (a reader
# process runs the PyMuPDF reading alone) does not pay for the others and their libraries.
_MODULES = {
    "AdobePDFExtractLoader": "adobe_pdf_extract_loader",
    "AzureAIDocumentIntelligenceLoader": "azure_ai_document_intelligence_loader",
    "AzureAIDocumentIntelligenceRawLoader": "azure_ai_document_intelligence_raw_loader",
    "MORVAVisionOCRLayoutLoader": "morva_vision_ocr_layout_loader",
    "MORVAVisionOCRLoader": "morva_vision_ocr_loader",
    "MORVAVisionOCRRawLoader": "morva_vision_ocr_raw_loader",
    "PDFMinerLoader": "pdf_miner_loader",
    "PDFMinerWordLoader": "pdf_miner_word_loader",
    "PDFPageLoader": "pdf_page_loader",
    "PDFPlumberLoader": "pdf_plumber_loader",
    "PyMuPDFLoader": "pymupdf_loader",
    "PyMuPDFSpanLoader": "pymupdf_span_loader",
    "TabulaLoader": "tabula_loader",
    "TextInjectPDFPlumberLoader": "text_inject_pdf_plumber_loader",
}

__all__ = [
    "AdobePDFExtractLoader",
    "AzureAIDocumentIntelligenceLoader",
    "AzureAIDocumentIntelligenceRawLoader",
    "MORVAVisionOCRLayoutLoader",
    "MORVAVisionOCRLoader",
    "MORVAVisionOCRRawLoader",
    "PDFMinerLoader",
    "PDFPageLoader",
    "PDFMinerWordLoader",
    "PDFPlumberLoader",
    "PyMuPDFLoader",
    "PyMuPDFSpanLoader",
    "TabulaLoader",
    "TextInjectPDFPlumberLoader",
]


__getattr__, __dir__ = lazy_exports(__name__, _MODULES)
