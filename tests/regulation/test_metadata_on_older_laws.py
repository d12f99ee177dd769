"""Facts and route of real laws from 1950 to 1983: older spellings, headings closed with a dot, and a
legal-basis label that a page-foot catchword repeats."""

from __future__ import annotations

import datetime
from pathlib import Path

import pytest

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation import extract_regulation_metadata
from kavo_ferrant.xrn_router.id_regulation.id_regulation_loader_router import IDRegulationLoaderRouter

D = datetime.date
LAWS = Path(__file__).parent.parent / "fixtures" / "regulations-uu"

# regulation id, (signing, promulgation, effective date), legal bases
FACTS = {
    # "mulai berlaku sejak tanggal 1 Pebruari 1950": in force before it was signed.
    # "Diumumkan di Jakarta pada tanggal 22 Juli 1950": the older word for promulgation.
    "uu-4-1950": ("UU 4/1950", (D(1950, 7, 20), D(1950, 7, 22), D(1950, 2, 1)), []),
    "uu-6-1983": ("UU 6/1983", (D(1983, 12, 31), D(1983, 12, 31), D(1984, 1, 1)),
                  ["UUD 1945", "UU 5/1959", "UU 19/1959", "UU 8/1981"]),
    "uu-16-1965": ("UU 16/1965", (D(1965, 8, 23), D(1965, 8, 23), None), []),
}  # fmt: skip


@pytest.fixture(scope="module")
def law_texts() -> dict[str, str]:
    loader = PyMuPDFLoader()
    return {
        name: "\n".join(element["text"] for element in loader.load(str(LAWS / f"{name}.pdf")) if element.get("text"))
        for name in FACTS
    }


@pytest.mark.parametrize("name", sorted(FACTS))
def test_older_law_facts(law_texts: dict[str, str], name: str) -> None:
    record = extract_regulation_metadata(law_texts[name], f"/data/{name}.pdf")
    assert (record.regulation_id, (record.date, record.enacted_on, record.effective_date), record.legal_bases) == FACTS[name]


def test_a_law_with_headings_closed_by_a_dot_stays_local() -> None:
    decision = IDRegulationLoaderRouter().route(str(LAWS / "uu-16-1965.pdf"))["route_decision"]
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])
