"""The real regulations load end to end through the local PDF chain."""

from __future__ import annotations

from pathlib import Path

import pymupdf
import pytest

from kavo_ferrant.loader import PipelineLoader
from kavo_ferrant.loader.pdf import PDFPageLoader, PyMuPDFLoader

REGULATIONS = sorted((Path(__file__).resolve().parents[2] / "fixtures" / "regulations").glob("*.pdf"))
# Phrases every regulation holds, in the order it holds them.
READING_ORDER = ["Menimbang", "Mengingat", "MEMUTUSKAN", "Pasal 1", "Diundangkan"]
# A text block may reach past the page edge by a glyph's overhang.
EDGE_TOLERANCE = 3


@pytest.fixture(scope="module", params=REGULATIONS, ids=[path.name for path in REGULATIONS])
def loaded(request: pytest.FixtureRequest) -> tuple[Path, list[dict]]:
    chain = PipelineLoader()
    chain.add_loader(PyMuPDFLoader())
    chain.add_loader(PDFPageLoader(dpi=20))
    return request.param, chain.load(str(request.param))


def test_one_page_element_leads_each_page(loaded: tuple[Path, list[dict]]) -> None:
    path, elements = loaded
    with pymupdf.open(path) as document:
        page_count = document.page_count
    page_numbers = [e["metadata"]["page_number"] for e in elements if e["structure"] == "page"]
    assert page_numbers == list(range(1, page_count + 1))
    current_page = 0
    for element in elements:
        if element["structure"] == "page":
            current_page = element["metadata"]["page_number"]
        else:
            assert element["metadata"]["page_number"] == current_page
    assert {e["metadata"]["source"] for e in elements} == {path.name}


def test_coordinates_lie_inside_their_page(loaded: tuple[Path, list[dict]]) -> None:
    _, elements = loaded
    for element in elements:
        metadata = element["metadata"]
        left, right, bottom, top = metadata["coordinates"]
        assert -EDGE_TOLERANCE <= left <= right <= metadata["layout_width"] + EDGE_TOLERANCE, element["text"][:40]
        assert -EDGE_TOLERANCE <= top <= bottom <= metadata["layout_height"] + EDGE_TOLERANCE, element["text"][:40]


def test_text_comes_in_reading_order(loaded: tuple[Path, list[dict]]) -> None:
    _, elements = loaded
    text = "\n".join(e["text"] for e in elements if e["structure"] == "uncategorized")
    position = 0
    for phrase in READING_ORDER:
        found = text.find(phrase, position)
        assert found >= 0, f"{phrase!r} missing after position {position}"
        position = found + len(phrase)
    pages = [e for e in elements if e["structure"] == "page"]
    assert all(page["text"].count("\n\n") >= 1 for page in pages)
    assert any("Menimbang" in page["text"] for page in pages[:2])
