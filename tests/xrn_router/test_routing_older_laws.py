"""Routing of laws in older print, from a small PDF through the regulation loader router."""

from __future__ import annotations

from pathlib import Path

import fitz
import pytest

from kavo_ferrant.xrn_router.id_regulation.id_regulation_loader_router import IDRegulationLoaderRouter

_HEADER = [
    "UNDANG-UNDANG REPUBLIK INDONESIA",
    "NOMOR 4 TAHUN 1975",
    "TENTANG",
    "{subject}",
    "DENGAN RAHMAT TUHAN YANG MAHA ESA",
    "PRESIDEN REPUBLIK INDONESIA,",
    "Menimbang : bahwa perlu diadakan pengaturan.",
    "Mengingat : Pasal 5 ayat (1) Undang-Undang Dasar 1945;",
    "MEMUTUSKAN:",
]
_CLOSING = ["Disahkan di Jakarta pada tanggal 2 Nopember 1975", "PRESIDEN REPUBLIK INDONESIA,", "SOEHARTO"]


def _law_pdf(path: Path, blocks: list[str]) -> str:
    """One text block for each entry, fifteen to a page."""
    document = fitz.open()
    for start in range(0, len(blocks), 15):
        page = document.new_page()
        for row, text in enumerate(blocks[start : start + 15]):
            page.insert_textbox(fitz.Rect(60, 50 + row * 50, 540, 95 + row * 50), text, fontsize=9)
    document.save(str(path))
    return str(path)


def _route(tmp_path: Path, subject: str, body: list[str]) -> dict:
    blocks = [line.format(subject=subject) for line in _HEADER] + body + _CLOSING
    return IDRegulationLoaderRouter().route(_law_pdf(tmp_path / "law.pdf", blocks))["route_decision"]


def test_an_older_amending_law_goes_as_an_amendment(tmp_path: Path) -> None:
    body = [
        "Pasal I",
        "Undang-undang Nomor 15 Tahun 1969 diubah sebagai berikut:",
        "1. Pada Pasal 2 ayat (1) ditambahkan kalimat baru sehingga berbunyi sebagai berikut:",
        "2. Pasal 3 ditambah dengan satu ayat baru, yaitu ayat (3).",
        "Pasal II",
        "Undang-undang ini mulai berlaku pada tanggal diundangkan.",
    ]
    decision = _route(tmp_path, "PERUBAHAN UNDANG-UNDANG NOMOR 15 TAHUN 1969 TENTANG PEMILIHAN UMUM", body)
    assert (decision["route"], decision["reasons"]) == ("id_regulation_cloud_pdf_loader", ["is_amendment"])


_ORDINANCE_AMENDING_BODY = [
    "Pasal I",
    "Ordonansi Pajak Perseroan 1925 diubah dan ditambah sebagai berikut:",
    "1. Pasal 3 ditambah dengan satu ayat baru.",
    "Pasal II",
    "Undang-undang ini mulai berlaku pada tanggal diundangkan.",
]


@pytest.mark.parametrize(
    ("subject", "route", "reasons"),
    [
        pytest.param(
            "PERUBAHAN DAN TAMBAHAN ORDONANSI PAJAK PERSEROAN 1925",
            "id_regulation_cloud_pdf_loader",
            ["is_amendment"],
            id="ordinance-without-a-number",
        ),
        pytest.param(
            "PERUBAHAN DAN TAMBAHAN UNDANG-UNDANG LALU-LINTAS JALAN (WEGVERKEERSORDONNANTIE, STAATSBLAD 1933 NO. 86)",
            "id_regulation_cloud_pdf_loader",
            ["is_amendment"],
            id="law-named-by-its-gazette",
        ),
    ],
)
def test_an_amending_subject_without_the_amended_number(
    tmp_path: Path, subject: str, route: str, reasons: list[str]
) -> None:
    decision = _route(tmp_path, subject, _ORDINANCE_AMENDING_BODY)
    assert (decision["route"], decision["reasons"]) == (route, reasons)


@pytest.mark.parametrize(
    "printed",
    [
        pytest.param(["Pasal 4.", "Pajak dipungut setiap tahun."], id="article-heading-with-a-dot"),
        pytest.param(["BAB II.", "KETENTUAN LAIN"], id="chapter-heading-with-a-dot"),
        pytest.param(["Bab I memuat ketentuan umum."], id="chapter-named-in-prose"),
        pytest.param(["PENDJELASAN", "Cukup djelas."], id="elucidation-spelled-before-1972"),
    ],
)
def test_a_clean_law_in_older_print_stays_local(tmp_path: Path, printed: list[str]) -> None:
    body = [
        "BAB I",
        "KETENTUAN UMUM",
        "Pasal 1",
        "Dalam Undang-undang ini yang dimaksud dengan pajak ialah pungutan negara.",
        "Pasal 2",
        "Pajak dipungut oleh negara.",
        "Pasal 3",
        "Undang-undang ini mulai berlaku pada tanggal diundangkan.",
        *printed,
    ]
    decision = _route(tmp_path, "PAJAK", body)
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])


def test_a_subject_about_change_with_plain_articles_stays_local(tmp_path: Path) -> None:
    body = ["Pasal 1", "Perubahan iklim ditangani oleh negara.", "Pasal 2", "Undang-undang ini mulai berlaku."]
    decision = _route(tmp_path, "PERUBAHAN IKLIM DAN PERATURAN DAERAH", body)
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])
