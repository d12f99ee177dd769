"""Routing of laws in older print, from a small PDF through the regulation loader router."""

from __future__ import annotations

from pathlib import Path

import pytest

from kavo_ferrant.xrn_router.id_regulation.id_regulation_corruption_checker import find_corruption
from kavo_ferrant.xrn_router.id_regulation.id_regulation_loader_router import IDRegulationLoaderRouter
from kavo_ferrant.xrn_router.id_regulation.id_regulation_route_assessor import IDRegulationRouteAssessor
from tests.regulation_pdfs import blocks_pdf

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


def _route(tmp_path: Path, subject: str, body: list[str], header: list[str] = _HEADER) -> dict:
    blocks = [line.format(subject=subject) for line in header] + body + _CLOSING
    return IDRegulationLoaderRouter().route(blocks_pdf(tmp_path / "law.pdf", blocks))["route_decision"]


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
        pytest.param(
            "PENGUBAHAN DAN PENAMBAHAN ORDONANSI CUKAI TEMBAKAU (STAATSBLAD 1932 NO. 517)",
            "id_regulation_cloud_pdf_loader",
            ["is_amendment"],
            id="pengubahan-dan-penambahan",
        ),
        pytest.param(
            "MENAMBAH DAN MENGUBAH UNDANG-UNDANG PAJAK PERSEROAN",
            "id_regulation_cloud_pdf_loader",
            ["is_amendment"],
            id="menambah-dan-mengubah",
        ),
        pytest.param("PENGUBAHAN REGLEMEN PAJAK", "id_regulation_cloud_pdf_loader", ["is_amendment"], id="reglemen"),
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
        pytest.param(["Bab  II.", "KETENTUAN LAIN"], id="chapter-heading-in-title-case"),
        pytest.param(["Pajak dipungut setiap tahun.", "BAB II…."], id="chapter-catchword-at-a-page-foot"),
        pytest.param(["BAB II… BAB II KETENTUAN LAIN"], id="chapter-catchword-joined-with-its-heading"),
        pytest.param(["Pajak dipungut setiap tahun.", "Pasal 12…."], id="article-catchword"),
        pytest.param(["Pasal 1… ", "II. PASAL… "], id="catchwords-with-an-ellipsis-character"),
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


@pytest.mark.parametrize("catchword", ["BAB III ....", "BAB III\u2026.", "BAB III. . ."])
def test_a_page_foot_catchword_opens_no_chapter(tmp_path: Path, catchword: str) -> None:
    body = [
        "BAB I", "KETENTUAN UMUM", "Pasal 1", "Pajak dipungut oleh negara.", catchword,
        "BAB II", "KETENTUAN PENUTUP", "Pasal 2", "Undang-undang ini mulai berlaku pada tanggal diundangkan.",
    ]  # fmt: skip
    blocks = [line.format(subject="PAJAK") for line in _HEADER] + body + _CLOSING
    path = blocks_pdf(tmp_path / "law.pdf", blocks)
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])
    parsed = IDRegulationRouteAssessor().assess(path).parsed_elements
    headers = [(e["text"], e["metadata"]["regulation_chapter_number"]) for e in parsed
               if e["metadata"]["regulation_structure"] == "chapter_header"]  # fmt: skip
    assert headers == [("BAB I", "1"), ("BAB II", "2")]


def test_a_subject_about_change_with_plain_articles_stays_local(tmp_path: Path) -> None:
    body = ["Pasal 1", "Perubahan iklim ditangani oleh negara.", "Pasal 2", "Undang-undang ini mulai berlaku."]
    decision = _route(tmp_path, "PERUBAHAN IKLIM DAN PERATURAN DAERAH", body)
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])


@pytest.mark.parametrize(
    "number_line",
    [
        pytest.param("UNDANG UNDANG REPUBLIK INDONESIA\nNOMOR 4 TAHUN 1975", id="type-word-without-hyphen"),
        pytest.param("UNDANG-UNDANG REPUBLIK INDONESIA\nNO. 4 TAHUN 1975", id="no-for-nomor"),
        pytest.param("UNDANG-UNDANG (UU) 1975 No. 4 (4/1975)", id="year-before-the-number"),
        pytest.param("UNDANG-UNDANG 1975 Nomer. 4.  *)", id="year-before-nomer-with-a-footnote-mark"),
    ],
)
def test_older_headers_give_the_type_and_stay_local(tmp_path: Path, number_line: str) -> None:
    header = [number_line, *_HEADER[2:]]
    body = ["Pasal 1", "Pajak dipungut oleh negara.", "Pasal 2", "Undang-undang ini mulai berlaku."]
    decision = _route(tmp_path, "PAJAK", body, header)
    assert (decision["route"], decision["reasons"], decision["metrics"]["legislation_type"]) == (
        "id_regulation_local_pdf_loader", [], "UU",
    )


