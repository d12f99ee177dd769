"""The PDF parser on real regulations loaded by the PyMuPDF loader."""

from __future__ import annotations

import re
from collections import Counter
from pathlib import Path

import pytest

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.document import PDFParser

REGULATIONS = Path(__file__).resolve().parent.parent / "fixtures" / "regulations"
SITE_FOOTER = "www.peraturan.go.id"
GAZETTE_HEADER = re.compile(r"^\d{4}, No\.\d+ -\d+-")
# The gazette header sits two points lower on even pages than on odd ones.
TOLERANCE = 2


def parsed(name: str) -> list[dict]:
    loaded = PyMuPDFLoader().load(str(REGULATIONS / name))
    result = PDFParser().parse(loaded, header_footer_tolerance=TOLERANCE)
    assert [e["text"] for e in result] == [e["text"] for e in loaded]
    return result


def running_structure(text: str) -> str:
    """The structure a line of these regulations should get: running lines by their text, the rest body."""
    if text.strip() == SITE_FOOTER:
        return "footer"
    return "header" if GAZETTE_HEADER.match(text.strip()) else "paragraph"


@pytest.mark.parametrize(
    ("name", "site_footers", "gazette_headers", "body_under_header_band"),
    [("pp-1-2021.pdf", 27, 26, 26), ("uu-8-2019.pdf", 56, 55, 55), ("uu-10-2020.pdf", 0, 18, 18)],
    ids=["pp-1-2021", "uu-8-2019", "uu-10-2020-footer-is-an-image"],
)
def test_running_lines_and_body_of_born_digital_regulations(
    name: str, site_footers: int, gazette_headers: int, body_under_header_band: int
) -> None:
    text_elements = [e for e in parsed(name) if e["structure"] != "image"]
    expected = [running_structure(e["text"]) for e in text_elements]

    # The first body line of every full page sits at one position, its bottom
    # just inside the header band; it is body text all the same.
    bottoms = [e["metadata"]["coordinates"][2] for e in text_elements]
    assert sum(s == "paragraph" and b < 100 for s, b in zip(expected, bottoms)) == body_under_header_band
    counted = Counter(expected)
    assert (counted["footer"], counted["header"]) == (site_footers, gazette_headers)
    # Only the gazette's name on the first page is a title.
    assert text_elements[0]["structure"] == "title"
    assert [e["structure"] for e in text_elements[1:]] == expected[1:]


def test_ocr_regulation_parses_completely() -> None:
    # Its running banner and page numbers lie lower than the header band, so
    # only its structures as a whole are checked here.
    elements = parsed("perpres-161-2024.pdf")
    assert "uncategorized" not in {e["structure"] for e in elements}
