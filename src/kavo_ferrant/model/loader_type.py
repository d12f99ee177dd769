"""Loader types that the loader routers answer."""

from __future__ import annotations

from enum import StrEnum

LOADER_TYPE_KEY = "loader_type"


class LoaderType(StrEnum):
    AUDIO_LOADER = "audio_loader"
    CSV_LOADER = "csv_loader"
    DOCX_LOADER = "docx_loader"
    GOOGLE_DOCS_LOADER = "google_docs_loader"
    HTML_LOADER = "html_loader"
    IMAGE_LOADER = "image_loader"
    JSON_ELEMENTS_LOADER = "json_elements_loader"
    PDF_LOADER = "pdf_loader"
    PPTX_LOADER = "pptx_loader"
    WAYLINE_JSON_LOADER = "wayline_json_loader"
    WAYLINE_SCRAPE_JSON_LOADER = "wayline_scrape_json_loader"
    QUILLO_JSON_LOADER = "quillo_json_loader"
    TXT_LOADER = "txt_loader"
    VIDEO_LOADER = "video_loader"
    XLSX_LOADER = "xlsx_loader"
    MORVA_VISION_OCR_LAYOUT = "morva_vision_ocr_layout"
    ID_REGULATION_CLOUD_PDF_LOADER = "id_regulation_cloud_pdf_loader"
    ID_REGULATION_LOCAL_PDF_LOADER = "id_regulation_local_pdf_loader"
    PYMUPDF_PDFPLUMBER = "pymupdf_pdfplumber"
    UNCATEGORIZED = "uncategorized"
