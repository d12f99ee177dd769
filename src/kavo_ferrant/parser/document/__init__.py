"""Parsers that give the elements of each document format their structure."""

from kavo_ferrant.parser.document.docx_parser import DOCXParser
from kavo_ferrant.parser.document.google_docs_json_parser import GoogleDocsJSONParser
from kavo_ferrant.parser.document.pdf_parser import PDFParser
from kavo_ferrant.parser.document.pptx_parser import PPTXParser
from kavo_ferrant.parser.document.txt_parser import TXTParser
from kavo_ferrant.parser.document.xlsx_parser import XLSXParser

__all__ = ["DOCXParser", "GoogleDocsJSONParser", "PDFParser", "PPTXParser", "TXTParser", "XLSXParser"]