CLASSES = Path(__file__).parents[1] / "fixtures" / "regulations-classes"
_LOCAL, _CLOUD = "id_regulation_local_pdf_loader", "id_regulation_cloud_pdf_loader"


@pytest.mark.parametrize(
    ("name", "route", "reasons", "facts"),
    [
        # Page-foot catchwords "BAB I…." and "BAB III….".
        pytest.param("uu-2-1966", _LOCAL, [], ("UU 2/1966", False), id="uu-2-1966-catchwords"),
        # "BAB II… BAB II PEMBENTUKAN DAN BATAS WILAYAH": a catchword joined with its heading.
        pytest.param("uu-27-2002", _LOCAL, [], ("UU 27/2002", False), id="uu-27-2002-joined-catchword"),
        pytest.param("uu-17-1946", _LOCAL, [], ("UU 17/1946", False), id="uu-17-1946-no-for-nomor"),
        pytest.param("uu-10-1949", _LOCAL, [], ("UU 10/1949", False), id="uu-10-1949-year-first"),
        # An amending law by its older title; its inserted "Pasal 4a." is no damage.
        pytest.param("uu-16-1956", _CLOUD, ["is_amendment"], ("UU 16/1956", True), id="uu-16-1956-inserted-article"),
    ],
)
def test_real_older_laws_route_and_read_as_printed(name: str, route: str, reasons: list[str], facts: tuple) -> None:
    assessment = IDRegulationRouteAssessor().assess(str(CLASSES / f"{name}.pdf"))
    decision = assessment.decision.to_dict()
    metadata = assessment.parsed_elements[0]["metadata"]
    assert (decision["route"], decision["reasons"]) == (route, reasons)
    assert (metadata["regulation_id"], metadata["regulation_is_amendment"]) == facts
    assert metadata["regulation_amends_regulations"] == []
    findings = find_corruption(assessment.parsed_elements, metadata["regulation_title"], metadata["regulation_about"])
    assert {check: found for check, found in findings.items() if found} == {}


# --- Damage is judged where the body's own headings stand ------------------------------------------

_BODY = [
    "BAB I",
    "KETENTUAN UMUM",
    "Pasal 1",
    "Dalam Undang-undang ini yang dimaksud dengan pajak ialah pungutan negara.",
    "BAB II",
    "PEMUNGUTAN",
    "Pasal 2",
    "Pajak dipungut oleh negara.",
    "Pasal 3",
    "Pajak dibayar setiap tahun.",
    "BAB III",
    "KETENTUAN PENUTUP",
    "Pasal 4",
    "Undang-undang ini mulai berlaku pada tanggal diundangkan.",
]
_ELUCIDATION = ["PENJELASAN", "ATAS", "UNDANG-UNDANG NOMOR 4 TAHUN 1975", "I. UMUM", "{umum}", "II. PASAL DEMI PASAL"]


def _body_with(heading: str, printed: str) -> list[str]:
    return [printed if line == heading else line for line in _BODY] + _CLOSING


def _with_elucidation(general: list[str], articles: list[str]) -> list[str]:
    return _BODY + _CLOSING + [line.format(umum="Pajak ialah pungutan.") for line in _ELUCIDATION] + general + articles


_EXPLAINED = ["Pasal 1", "Cukup jelas.", "Pasal 2", "Cukup jelas.", "Pasal 3", "Cukup jelas.", "Pasal 4", "Cukup jelas."]


def _route_blocks(tmp_path: Path, blocks: list[str], subject: str = "PAJAK") -> dict:
    blocks = [line.format(subject=subject) for line in _HEADER] + blocks
    return IDRegulationLoaderRouter().route(blocks_pdf(tmp_path / "law.pdf", blocks))["route_decision"]


