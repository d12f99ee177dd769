"""Regulation headers and damaged text layers, each a one-page PDF through the regulation loader router, with the
facts the parser reads from the same file."""

from __future__ import annotations

import datetime
from pathlib import Path
from typing import Any

import fitz
import pytest

from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from tests.regulation_pdfs import route_and_read

LOCAL, CLOUD = "id_regulation_local_pdf_loader", "id_regulation_cloud_pdf_loader"

_LAW_HEADER = [
    "UNDANG-UNDANG REPUBLIK INDONESIA",
    "NOMOR 4 TAHUN 1975",
    "TENTANG",
    "PAJAK",
    "DENGAN RAHMAT TUHAN YANG MAHA ESA",
    "PRESIDEN REPUBLIK INDONESIA,",
    "Menimbang : bahwa perlu diadakan pengaturan.",
    "Mengingat : Pasal 5 ayat (1) Undang-Undang Dasar 1945;",
    "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG PAJAK.",
]
_LAW_CLOSING = ["Disahkan di Jakarta pada tanggal 2 Nopember 1975", "PRESIDEN REPUBLIK INDONESIA,", "SOEHARTO"]


def _one_page_pdf(path: Path, blocks: list[str], *, scanned_title_page: bool = False) -> str:
    """One text block per entry on one page; before it, a title page that is a picture without a text layer."""
    document = fitz.open()
    if scanned_title_page:
        picture = fitz.Pixmap(fitz.csGRAY, fitz.IRect(0, 0, 40, 40), False)
        picture.clear_with(200)
        document.new_page().insert_image(fitz.Rect(100, 100, 500, 500), pixmap=picture)
    page = document.new_page(height=1200)
    top = 30.0
    for text in blocks:
        height = 11.0 * (text.count("\n") + 1 + len(text) // 95) + 4
        page.insert_textbox(fitz.Rect(50, top, 560, top + height), text, fontsize=8)
        top += height + 6
    document.save(str(path))
    return str(path)


def _facts(metadata: dict[str, Any]) -> tuple[Any, ...]:
    return tuple(metadata[key] for key in (Key.LEGISLATION_TYPE, Key.NUMBER, Key.YEAR, Key.DATE))


def _law_with(heading: str, after_last: tuple[str, ...] = ()) -> list[str]:
    return [
        *_LAW_HEADER,
        "Pasal 1",
        "Pajak dipungut setiap tahun.",
        "Pasal 2",
        "Tarif pajak ditetapkan dengan Peraturan Pemerintah.",
        heading,
        "Pajak dibayar di kas negara.",
        "Pasal 4",
        "Undang-undang ini mulai berlaku pada tanggal diundangkan.",
        *after_last,
        *_LAW_CLOSING,
    ]


@pytest.mark.parametrize(
    ("heading", "after_last", "route", "reasons"),
    [
        pytest.param("PasaJ 3", (), CLOUD, ["corruption_glued_pasal_numeral"], id="misread-letter"),
        pytest.param("Pasal3", (), CLOUD, ["corruption_glued_pasal_numeral"], id="glued-number"),
        pytest.param("Pasa1 3", (), CLOUD, ["corruption_glued_pasal_numeral"], id="l-read-as-one"),
        pytest.param("PASAL3", (), CLOUD, ["corruption_glued_pasal_numeral"], id="glued-in-capitals"),
        pytest.param("PasaJ 3 Pajak terutang setiap tahun.", (), CLOUD, ["corruption_glued_pasal_numeral"],
                     id="misread-opening-the-articles-block"),
        pytest.param("Pasal 3", (), LOCAL, [], id="clean-heading"),
        # Numbers the chosen sequence has no gap for: after its last article, or one it already holds.
        pytest.param("Pasal 3", ("Pasal5", "Isi."), LOCAL, [], id="glued-past-the-last-article"),
        pytest.param("Pasal 3", ("PasaJ 2", "Isi."), LOCAL, [], id="misread-number-taken"),
    ],
)  # fmt: skip
def test_a_glued_or_misread_article_heading_is_damage_where_it_fills_a_gap(
    tmp_path: Path, heading: str, after_last: tuple[str, ...], route: str, reasons: list[str]
) -> None:
    decision, metadata = route_and_read(_one_page_pdf(tmp_path / "law.pdf", _law_with(heading, after_last)))
    assert (decision["route"], decision["reasons"]) == (route, reasons)
    assert _facts(metadata) == ("UU", "4/1975", 1975, "1975-11-02")


def _regulation(header: list[str], closing: list[str]) -> list[str]:
    return [
        *header,
        "DENGAN RAHMAT TUHAN YANG MAHA ESA",
        "Menimbang : bahwa perlu diatur tata cara karantina ikan.",
        "Mengingat : Undang-Undang Nomor 31 Tahun 2004 tentang Perikanan;",
        "MEMUTUSKAN:",
        "Menetapkan : PERATURAN TENTANG TATA CARA KARANTINA IKAN.",
        "Pasal 1",
        "Karantina ikan dilakukan di setiap pelabuhan.",
        "Pasal 2",
        "Peraturan ini mulai berlaku pada tanggal ditetapkan.",
        *closing,
    ]


_SIGNED = ["Ditetapkan di Jakarta", "pada tanggal 20 September 2007", "MENTERI,", "FREDDY NUMBERI"]


@pytest.mark.parametrize(
    ("header", "closing", "facts"),
    [
        pytest.param(
            ["PERATURAN", "MENTERI KELAUTAN DAN PERIKANAN REPUBLIK INDONESIA", "NOMOR PER.02/MEN/2007", "TENTANG",
             "TATA CARA KARANTINA IKAN"],
            _SIGNED,
            ("Permen", "PER.02/MEN/2007", 2007, "2007-09-20"),
            id="type-phrase-broken-after-its-first-word",
        ),
        pytest.param(
            ["PERATURAN MENTERI KELAUTAN DAN PERIKANAN", "NOMOR 15 TAHUN 2007", "TENTANG", "TATA CARA KARANTINA IKAN"],
            ["Ditetapkan di : JAKARTA", "Pada tanggal : 20 SEPTEMBER 2007", "MENTERI,", "FREDDY NUMBERI"],
            ("Permen", "15/2007", 2007, "2007-09-20"),
            id="signing-lines-with-colons",
        ),
        pytest.param(
            ["PERATURAN MENTERI KELAUTAN DAN PERIKANAN", "NOMOR 15 TAHUN 2007", "TENTANG", "TATA CARA KARANTINA IKAN"],
            ["Ditetapkan di", ": JAKARTA", "Pada tanggal", ": 20 SEPTEMBER 2007", "MENTERI,", "FREDDY NUMBERI"],
            ("Permen", "15/2007", 2007, "2007-09-20"),
            id="signing-colons-in-a-column-of-their-own",
        ),
        pytest.param(
            ["PERATURAN MENTERI KOMUNIKASI DAN INFORMATIKA", "NOMOR : 41/PER/M.KOMINFO/10/2009", "TENTANG",
             "TATA CARA KARANTINA IKAN"],
            _SIGNED,
            ("Permen", "41/PER/M.KOMINFO/10/2009", 2009, "2007-09-20"),
            id="ministry-code-with-dots-in-the-title",
        ),
        pytest.param(
            ["KEPUTUSAN BERSAMA", "MENTERI KELAUTAN DAN PERIKANAN DAN MENTERI DALAM NEGERI", "NOMOR",
             "NOMOR 1 TAHUN 2022", "TENTANG", "TATA CARA KARANTINA IKAN"],
            _SIGNED,
            ("Kep", "1/2022", 2022, "2007-09-20"),
            id="joint-decision-with-a-number-word-per-office",
        ),
    ],
)  # fmt: skip
def test_headers_and_signing_lines_are_read_and_the_regulation_stays_local(
    tmp_path: Path, header: list[str], closing: list[str], facts: tuple
) -> None:
    decision, metadata = route_and_read(_one_page_pdf(tmp_path / "regulation.pdf", _regulation(header, closing)))
    assert (decision["route"], decision["reasons"]) == (LOCAL, [])
    assert _facts(metadata) == facts


@pytest.mark.parametrize(
    "opening",
    [
        pytest.param("b. bahwa Undang-Undang Nomor 17 Tahun 2003 tentang Keuangan Negara mengatur pajak;",
                     id="inside-the-considerations"),
        pytest.param("2. Undang-Undang Nomor 17 Tahun 2003 tentang Keuangan Negara;", id="inside-the-legal-bases"),
    ],
)  # fmt: skip
def test_without_a_text_layer_on_the_title_page_no_cited_law_gives_the_own_facts(tmp_path: Path, opening: str) -> None:
    blocks = [opening, "MEMUTUSKAN:", "Pasal 1", "Pajak dipungut setiap tahun.", "Pasal 2", "Isi.", *_LAW_CLOSING]
    decision, metadata = route_and_read(_one_page_pdf(tmp_path / "scan.pdf", blocks, scanned_title_page=True))
    assert (decision["route"], decision["reasons"]) == (CLOUD, ["legislation_type_unknown"])
    assert _facts(metadata)[:3] == ("UNKNOWN", "UNKNOWN", 0)


@pytest.mark.parametrize(
    "last_article",
    [
        pytest.param("Undang-undang ini mulai berlaku pada hari diundangkan. Disahkan di Jakarta pada tanggal 5 Juli "
                     "1968 Presiden Republik Indonesia, SOEHARTO", id="after-the-full-stop-and-a-blank"),
        pytest.param("Undang-undang ini mulai berlaku pada hari diundangkan.Disahkan di Jakarta pada tanggal 5 Juli "
                     "1968 Presiden Republik Indonesia, SOEHARTO", id="glued-to-the-full-stop"),
    ],
)  # fmt: skip
def test_a_signing_date_in_the_last_articles_block_is_read(tmp_path: Path, last_article: str) -> None:
    blocks = [*_LAW_HEADER, "Pasal 1", "Pajak dipungut setiap tahun.", "Pasal 2", last_article]
    decision, metadata = route_and_read(_one_page_pdf(tmp_path / "law.pdf", blocks))
    assert (decision["route"], decision["reasons"]) == (LOCAL, [])
    assert metadata[Key.DATE] == datetime.date(1968, 7, 5).isoformat()
