"""Parser types that the parser router answers, one per source type."""

from __future__ import annotations

from enum import StrEnum

PARSER_TYPE_KEY = "parser_type"


class ParserType(StrEnum):
    AUDIO_PARSER = "audio_parser"
    CSV_PARSER = "csv_parser"
    DOCX_PARSER = "docx_parser"
    GOOGLE_DOCS_PARSER = "google_docs_parser"
    HTML_PARSER = "html_parser"
    IMAGE_PARSER = "image_parser"
    PDF_PARSER = "pdf_parser"
    PPTX_PARSER = "pptx_parser"
    TXT_PARSER = "txt_parser"
    VIDEO_PARSER = "video_parser"
    XLSX_PARSER = "xlsx_parser"
    UNCATEGORIZED = "uncategorized"
