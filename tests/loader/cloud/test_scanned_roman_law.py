"""A law numbered in Roman, scanned: its image-only copy read through the cloud loaders and the stand-ins,
then the regulation parser and chunker, keeps its articles I to IV."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pymupdf
import pytest
from cloud_doubles import AZURE_KEY, OCR_CREDENTIALS
from vision_ocr_standin import GENERAL_PATH, LAYOUT_PATH

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf import (
    AzureAIDocumentIntelligenceLoader,
    MORVAVisionOCRLayoutLoader,
    MORVAVisionOCRLoader,
    MORVAVisionOCRRawLoader,
)
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

LAW = Path(__file__).resolve().parents[2] / "fixtures" / "regulations-roman" / "uu-73-1958.pdf"
# At this resolution Tesseract reads the heading "Pasal II." as "Pasal Il.", the shape of a worn scan.
SCAN_DPI = 72


@pytest.fixture(scope="module")
def scanned_law(tmp_path_factory: pytest.TempPathFactory) -> str:
    path = tmp_path_factory.mktemp("scan") / "uu-73-1958-scan.pdf"
    with pymupdf.open(LAW) as law, pymupdf.open() as scan:
        for page in law:
            image = page.get_pixmap(dpi=SCAN_DPI, colorspace=pymupdf.csGRAY)
            scan.new_page(width=page.rect.width, height=page.rect.height).insert_image(page.rect, pixmap=image)
        scan.save(path)
    return str(path)


def _load(name: str, path: str, vision_ocr: Any, document_intelligence: Any) -> list[dict[str, Any]]:
    if name == "azure":
        return AzureAIDocumentIntelligenceLoader(document_intelligence.url, AZURE_KEY).load(path)
    operation, loader_class = {"layout": (LAYOUT_PATH, MORVAVisionOCRLayoutLoader),
                               "general": (GENERAL_PATH, MORVAVisionOCRLoader)}[name]  # fmt: skip
    return loader_class(MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(operation))).load(path)


@pytest.mark.parametrize("name", ["layout", "general", "azure"])
def test_the_scanned_roman_articles_each_open_a_body_chunk(
    name: str, scanned_law: str, vision_ocr_service: Any, document_intelligence_service: Any
) -> None:
    vision_ocr_service.reset()
    document_intelligence_service.reset()
    loaded = _load(name, scanned_law, vision_ocr_service, document_intelligence_service)
    with pymupdf.open(scanned_law) as scan:
        assert not any(page.get_text().strip() for page in scan)  # an image-only copy: no text layer to fall back on
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(loaded))
    body = [chunk for chunk in chunks if chunk["metadata"]["section_type"] == "body"]
    assert [chunk["metadata"]["article"] for chunk in body] == ["I", "II", "III", "IV"]
    assert body[1]["text"].startswith("Pasal I")
    assert "dicabut" in body[1]["text"] and "dicabut" not in body[0]["text"]
    explained = [chunk["metadata"]["article"] for chunk in chunks if chunk["metadata"]["section_type"] == "explanation"]
    assert explained == [None, "I", "II", "III"]
