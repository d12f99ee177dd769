"""The OCR'd regulation read end to end through the cloud loaders and the local stand-ins."""

from __future__ import annotations

import difflib
import re
from collections.abc import Iterator
from typing import Any

import pymupdf
import pytest
from cloud_doubles import AZURE_KEY, OCR_CREDENTIALS, SCAN, UnusedRawLoader
from vision_ocr_standin import GENERAL_PATH, LAYOUT_PATH

from kavo_ferrant.loader.pdf import (
    AzureAIDocumentIntelligenceLoader,
    MORVAVisionOCRLayoutLoader,
    MORVAVisionOCRLoader,
    MORVAVisionOCRRawLoader,
)

RENDERING_DPI = 150  # the stand-ins' page images
# The text layer's damaged heading, which a fresh reading of the page image never gives.
DAMAGED_HEADING = "FRESIDEI{"


def words(text: str) -> list[str]:
    return re.findall(r"\w+", text.lower())


def similarity(loaded: list[str], layer: list[str]) -> float:
    return difflib.SequenceMatcher(None, loaded, layer, autojunk=False).ratio()


@pytest.fixture(scope="module")
def layer() -> list[str]:
    with pymupdf.open(SCAN) as document:
        return [page.get_text() for page in document]


@pytest.fixture(scope="module")
def page_sizes() -> list[tuple[float, float]]:
    with pymupdf.open(SCAN) as document:
        return [(page.rect.width, page.rect.height) for page in document]


@pytest.fixture(scope="module")
def services(vision_ocr_service: Any, document_intelligence_service: Any) -> Iterator[tuple[Any, Any]]:
    vision_ocr_service.reset()
    document_intelligence_service.reset()
    yield vision_ocr_service, document_intelligence_service


def _load(name: str, services: tuple[Any, Any]) -> list[dict[str, Any]]:
    vision_ocr, document_intelligence = services
    if name == "azure":
        return AzureAIDocumentIntelligenceLoader(document_intelligence.url, AZURE_KEY).load(str(SCAN))
    operation, loader_class = {"layout": (LAYOUT_PATH, MORVAVisionOCRLayoutLoader), "general": (GENERAL_PATH, MORVAVisionOCRLoader)}[name]
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(operation))
    return loader_class(raw).load(str(SCAN))


@pytest.fixture(scope="module", params=["layout", "general", "azure"])
def loaded(request: pytest.FixtureRequest, services: tuple[Any, Any]) -> tuple[str, list[dict[str, Any]]]:
    return request.param, _load(request.param, services)


def _page_texts(elements: list[dict[str, Any]], page_count: int) -> list[str]:
    pages = [""] * page_count
    for element in elements:
        pages[element["metadata"]["page_number"] - 1] += element["text"] + "\n"
    return pages


def test_every_page_is_read_with_boxes_inside_it(loaded: tuple[str, list[dict[str, Any]]], page_sizes: list[tuple[float, float]]) -> None:
    name, elements = loaded
    assert sorted({e["metadata"]["page_number"] for e in elements}) == list(range(1, 18))
    for element in elements:
        width, height = page_sizes[element["metadata"]["page_number"] - 1]
        if name != "azure":  # the vision OCR service measures in pixels of its page image
            width, height = width / 72 * RENDERING_DPI, height / 72 * RENDERING_DPI
        left, right, bottom, top = element["metadata"]["coordinates"]
        assert 0 <= left < right <= round(width) and 0 <= top < bottom <= round(height)
        assert element["metadata"]["source"] == SCAN.name


def test_the_reading_follows_the_text_layer_page_by_page(loaded: tuple[str, list[dict[str, Any]]], layer: list[str]) -> None:
    _, elements = loaded
    pages = _page_texts(elements, len(layer))
    document = similarity(words("".join(pages)), words("".join(layer)))
    per_page = [similarity(words(loaded_page), words(layer_page)) for loaded_page, layer_page in zip(pages, layer)]
    assert document >= 0.85
    assert min(per_page) >= 0.75, per_page


def test_the_reading_mends_the_damaged_heading(loaded: tuple[str, list[dict[str, Any]]], layer: list[str]) -> None:
    _, elements = loaded
    text = "\n".join(e["text"] for e in elements)
    assert DAMAGED_HEADING in "".join(layer)
    assert DAMAGED_HEADING not in text
    assert words(text).count("presiden") >= words("".join(layer)).count("presiden")


def test_an_answer_kept_from_a_run_loads_again_without_the_service(services: tuple[Any, Any]) -> None:
    vision_ocr, _ = services
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(LAYOUT_PATH))
    kept = raw.load(str(SCAN))
    fresh = MORVAVisionOCRLayoutLoader(raw).load(str(SCAN))
    again = MORVAVisionOCRLayoutLoader(UnusedRawLoader()).load(str(SCAN), raw_output=kept)
    assert [e["text"] for e in again] == [e["text"] for e in fresh]
