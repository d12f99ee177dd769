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


def in_body_band(element: dict) -> bool:
    """Below the header band and above the footer band.

    A line in the top 100 points whose position recurs on half the pages is a
    header by rule; on these pages that includes the first body line of every
    full page, so the bands are left out of the body check.
    """
    _, _, bottom, top = element["metadata"]["coordinates"]
    return bottom >= 100 and top <= element["metadata"]["layout_height"] - 75


@pytest.mark.parametrize(
    ("name", "site_footers"),
    [("pp-1-2021.pdf", 27), ("uu-8-2019.pdf", 56), ("uu-10-2020.pdf", 0)],
    ids=["pp-1-2021", "uu-8-2019", "uu-10-2020-footer-is-an-image"],
)
def test_running_lines_and_body_of_born_digital_regulations(name: str, site_footers: int) -> None:
    elements = parsed(name)
    text_elements = [e for e in elements if e["structure"] != "image"]

    footers = Counter(e["structure"] for e in text_elements if e["text"].strip() == SITE_FOOTER)
    headers = Counter(e["structure"] for e in text_elements if GAZETTE_HEADER.match(e["text"].strip()))
    body = Counter(e["structure"] for e in text_elements if in_body_band(e))

    assert footers == (Counter(footer=site_footers) if site_footers else Counter())
    assert set(headers) == {"header"} and headers["header"] >= 18
    assert set(body) <= {"paragraph", "title"} and body["title"] <= 1


def test_ocr_regulation_parses_completely() -> None:
    # Its running banner and page numbers lie lower than the header band, so
    # only its structures as a whole are checked here.
    elements = parsed("perpres-161-2024.pdf")
    assert "uncategorized" not in {e["structure"] for e in elements}
