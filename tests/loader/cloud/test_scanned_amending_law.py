"""A typewritten amending law of 1975, scanned without a text layer: routed to the cloud, then read through the
vision OCR loaders on the local OCR service, the regulation parser and chunker, it keeps its Roman articles
I to IV (the scan reads them "Pasal I,", "Pasal LI", "Pasal ILI", "Pasal Iv") and its own metadata."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pymupdf
import pytest
from cloud_doubles import OCR_CREDENTIALS
from vision_ocr_standin import GENERAL_PATH, LAYOUT_PATH

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf import MORVAVisionOCRLayoutLoader, MORVAVisionOCRLoader, MORVAVisionOCRRawLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter

LAW = Path(__file__).resolve().parents[2] / "fixtures" / "regulations-shapes-meet" / "uu-4-1975.pdf"
LOADERS = {"layout": (LAYOUT_PATH, MORVAVisionOCRLayoutLoader), "general": (GENERAL_PATH, MORVAVisionOCRLoader)}


@pytest.fixture(scope="module", params=LOADERS)
def chunks(request: pytest.FixtureRequest, vision_ocr_service: Any) -> list[dict[str, Any]]:
    vision_ocr_service.reset()
    operation, loader_class = LOADERS[request.param]
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr_service.endpoint(operation))
    return IDRegulationChunker().chunk(VIVarizareruVeveza().parse(loader_class(raw).load(str(LAW))))


def test_the_scan_routes_to_the_cloud() -> None:
    with pymupdf.open(LAW) as scan:
        assert not any(page.get_text().strip() for page in scan)
    assert IDRegulationLoaderRouter().route(str(LAW))["route_decision"]["route"] == "id_regulation_cloud_pdf_loader"


def test_each_roman_article_opens_a_body_chunk(chunks: list[dict[str, Any]]) -> None:
    body = {c["metadata"]["article"]: c["text"] for c in chunks if c["metadata"]["section_type"] == "body"}
    assert list(body) == ["I", "II", "III", "IV"]
    assert "MEMUTUSKAN" in chunks[0]["text"] and chunks[0]["metadata"]["section_type"] == "front_matter"
    assert body["I"].startswith("Pasal I") and "Yang dimaksud dalam Undang-undang ini dengan" in body["I"]
    # The amendment items, from the first ("Pada Pasal 2 ayat (1) ditambahkan ...") to the 21st.
    assert "Pada Pasal 2 ayat (1) ditambahkan" in body["II"] and "21. Ketentuan Pasal 35 diganti" in body["II"]
    assert body["III"].startswith("Pasal ILI") and 'dapat disebut "Undang-undang Perubahan' in body["III"]
    assert body["IV"].startswith("Pasal Iv") and "mulai berlaku" in body["IV"]
    assert not any("PENJELASAN" in text for text in body.values())


def test_the_law_keeps_its_own_metadata(chunks: list[dict[str, Any]]) -> None:
    metadata = chunks[0]["metadata"]
    assert {key: metadata[key] for key in ("regulation_id", "legislation_type", "is_amendment", "amends_regulations",
                                            "issue_date")} == {
        "regulation_id": "UU 4/1975", "legislation_type": "UU", "is_amendment": True,
        "amends_regulations": ["UU 15/1969"], "issue_date": "1975-11-24",
    }  # fmt: skip
    elucidation = [c for c in chunks if c["metadata"]["section_type"] == "explanation"]
    assert elucidation[0]["text"].startswith("PENJELASAN")
