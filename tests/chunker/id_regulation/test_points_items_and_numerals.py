"""Readings that turn on one comparison each: of two runs of point numbers as long, the later is the
circular's points; amendment items number again from 1 under the next amending article; a numeral in lower
case only is no Roman heading while a scan's lower-case "i" inside one reads; the elucidation after an annex is
the law's own only where it names the law's own year. Through the regulation parser and the chunker."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S
from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter
from tests.regulation_pdfs import blocks_pdf

METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
TAIL = ["Agar supaya setiap orang dapat mengetahuinya, memerintahkan pengundangan Undang-undang ini.",
        "Disahkan di Jakarta pada tanggal 10 Mei 2000.", "PRESIDEN REPUBLIK INDONESIA,", "ABDURRAHMAN WAHID"]  # fmt: skip


def parse(texts: list[str]) -> list[dict[str, Any]]:
    return VIVarizareruVeveza().parse([{"text": text, "metadata": dict(METADATA)} for text in texts])


def chunk_law(texts: list[str]) -> list[dict[str, Any]]:
    return IDRegulationChunker().chunk(parse(texts))


# --- Two runs of points as long ----------------------------------------------------

ADDRESSEES = "Yth. 1. Para Kepala Kantor Wilayah; 2. Para Kepala Kantor Pelayanan Pajak."
POINTS = ["Sehubungan dengan hal tersebut, disampaikan hal-hal sebagai berikut: 1. Wajib Pajak menyampaikan SPT.",
          "2. Surat Edaran ini berlaku sejak ditetapkan."]  # fmt: skip
CIRCULAR_HEAD = ["SURAT EDARAN DIREKTUR JENDERAL PAJAK", "NOMOR SE-05/PJ/2022", "TENTANG", "PENEGASAN KETENTUAN PERPAJAKAN"]


@pytest.mark.parametrize(
    "body",
    [
        pytest.param([ADDRESSEES, *POINTS], id="a-block-each"),
        pytest.param([ADDRESSEES + " " + " ".join(POINTS)], id="one-block"),
        pytest.param(["\n".join([ADDRESSEES, *POINTS])], id="split-by-line-breaks"),
    ],
)
def test_of_two_runs_of_points_as_long_the_later_is_the_circulars(tmp_path: Path, body: list[str]) -> None:
    path = blocks_pdf(tmp_path / "se.pdf", [*CIRCULAR_HEAD, *body, "Ditetapkan di Jakarta", "pada tanggal 5 Juli 2022"])
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])
    parsed = VIVarizareruVeveza().parse(PyMuPDFLoader().load(path))
    points = [e for e in parsed if e["metadata"][Key.STRUCTURE] == S.POINT_HEADER]
    assert [(e["metadata"][Key.POINT_NUMBER], e["text"][:5]) for e in points] == [("1", "1. Wa"), ("2", "2. Su")]
    # The addressees are no points.
    assert not any("Kepala Kantor" in e["text"] for e in points)


# --- Amendment items under the next article ------------------------------------------

AMENDING = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 7 TAHUN 2000", "TENTANG", "PAJAK DAERAH", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PAJAK DAERAH.",
    "Pasal 1", "Ketentuan dalam Undang-Undang Nomor 1 Tahun 1999 tentang Pajak diubah sebagai berikut:",
    "1. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:", '"Pasal 5', 'Tarif ditetapkan."',
    "2. Pasal 6 dihapus.",
    "Pasal 2", "Ketentuan dalam Undang-Undang Nomor 2 Tahun 1999 tentang Bea diubah sebagai berikut:",
    "1. Ketentuan Pasal 3 diubah sehingga berbunyi sebagai berikut:", '"Pasal 3', 'Bea ditetapkan."',
    "2. Pasal 4 dihapus.",
    "Pasal 3", "Undang-undang ini mulai berlaku pada hari diundangkan.",
]  # fmt: skip


def test_amendment_items_number_again_from_one_under_the_next_article() -> None:
    chunks = chunk_law(AMENDING + TAIL)
    assert [(c["metadata"]["article"], c["metadata"]["target_article"], c["metadata"]["amendment_item_number"])
            for c in chunks[1:]] == [("1", "5", 1), ("1", "6", 2), ("2", "3", 1), ("2", "4", 2), ("3", None, None)]
    assert chunks[3]["text"].startswith("Pasal 2\n\nKetentuan dalam Undang-Undang Nomor 2")


# --- Roman numerals in lower case ------------------------------------------------------

ROMAN_HEAD = ["UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 21 TAHUN 1957", "TENTANG", "PERUBAHAN UNDANG-UNDANG PAJAK",
              "MEMUTUSKAN:", "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN UNDANG-UNDANG PAJAK."]  # fmt: skip


def roman_law(headings: list[str], layout: str) -> list[str]:
    body = [text for n, heading in enumerate(headings, 1) for text in (heading, f"Isi pasal ke-{n} ditetapkan.")]
    return ROMAN_HEAD + {"own-lines": body, "one-block": [" ".join(body)], "split": ["\n".join(body)]}[layout] + TAIL


@pytest.mark.parametrize("layout", ["own-lines", "one-block", "split"])
@pytest.mark.parametrize(
    ("headings", "articles"),
    [
        pytest.param(["Pasal I", "Pasal Ii", "Pasal III"], ["I", "II", "III"], id="scanned-Ii-reads-II"),
        pytest.param(["PASAL I", "PASAL iI", "PASAL III"], ["I", "II", "III"], id="scanned-iI-reads-II"),
        pytest.param(["Pasal I", "Pasal i", "Pasal II"], ["I", "II"], id="lower-case-i-is-text"),
        pytest.param(["Pasal I", "Pasal II", "Pasal III", "Pasal iv", "Pasal IV"], ["I", "II", "III", "IV"],
                     id="lower-case-iv-is-text"),
        pytest.param(["Pasal I", "Pasal II", "Pasal III", "Pasal IV", "Pasal v", "Pasal V"],
                     ["I", "II", "III", "IV", "V"], id="lower-case-v-is-text"),
    ],
)  # fmt: skip
def test_a_numeral_in_lower_case_only_is_no_roman_heading(headings: list[str], articles: list[str], layout: str) -> None:
    chunks = chunk_law(roman_law(headings, layout))
    assert [c["metadata"]["article"] for c in chunks if c["metadata"]["section_type"] == "body"] == articles
    assert " ".join(" ".join(c["text"].split()) for c in chunks[1:]) == " ".join(
        f"{heading} Isi pasal ke-{n} ditetapkan." for n, heading in enumerate(headings, 1)
    )


# --- The elucidation's year -------------------------------------------------------------

OWN = [
    "PERATURAN PEMERINTAH REPUBLIK INDONESIA", "NOMOR 67 TAHUN 2000", "TENTANG", "TARIF PENERIMAAN NEGARA",
    "MEMUTUSKAN:", "Menetapkan : PERATURAN PEMERINTAH TENTANG TARIF PENERIMAAN NEGARA.",
    "Pasal 1", "Tarif tercantum dalam Lampiran Peraturan Pemerintah ini.", "Pasal 2",
    "Peraturan Pemerintah ini mulai berlaku pada tanggal diundangkan.", "Ditetapkan di Jakarta",
    "pada tanggal 7 Agustus 2000", "PRESIDEN REPUBLIK INDONESIA,", "ABDURRAHMAN WAHID",
    "LAMPIRAN", "PERATURAN PEMERINTAH NOMOR 67 TAHUN 2000", "1. Izin usaha per izin Rp 100.000,00",
]  # fmt: skip
ELUCIDATION = ["TENTANG", "TARIF PENERIMAAN NEGARA", "I. UMUM", "Tarif perlu diatur.", "II. PASAL DEMI PASAL",
               "Pasal 1", "Cukup jelas.", "Pasal 2", "Cukup jelas."]  # fmt: skip


@pytest.mark.parametrize(
    ("named", "own"),
    [
        pytest.param("NOMOR 67 TAHUN 2000", True, id="its-own"),
        pytest.param("NOMOR 67 TAHUN 1999", False, id="its-number-another-year"),
        pytest.param("NOMOR 66 TAHUN 2000", False, id="another-number-its-year"),
    ],
)
def test_an_elucidation_after_an_annex_is_the_laws_own_where_it_names_its_year(named: str, own: bool) -> None:
    chunks = chunk_law(OWN + ["PENJELASAN", "ATAS", "PERATURAN PEMERINTAH REPUBLIK INDONESIA", named] + ELUCIDATION)
    explained = [c["metadata"]["article"] for c in chunks if c["metadata"]["section_type"] == "explanation"]
    annex = " ".join(c["text"] for c in chunks if c["metadata"]["section_type"] == "annex")
    assert explained == ([None, "1", "2"] if own else [])
    assert ("Tarif perlu diatur." in annex) is not own


# --- One reading of a scan's numeral for the chain and the tagger -------------------------

@pytest.mark.parametrize("layout", ["own-lines", "one-block", "split"])
@pytest.mark.parametrize(
    ("headings", "articles"),
    [
        # The repeat stood for III, so the scan's "LV" goes on as IV, for the cut and the tags alike.
        pytest.param(["Pasal I", "Pasal II", "Pasal II", "Pasal LV"], ["I", "II", "II", "IV"], id="repeat-then-LV"),
        pytest.param(["Pasal I", "Pasal II", "Pasal LII"], ["I", "II", "III"], id="LII-after-II"),
        # No repeat of I stands for II: "LII" is no next article, and the text stays the first's.
        pytest.param(["Pasal I", "Pasal I", "Pasal LII"], ["I"], id="I-twice-then-LII"),
        pytest.param(["Pasal I", "Pasal II", "Pasal LV"], ["I", "II"], id="LV-after-II"),
    ],
)  # fmt: skip
def test_the_chain_and_the_tags_read_a_scanned_numeral_alike(headings: list[str], articles: list[str], layout: str) -> None:
    chunks = chunk_law(roman_law(headings, layout))
    body = [c for c in chunks if c["metadata"]["section_type"] == "body"]
    assert [c["metadata"]["article"] for c in body] == articles
    # Each chunk opens at a heading it took, the headings it left are text, and no word is lost.
    assert all(c["text"].startswith("Pasal ") for c in body)
    assert " ".join(" ".join(c["text"].split()) for c in body) == " ".join(
        f"{heading} Isi pasal ke-{n} ditetapkan." for n, heading in enumerate(headings, 1)
    )
