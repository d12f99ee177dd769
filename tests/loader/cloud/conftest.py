from __future__ import annotations

import os
import sys
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any

import pymupdf
import pytest

sys.path.insert(0, str(Path(__file__).resolve().parent))

import page_recognition  # noqa: E402 - from services/, which the root conftest puts on the path
from cloud_doubles import (  # noqa: E402 - the folder goes onto the path first
    ADOBE_CLIENT_ID,
    ADOBE_CLIENT_SECRET,
    AZURE_KEY,
    OCR_API_KEY,
    OCR_PASSWORD,
    OCR_USERNAME,
)

from kavo_ferrant.loader.pdf import morva_vision_ocr_raw_loader  # noqa: E402


def _serve(name: str, start: Callable[[], Any]) -> Iterator[Any]:
    try:
        server = start()
    except Exception as error:
        if os.environ.get("CI"):
            raise
        pytest.skip(f"the {name} stand-in could not start: {error!r}")
    yield server
    server.stop()


@pytest.fixture(scope="session")
def vision_ocr_service() -> Iterator[Any]:
    from vision_ocr_standin import VisionOCRStandin

    def start() -> Any:
        page_recognition.check_available()
        return VisionOCRStandin(OCR_USERNAME, OCR_PASSWORD, OCR_API_KEY).start()

    yield from _serve("vision OCR", start)


@pytest.fixture
def vision_ocr(vision_ocr_service: Any, monkeypatch: pytest.MonkeyPatch) -> Any:
    """The vision OCR stand-in with a fresh script, and polls that pause for milliseconds."""
    vision_ocr_service.reset()
    monkeypatch.setattr(morva_vision_ocr_raw_loader, "_INITIAL_POLL_INTERVAL_SECONDS", 0.001)
    monkeypatch.setattr(morva_vision_ocr_raw_loader, "_MAX_POLL_INTERVAL_SECONDS", 0.004)
    return vision_ocr_service


@pytest.fixture(scope="session")
def document_intelligence_service() -> Iterator[Any]:
    from document_intelligence_standin import DocumentIntelligenceStandin

    def start() -> Any:
        page_recognition.check_available()
        return DocumentIntelligenceStandin(AZURE_KEY).start()

    yield from _serve("document analysis", start)


@pytest.fixture
def document_intelligence(document_intelligence_service: Any) -> Any:
    document_intelligence_service.reset()
    return document_intelligence_service


@pytest.fixture(scope="session")
def pdf_extract_service(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Any]:
    from pdf_extract_standin import PDFExtractStandin

    def start() -> Any:
        server = PDFExtractStandin(ADOBE_CLIENT_ID, ADOBE_CLIENT_SECRET).start()
        server.ca_bundle = server.write_ca_bundle(str(tmp_path_factory.mktemp("extract-ca") / "ca.pem"))
        return server

    yield from _serve("PDF extract", start)


@pytest.fixture
def pdf_extract(pdf_extract_service: Any, monkeypatch: pytest.MonkeyPatch) -> Any:
    """The extract stand-in, with the proxy and the test CA set for this test's calls only."""
    pdf_extract_service.reset()
    for name in ("NO_PROXY", "no_proxy", "ALL_PROXY", "all_proxy", "HTTP_PROXY", "http_proxy"):
        monkeypatch.delenv(name, raising=False)
    monkeypatch.setenv("HTTPS_PROXY", pdf_extract_service.proxy_url)
    monkeypatch.setenv("https_proxy", pdf_extract_service.proxy_url)
    monkeypatch.setenv("REQUESTS_CA_BUNDLE", pdf_extract_service.ca_bundle)
    return pdf_extract_service


@pytest.fixture
def small_pdf(tmp_path: Path) -> Callable[..., str]:
    """A PDF whose pages hold the given lines of text, for the services to read."""

    def make(*pages: list[str], name: str = "scan.pdf") -> str:
        document = pymupdf.open()
        for lines in pages:
            page = document.new_page()
            for number, line in enumerate(lines):
                page.insert_text((72, 100 + 40 * number), line, fontsize=16)
        path = tmp_path / name
        document.save(path)
        document.close()
        return str(path)

    return make
