"""The route of a regulation PDF follows its own heading and its real damage: a law cited above the heading,
a compilation's running head, a quoted name or a possessive in the title change nothing; a scan without a
text layer is routed from its text alone."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import fitz
import pytest

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter
from kavo_ferrant.xrn_router.id_regulation.id_regulation_route_assessor import IDRegulationRouteAssessor
from tests.regulation_pdfs import blocks_pdf, route_and_read

LOCAL, CLOUD = "id_regulation_local_pdf_loader", "id_regulation_cloud_pdf_loader"


def _facts(metadata: dict[str, Any]) -> tuple[Any, ...]:
    return tuple(metadata[key] for key in (Key.LEGISLATION_TYPE, Key.NUMBER, Key.YEAR, Key.IS_AMENDMENT))


def _government_regulation(subject: list[str]) -> list[str]:
    return [
        "PERATURAN PEMERINTAH REPUBLIK INDONESIA",
        "NOMOR 12 TAHUN 1961",
        "TENTANG",
        *subject,
        "PRESIDEN REPUBLIK INDONESIA,",
        "Menimbang : bahwa perlu diadakan pengaturan.",
        "Mengingat : Pasal 5 ayat (2) Undang-Undang Dasar;",
        "MEMUTUSKAN:",
        "Menetapkan : PERATURAN PEMERINTAH TENTANG PERUSAHAAN NEGARA.",
        "Pasal 1",
        "Perusahaan didirikan dengan modal negara.",
        "Pasal 2",
        "Perusahaan berkedudukan di Jakarta.",
        "Pasal 3",
        "Peraturan Pemerintah ini mulai berlaku pada tanggal diundangkan.",
        "Ditetapkan di Jakarta",
        "pada tanggal 2 Mei 1961",
        "PRESIDEN REPUBLIK INDONESIA,",
    ]


@pytest.mark.parametrize(
    "subject",
    [
        pytest.param(['PENDIRIAN "PERUSAHAAN GARAM DAN SOPA"'], id="quoted-name"),
        pytest.param(['PENDIRIAN "PERUSAHAAN GARAM', 'DAN SOPA"'], id="quoted-name-broken-across-lines"),
        pytest.param(["PERSETUJUAN KERJA SAMA DENGAN THE PEOPLE'S REPUBLIC OF CHINA"], id="english-possessive"),
    ],
)
def test_punctuation_of_a_clean_title_keeps_the_regulation_local(tmp_path: Path, subject: list[str]) -> None:
    decision, metadata = route_and_read(blocks_pdf(tmp_path / "pp.pdf", _government_regulation(subject), 30))
    assert (decision["route"], decision["reasons"]) == (LOCAL, [])
    assert _facts(metadata) == ("PP", "12/1961", 1961, False)


def test_a_misread_quote_inside_a_title_word_still_sends_the_regulation_to_the_cloud(tmp_path: Path) -> None:
    blocks = _government_regulation(['PENDIRIAN PERUSAHAAN PRA"IURIT'])
    decision, _ = route_and_read(blocks_pdf(tmp_path / "pp.pdf", blocks, 30))
    assert (decision["route"], decision["reasons"]) == (CLOUD, ["corruption_corrupt_title_chars"])


_LAPAN_DECREE = [
    "Himpunan Peraturan tentang Organisasi LAPAN Tahun 1963-2005",
    "-1-",
    "KEPUTUSAN PRESIDEN REPUBLIK INDONESIA",
    "NOMOR 62 TAHUN 2001",
    "TENTANG",
    "PERUBAHAN ATAS KEPUTUSAN PRESIDEN NOMOR 132 TAHUN 1998 TENTANG ORGANISASI LEMBAGA PENERBANGAN DAN ANTARIKSA",
    "PRESIDEN REPUBLIK INDONESIA,",
    "Menimbang : bahwa perlu mengubah susunan organisasi;",
    "Mengingat : Pasal 4 ayat (1) Undang-Undang Dasar 1945;",
    "MEMUTUSKAN:",
    "Menetapkan : KEPUTUSAN PRESIDEN TENTANG PERUBAHAN ATAS KEPUTUSAN PRESIDEN NOMOR 132 TAHUN 1998.",
    "Pasal I",
    "Beberapa ketentuan dalam Keputusan Presiden Nomor 132 Tahun 1998 diubah sebagai berikut:",
    "1. Ketentuan Pasal 2 diubah sehingga berbunyi sebagai berikut:",
    "Pasal 2",
    "LAPAN dipimpin oleh seorang Kepala.",
    "Pasal II",
    "Keputusan Presiden ini mulai berlaku pada tanggal ditetapkan.",
    "Ditetapkan di Jakarta",
    "pada tanggal 5 Juni 2001",
    "PRESIDEN REPUBLIK INDONESIA,",
]


def test_an_amending_decree_under_a_compilations_running_head_goes_to_the_cloud_as_an_amendment(
    tmp_path: Path,
) -> None:
    decision, metadata = route_and_read(blocks_pdf(tmp_path / "keppres.pdf", _LAPAN_DECREE, 22))
    assert (decision["route"], decision["reasons"]) == (CLOUD, ["is_amendment"])
    assert _facts(metadata) == ("Kep", "62/2001", 2001, True)


_SIGNATURE_NOTICE = (
    "Dokumen ini telah ditandatangani secara elektronik menggunakan sertifikat elektronik yang diterbitkan oleh "
    "BSrE sesuai dengan Undang Undang No 11 Tahun 2008 tentang Informasi dan Transaksi Elektronik"
)


def test_a_law_the_signature_notice_cites_gives_the_regulation_neither_its_type_nor_its_number(
    tmp_path: Path,
) -> None:
    blocks = ["SALINAN", _SIGNATURE_NOTICE, "PERATURAN DPRD KOTA MADIUN", "NOMOR 1 TAHUN 2024", "TENTANG",
              "TATA TERTIB", "DENGAN RAHMAT TUHAN YANG MAHA ESA", "Menimbang : bahwa perlu tata tertib;",
              "MEMUTUSKAN:", "Menetapkan : PERATURAN DPRD TENTANG TATA TERTIB.", "Pasal 1", "Isi.", "Pasal 2",
              "Peraturan DPRD ini mulai berlaku pada tanggal diundangkan."]  # fmt: skip
    decision, metadata = route_and_read(blocks_pdf(tmp_path / "perda.pdf", blocks, 16))
    # No type of this system names a regional council's regulation: the heading's type stays unknown.
    assert (decision["route"], decision["reasons"]) == (CLOUD, ["legislation_type_unknown"])
    assert _facts(metadata) == ("UNKNOWN", "1/2024", 2024, False)
    assert metadata[Key.TITLE] == "PERATURAN DPRD KOTA MADIUN NOMOR 1 TAHUN 2024 TENTANG TATA TERTIB"


def _scan(path: Path, pages: int, text_under_picture: str | None = None) -> str:
    """Pages that are one picture each; with `text_under_picture`, an invisible text layer as OCR leaves."""
    document = fitz.open()
    picture = fitz.Pixmap(fitz.csGRAY, fitz.IRect(0, 0, 300, 420), False)
    for number in range(pages):
        picture.clear_with(150 + number)
        page = document.new_page()
        page.insert_image(page.rect, pixmap=picture)
        if text_under_picture is not None:
            page.insert_textbox(fitz.Rect(50, 50, 550, 800), text_under_picture, fontsize=9, render_mode=3)
    document.save(str(path))
    return str(path)


def test_a_scan_without_a_text_layer_is_assessed_from_no_element_at_all(tmp_path: Path) -> None:
    assessment = IDRegulationRouteAssessor().assess(_scan(tmp_path / "scan.pdf", 3))
    assert assessment.parsed_elements == []
    assert assessment.decision.reasons == ["no_structural_signal"]
    route = IDRegulationLoaderRouter().route(str(tmp_path / "scan.pdf"))
    assert (route["loader_type"], route["route_decision"]["reasons"]) == (CLOUD, ["no_structural_signal"])


def test_a_scans_text_layer_under_its_pictures_is_assessed_as_the_full_loader_reads_it(tmp_path: Path) -> None:
    law = "\n".join(_government_regulation(["PERUSAHAAN NEGARA"]))
    path = _scan(tmp_path / "ocr.pdf", 1, text_under_picture=law)
    assessment = IDRegulationRouteAssessor().assess(path)
    full = VIVarizareruVeveza().parse(PyMuPDFLoader().load(path))
    text_of = [element["text"] for element in full if element["metadata"].get("media") is None]
    assert [element["text"] for element in assessment.parsed_elements] == text_of
    assert _facts(assessment.parsed_elements[0]["metadata"]) == ("PP", "12/1961", 1961, False)