@pytest.mark.parametrize(
    "blocks",
    [
        pytest.param(
            _with_elucidation(["Bab ini memberikan definisi-definisi tentang pengertian pajak."], _EXPLAINED),
            id="prose-of-the-elucidation-naming-a-chapter",
        ),
        pytest.param(
            _with_elucidation(
                ["Bab Pertama", "Susunan, tujuan dan bentuk Perhimpunan.", "BAB II.", "Bab. III."], _EXPLAINED
            ),
            id="the-elucidation-summing-up-a-convention-by-chapters",
        ),
        pytest.param(
            _BODY + _CLOSING + ["LAMPIRAN", "BAB IIIRAGAM BAHASA PERATURAN PERUNDANG-UNDANGAN", "BAB … (dan seterusnya)"],
            id="chapter-lines-of-an-annex",
        ),
        pytest.param(
            _with_elucidation(
                [], ["Pasal 1 :", "Tidak memerlukan penjelasan.", "Pasal 2:", "Cukup jelas.", "Pasal 3,", "Cukup jelas.",
                     "Pasal 4", "Cukup jelas."]
            ),
            id="elucidation-headings-with-a-colon-or-a-comma",
        ),
        pytest.param(_body_with("BAB II", "BABII"), id="a-chapter-heading-without-its-space"),
        pytest.param(_body_with("BAB I", "BABI"), id="the-first-chapter-heading-without-its-space"),
        pytest.param(
            _BODY[:4] + ["BABII\nPEMUNGUTAN Pasal 2 Pajak dipungut."] + _BODY[8:] + _CLOSING,
            id="a-chapter-heading-without-its-space-in-one-block-with-its-title-and-article",
        ),
        pytest.param(
            _BODY[:8] + ["Pasal 2a", "Pajak daerah dipungut oleh daerah.", "Pasal 2b", "Retribusi dipungut."]
            + _BODY[8:] + _CLOSING,
            id="inserted-articles-of-a-consolidated-text",
        ),
    ],
)
def test_text_that_is_no_body_heading_makes_no_damage(tmp_path: Path, blocks: list[str]) -> None:
    decision = _route_blocks(tmp_path, blocks)
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])


def test_a_footnote_mark_closing_the_title_is_no_damage(tmp_path: Path) -> None:
    subject = "PENETAPAN PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG NOMOR 1 TAHUN 1975 SEBAGAI UNDANG-UNDANG *)"
    decision = _route_blocks(tmp_path, _BODY + _CLOSING, subject)
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])


@pytest.mark.parametrize(
    ("blocks", "subject", "reasons"),
    [
        pytest.param(
            _body_with("BAB II", "BAB lI"),
            "PAJAK",
            ["corruption_corrupted_chapters", "corruption_chapter_gaps"],
            id="a-damaged-chapter-numeral-in-the-body",
        ),
        pytest.param(
            _body_with("BAB II", "BABV"),
            "PAJAK",
            ["corruption_chapter_gaps"],
            id="a-chapter-without-its-space-out-of-sequence",
        ),
        pytest.param(
            _body_with("BAB II", "BABII pemungutan pajak"),
            "PAJAK",
            ["corruption_chapter_gaps"],
            id="a-word-glued-to-bab-before-prose-is-no-chapter",
        ),
        pytest.param(
            _BODY[:8] + ["Pasal 3l", "Pajak daerah dipungut oleh daerah."] + _BODY[8:] + _CLOSING,
            "PAJAK",
            ["corruption_glued_pasal_numeral"],
            id="a-lettered-article-that-follows-no-base-article-of-its-number",
        ),
        pytest.param(_BODY + _CLOSING, "PAJAK * DAN BEA", ["corruption_corrupt_title_chars"], id="a-lone-mark-inside-the-title"),
        pytest.param(_BODY + _CLOSING, "PAJAK DAN BEA ***", ["corruption_corrupt_title_chars"], id="three-asterisks"),
    ],
)
def test_damage_of_the_body_and_its_title_still_counts(
    tmp_path: Path, blocks: list[str], subject: str, reasons: list[str]
) -> None:
    decision = _route_blocks(tmp_path, blocks, subject)
    assert (decision["route"], decision["reasons"]) == ("id_regulation_cloud_pdf_loader", reasons)


_ANNEX_LINE = ["LAMPIRAN", "Daftar tarif pajak."]


@pytest.mark.parametrize(
    ("blocks", "reasons"),
    [
        pytest.param(
            _BODY[:4] + _ANNEX_LINE + _body_with("BAB II", "BAB lI")[4:14] + _CLOSING,
            ["corruption_corrupted_chapters"],
            id="a-damaged-chapter-numeral",
        ),
        pytest.param(
            _BODY[:4] + _ANNEX_LINE + _BODY[4:8] + ["Pasal 3l", "Pajak daerah dipungut oleh daerah."] + _BODY[8:] + _CLOSING,
            ["corruption_glued_pasal_numeral"],
            id="a-lettered-article-that-follows-no-base-article",
        ),
        pytest.param(_BODY[:4] + _ANNEX_LINE + _BODY[4:] + _CLOSING, [], id="no-damage"),
    ],
)
def test_an_annex_heading_the_tagger_reads_inside_the_body_hides_no_damage(
    tmp_path: Path, blocks: list[str], reasons: list[str]
) -> None:
    """The tagger reads the rest as an annex; the article choice still places the body's articles after it."""
    decision = _route_blocks(tmp_path, blocks)
    route = "id_regulation_cloud_pdf_loader" if reasons else "id_regulation_local_pdf_loader"
    assert (decision["route"], decision["reasons"]) == (route, reasons)
