from __future__ import annotations

import fitz
import pytest
from pdfminer.layout import LTTextBoxHorizontal

from kavo_ferrant.loader.pdf.pdf_miner_loader import PDFMinerLoader
from kavo_ferrant.loader.pdf.pdf_miner_utils import layout_box_to_coordinates
from kavo_ferrant.model.element_metadata import ElementMetadata


def _texts_and_places(elements):
    return [(e["text"], e["metadata"]["coordinates"], e["metadata"]["page_number"]) for e in elements]


def test_one_element_per_container_in_page_then_reading_order(pdf_kit) -> None:
    def first(page):
        pdf_kit.write(page, 300, 100, "right of the first line")
        pdf_kit.write(page, 72, 100, "first line")
        pdf_kit.write(page, 72, 160, "an exam-")
        pdf_kit.write(page, 72, 172, "ple here")
        page.draw_rect(fitz.Rect(72, 300, 200, 400), color=(0, 0, 0))

    def third(page):
        pdf_kit.write(page, 72, 50, "last page", size=12, bold=True)

    path = pdf_kit.save("doc.pdf", first, pdf_kit.blank, third)
    elements = PDFMinerLoader().load(path)

    assert _texts_and_places(elements) == [
        ("first line", [72, 106, 102, 92], 1),
        ("right of the first line", [300, 384, 102, 92], 1),
        ("an exam- ple here", [72, 114, 174, 152], 1),
        ("last page", [72, 124, 52, 40], 3),
    ]
    assert {e["structure"] for e in elements} == {"uncategorized"}
    first_metadata = elements[0]["metadata"]
    assert list(first_metadata)[3:] == [
        "font_size",
        "font_family",
        "coordinates",
        "layout_width",
        "layout_height",
        "page_number",
        "sorted_element_format",
    ]
    assert (first_metadata["layout_width"], first_metadata["layout_height"]) == (595, 842)
    assert (elements[3]["metadata"]["font_size"], elements[3]["metadata"]["font_family"]) == (12, "Helvetica-Bold")


@pytest.mark.parametrize(
    ("bold_count", "dominant", "styles"),
    [
        (30, (12, "Helvetica"), [(12, "Helvetica"), (10, "Helvetica-Bold")]),
        (31, (10, "Helvetica-Bold"), [(10, "Helvetica-Bold"), (12, "Helvetica")]),
    ],
    ids=["tie-first-seen-wins", "majority-wins"],
)
def test_dominant_style_counts_characters(pdf_kit, bold_count: int, dominant, styles) -> None:
    def draw(page):
        pdf_kit.write(page, 72, 100, "a" * 30, size=12)
        pdf_kit.write(page, 72 + fitz.get_text_length("a" * 30, "helv", 12), 100, "b" * bold_count, size=10, bold=True)

    (element,) = PDFMinerLoader().load(pdf_kit.save("mixed.pdf", draw))
    metadata = element["metadata"]
    assert (metadata["font_size"], metadata["font_family"]) == dominant
    assert metadata["sorted_element_format"] == styles


class _Container(LTTextBoxHorizontal):
    """A text container holding only the given text."""

    def __init__(self, text: str) -> None:
        super().__init__()
        self._text = text
        self.set_bbox((72, 100, 200, 112))

    def get_text(self) -> str:
        return self._text


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        ("Total:\n  12   items\n", "Total:  12  items"),
        ("  padded\ttext \u00a0", "padded\ttext"),
        (" \n\t\n", None),
        ("", None),
    ],
    ids=["pairs-of-spaces-halved", "outer-white-space-stripped", "white-space-only", "empty"],
)
def test_container_text_normalisation(text: str, expected: str | None) -> None:
    metadata = ElementMetadata(source="s.pdf", source_type="pdf", loaded_datetime="2024-01-01 00:00:00")
    element = PDFMinerLoader()._extract_text_element(_Container(text), 595, 842, 0, metadata)
    assert (element and element.text) == expected
    if element is not None:
        assert (element.metadata.font_size, element.metadata.font_family) == (None, None)
        assert element.metadata.sorted_element_format == []


class _Box:
    def __init__(self, x0: float, y0: float, x1: float, y1: float) -> None:
        self.x0, self.y0, self.x1, self.y1 = x0, y0, x1, y1


@pytest.mark.parametrize(
    ("box", "coordinates"),
    [
        (_Box(72.5, 700, 100, 742), [72, 100, 142, 100]),
        (_Box(73.5, 700.5, 100.5, 741.5), [74, 100, 142, 100]),
        (_Box(72, 830, 100, 852), [72, 100, 12, 10]),
    ],
    ids=["half-rounds-down-to-even", "half-rounds-up-to-even", "above-page-top-is-positive"],
)
def test_layout_box_to_coordinates(box: _Box, coordinates: list[int]) -> None:
    assert layout_box_to_coordinates(box, 842) == coordinates
