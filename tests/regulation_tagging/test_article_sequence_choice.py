"""The article sequence chosen over the whole document: a heading the text hides costs that one
article, a citation that carries the next number opens none, through the parser and the chunker."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

from .conftest import Key, structure
from .test_heading_shapes import FRONT, body_articles, explained_articles, loaded_lines, one_block_pdf


def parse(lines: list[str]) -> list[dict[str, Any]]:
    return VIVarizareruVeveza().parse(loaded_lines([*FRONT.split("\n"), *lines]))


def numbers(last: int) -> list[str]:
    return [str(number) for number in range(1, last + 1)]


def article_headers(parsed: list[dict[str, Any]]) -> dict[str, dict[str, Any]]:
    return {e["metadata"][Key.ARTICLE_NUMBER]: e["metadata"] for e in parsed if structure(e) == "article_header"}


@pytest.mark.parametrize(
    "blocks",
    [
        pytest.param(["Pasal 1", "Izin diatur dengan Keputusan Menteri Pasal 2 (1) Pemberi kerja wajib membayar. "
                      "Pasal 3 Isi ketiga.", "Pasal 4", "Isi keempat."], id="after-an-unclosed-sentence"),
        pytest.param(["Pasal 1", "Sabang ( Lembaran Negara Tahun 1970 Nomor 21, Tambahan Lembaran Negara Nomor 2929 "
                      "Pasal 2 Penyelesaian hal-hal diatur. Pasal 3 Isi ketiga. Pasal 4 Isi keempat."],
                     id="after-a-gazette-number"),
        pytest.param(["Pasal 1", "Jumlah pajak yang terhutang = Rp 419.500,- Pasal 2 Isi kedua. Pasal 3 Isi ketiga.",
                      "Pasal 4", "Isi keempat."], id="after-an-amount"),
        pytest.param(["PASAL 1", "IZIN DIATUR DENGAN KEPUTUSAN MENTERI PASAL 2 (1) PEMBERI KERJA WAJIB. PASAL 3 ISI. "
                      "PASAL 4 ISI."], id="upper-case"),
        pytest.param(["Pasal 1", "Isi alat bukti yang lain. Pasal 2 a. Selama pemeriksaan; b. sesudahnya. Pasal 3 "
                      "butir 1 Isi penghargaan. Pasal 4 Isi keempat."], id="list-after-the-heading"),
        pytest.param(["Pasal 1.", "Isi pertama.", "Pasal 2", "Isi kedua.", "Pasal 3.", "Isi ketiga.", "Pasal 4.",
                      "Isi keempat."], id="some-headings-with-a-dot"),
    ],
)  # fmt: skip
def test_every_article_once_whatever_stands_around_its_heading(blocks: list[str]) -> None:
    assert body_articles(parse(blocks)) == numbers(4)


@pytest.mark.parametrize(
    ("blocks", "expected"),
    [
        pytest.param(["Pasal 9", "Isi sembilan. Pasal 1O (1) Isi sepuluh. Pasal 11 Isi."], ["9", "1O", "11"],
                     id="capital-o-for-zero"),
        pytest.param(["Pasal 9", "Isi sembilan. Pasal 1O Isi. Pasal 1I Isi. Pasal 12 Isi."], ["9", "1O", "1I", "12"],
                     id="capital-i-for-one"),
        pytest.param(["Pasal 1", "Isi. Pasal 1O Isi sisipan. Pasal 2 Isi. Pasal 3 Isi."], ["1", "1O", "2", "3"],
                     id="inserted-article-o"),
    ],
)  # fmt: skip
def test_a_scanned_capital_for_a_digit_opens_the_article_it_stands_for(blocks: list[str], expected: list[str]) -> None:
    assert body_articles(parse(blocks)) == expected


def test_a_missed_heading_costs_only_its_own_article() -> None:
    # "Pasal 2" is glued to the word before it: no heading; the later ones still open their articles.
    blocks = ["Pasal 1", "Isi pertama diaturPasal 2 Isi kedua. Pasal 3 Isi ketiga. Pasal 4 Isi keempat.", "Pasal 5",
              "Isi kelima."]  # fmt: skip
    assert body_articles(parse(blocks)) == ["1", "3", "4", "5"]


@pytest.mark.parametrize(
    "break_",
    [pytest.param("\n", id="split-by-a-line-break"), pytest.param(" ", id="joined-into-one-block")],
)
def test_a_citation_that_carries_the_next_number_opens_no_article(break_: str) -> None:
    citation = ("Dalam Undang-undang ini: 1. Wilayah adalah wilayah sebagaimana dimaksud dalam Penjelasan" + break_ +
                "Pasal 2 Undang-undang Nomor 5 Tahun 1974 tentang Pokok-pokok" + break_ + "Pemerintahan Di Daerah;")
    parsed = parse(["Pasal 1", citation, "Pasal 2", "Isi kedua.", "Pasal 3", "Isi ketiga."])
    assert body_articles(parsed) == numbers(3)
    assert [e["metadata"][Key.ARTICLE_NUMBER] for e in parsed if "Nomor 5 Tahun 1974" in e["text"]] == ["1"]


@pytest.mark.parametrize(
    "citation",
    [
        pytest.param("Pasal 3 Kitab Undang-Undang Hukum Pidana dipidana.", id="capitalised-follower"),
        pytest.param("Pasal 3 KUHP dipidana.", id="upper-case-follower"),
        pytest.param("Pasal 3 (1) dan (2) Kitab Undang-Undang Hukum Pidana dipidana.", id="clause-follower"),
    ],
)
def test_a_cited_article_at_a_line_start_opens_none_and_loses_no_text(citation: str) -> None:
    # The chosen "Pasal 3" is the later one; the citation before it continues article 2.
    block = "Setiap orang yang melanggar sebagaimana dimaksud dalam\n" + citation
    parsed = parse(["Pasal 1", "Isi pertama.", "Pasal 2", block, "Pasal 3 Isi ketiga yang hilang.", "Pasal 4", "Isi."])
    chunks = {c["metadata"]["article"]: c["text"] for c in IDRegulationChunker().chunk(parsed)}
    assert [number for number in chunks if number] == numbers(4)
    assert citation in chunks["2"]
    assert chunks["3"] == "Pasal 3 Isi ketiga yang hilang."


def test_a_citation_line_of_an_old_law_stays_in_its_article() -> None:
    parsed = parse(["Pasal 1.", "Perkataan bunga dihapuskan.", "Pasal 2.",
                    "Pasal 1 Undang-undang Pinjaman Nasional 1946 ditambah dengan ayat baru, yang bunyinya :",
                    "Pasal 3.", "Undang-undang ini mulai berlaku pada hari diumumkan."])  # fmt: skip
    assert body_articles(parsed) == numbers(3)


def test_the_first_article_inside_the_preamble_block() -> None:
    lines = ["UNDANG-UNDANG NOMOR 62 TAHUN 1954", "TENTANG", "PERUBAHAN TARIF", "Presiden Republik Indonesia,",
             "Dengan persetujuan Dewan Perwakilan Rakyat; Memutuskan : Menetapkan Undang-undang sebagai berikut : "
             "Pasal 1. Peraturan tentang tarif diubah. Pasal 2. Undang-undang ini mulai berlaku pada hari diundangkan."]
    parsed = VIVarizareruVeveza().parse(loaded_lines(lines))
    assert body_articles(parsed) == numbers(2)


def test_a_chapter_title_and_its_article_in_one_element() -> None:
    parsed = parse(["BAB I", "KETENTUAN UMUM  Pasal 1 Dalam Undang-Undang ini yang dimaksud dengan: 1. Izin.",
                    "BAB II TRANSAKSI ELEKTRONIK Pasal 2 (1) Isi kedua.", "BAB III", "KETENTUAN PENUTUP  Pasal 3",
                    "Undang-Undang ini mulai berlaku pada tanggal diundangkan."])  # fmt: skip
    assert body_articles(parsed) == numbers(3)
    titles = [article_headers(parsed)[number][Key.CHAPTER_TITLE] for number in numbers(3)]
    assert titles == ["KETENTUAN UMUM", "TRANSAKSI ELEKTRONIK", "KETENTUAN PENUTUP"]


@pytest.mark.parametrize(
    "break_",
    [pytest.param("\n", id="each-on-its-line"), pytest.param(" ", id="joined-by-spaces")],
)
def test_headings_on_the_lines_before_an_article_open_their_groups(break_: str) -> None:
    block = break_.join(["Isi dua lagi.", "BAB II", "KETENTUAN LAIN", "Bagian Kesatu", "Umum", "Pasal 3",
                         "Isi ketiga."])  # fmt: skip
    parsed = parse(["BAB I", "KETENTUAN UMUM", "Pasal 1", "Isi pertama.", "Pasal 2", block, "Pasal 4", "Isi."])
    assert body_articles(parsed) == numbers(4)
    third = article_headers(parsed)["3"]
    assert (third[Key.CHAPTER_NUMBER], third[Key.CHAPTER_TITLE], third[Key.PART_NUMBER], third[Key.PART_TITLE]) == (
        "2", "KETENTUAN LAIN", "1", "Umum")


def test_an_all_capitals_law_citing_its_elucidation_keeps_its_closing_articles() -> None:
    parsed = parse(["PASAL 1", "ISI PERTAMA.", "PASAL 2",
                    "URAIAN PASAL INI DIMUAT DALAM PENJELASAN UNDANG-UNDANG INI. PASAL 3 PERATURAN LAMA "
                    "DICABUT. PASAL 4 UNDANG-UNDANG INI MULAI BERLAKU PADA HARI DIUNDANGKAN.",
                    "PENJELASAN", "ATAS", "UNDANG-UNDANG NOMOR 4 TAHUN 1950", "PASAL DEMI PASAL",
                    "PASAL 1 CUKUP JELAS. PASAL 2 CUKUP JELAS. PASAL 3 CUKUP JELAS. PASAL 4 CUKUP JELAS."])  # fmt: skip
    assert body_articles(parsed) == numbers(4)
    assert explained_articles(parsed) == numbers(4)


@pytest.mark.parametrize(
    "passage",
    [
        pytest.param("II. PASAL DEMI PASAL Pasal 1 cukup jelas. Pasal 2 Cukup jelas. Pasal 3 Cukup jelas.",
                     id="lower-case-cukup-jelas"),
        pytest.param("II. PASAL DEMI PASAL Pasal 1 a. Walaupun Konvensi ini disahkan. b. Lain. Pasal 2 Cukup jelas. "
                     "Pasal 3 Cukup jelas.", id="list-after-the-heading"),
    ],
)  # fmt: skip
def test_every_elucidated_article_in_one_element(passage: str) -> None:
    parsed = parse(["Pasal 1", "Isi.", "Pasal 2", "Isi.", "Pasal 3", "Isi.", "PENJELASAN", "I. UMUM Isi umum.",
                    passage])  # fmt: skip
    assert explained_articles(parsed) == numbers(3)


def test_a_running_header_between_a_chapter_heading_and_its_title(tmp_path: Path) -> None:
    pages = [
        FRONT.replace("\n", " ") + " BAB I KETENTUAN UMUM Pasal 1 Isi pasal pertama. Pasal 2 Isi kedua. BAB II",
        "PRESIDEN REPUBLIK INDONESIA - 2 - KEUANGAN Pasal 3 Isi ketiga. Pasal 4 Isi keempat.",
    ]
    parsed = VIVarizareruVeveza().parse(one_block_pdf(tmp_path / "uu.pdf", pages))
    assert body_articles(parsed) == numbers(4)
    third = article_headers(parsed)["3"]
    assert (third[Key.CHAPTER_NUMBER], third[Key.CHAPTER_TITLE]) == ("2", "KEUANGAN")


@pytest.mark.parametrize(
    ("closing", "chapter"),
    [
        pytest.param("Isi kedua berdasarkan perjanjian dengan penerima pelayanan    BAB II PEMBINA, ORGANISASI "
                     "PENYELENGGARA, DAN PENATA", ("2", "PEMBINA, ORGANISASI PENYELENGGARA, DAN PENATA"),
                     id="after-words"),
        pytest.param("Isi kedua wajib dilaksanakan oleh Pemerintah. 323     BAB  II.   IZIN USAHA", ("2", "IZIN USAHA"),
                     id="after-a-page-number"),
        pytest.param("Isi kedua dengan Upacara Militer\nBAB II. URUTAN TINGKATAN.", ("2", "URUTAN TINGKATAN."),
                     id="on-the-last-line"),
    ],
)  # fmt: skip
def test_a_chapter_heading_that_ends_an_article_opens_the_next_article_s_chapter(
    closing: str, chapter: tuple[str, str]
) -> None:
    parsed = parse(["BAB I", "KETENTUAN UMUM", "Pasal 1", "Isi pertama.", "Pasal 2", closing, "Pasal 3 . . .",
                    "Pasal 3", "Isi ketiga."])  # fmt: skip
    assert body_articles(parsed) == numbers(3)
    headers = article_headers(parsed)
    assert (headers["2"][Key.CHAPTER_NUMBER], headers["3"][Key.CHAPTER_NUMBER]) == ("1", chapter[0])
    assert headers["3"][Key.CHAPTER_TITLE] == chapter[1]


@pytest.mark.parametrize(
    "break_",
    [pytest.param("\n", id="each-on-its-line"), pytest.param(" ", id="joined-by-spaces")],
)
def test_a_chapter_and_part_that_end_an_element_open_the_next_element_s_article(break_: str) -> None:
    block = break_.join(["Isi lagi.", "BAB II", "KETENTUAN LAIN", "Bagian Kesatu", "Umum"])
    parsed = parse(["BAB I", "KETENTUAN UMUM", "Pasal 1", block, "Pasal 2", "Isi dua."])
    assert body_articles(parsed) == numbers(2)
    second = article_headers(parsed)["2"]
    assert (second[Key.CHAPTER_NUMBER], second[Key.CHAPTER_TITLE], second[Key.PART_NUMBER], second[Key.PART_TITLE]) == (
        "2", "KETENTUAN LAIN", "1", "Umum")


def test_a_part_heading_inside_the_chapter_title_s_element() -> None:
    parsed = parse(["BAB I", "KETENTUAN UMUM", "Pasal 1", "Isi pertama.", "BAB II … BAB II",
                    "SANKSI Bagian Pertama Sanksi Administratif", "Pasal 2 (1) Isi kedua."])  # fmt: skip
    assert body_articles(parsed) == numbers(2)
    second = article_headers(parsed)["2"]
    assert (second[Key.CHAPTER_NUMBER], second[Key.PART_NUMBER], second[Key.PART_TITLE]) == (
        "2", "1", "Sanksi Administratif")


def test_an_annex_reference_that_goes_on_with_a_sentence_opens_no_annex() -> None:
    parsed = parse(["Pasal 1", "Isi pertama.", "Pasal 2", "Isi dijalankan sesuai dengan pedoman yang termuat dalam",
                    "Lampiran V Undang-undang ini.", "PENJELASAN", "PASAL DEMI PASAL", "Pasal 1", "Cukup jelas.",
                    "Pasal 2", "Cukup jelas."])  # fmt: skip
    assert not [e for e in parsed if structure(e) in {"annex", "annex_header"}]
    assert body_articles(parsed) == numbers(2)
    assert explained_articles(parsed) == numbers(2)


@pytest.mark.parametrize("date", ["17-8-1945", "17 - 8 - 1945"])
def test_a_date_before_an_inline_heading_stays_whole(date: str) -> None:
    parsed = parse(["Pasal 1", f"Izin yang diberikan sejak {date} diatur dengan Keputusan Menteri Pasal 2 (1) Pemberi "
                    "kerja wajib membayar.", "Pasal 3", "Isi ketiga."])  # fmt: skip
    chunks = {c["metadata"]["article"]: c["text"] for c in IDRegulationChunker().chunk(parsed)}
    assert [number for number in chunks if number] == numbers(3)
    assert f"sejak {date} diatur" in chunks["1"]


@pytest.mark.parametrize("page", ["- 4 -    ", "– 4 –\n"])
def test_the_elucidation_heading_after_a_page_number_in_one_block(page: str) -> None:
    block = (page + "PENJELASAN  PEMANDANGAN UMUM.  Pengawasan Perburuhan adalah penting. PASAL DEMI PASAL "
             "Pasal 1 Cukup jelas. Pasal 2 Cukup jelas.")
    parsed = parse(["Pasal 1", "Isi pertama.", "Pasal 2", "Isi kedua.", block])
    assert body_articles(parsed) == numbers(2)
    assert explained_articles(parsed) == numbers(2)


def test_citations_at_line_starts_after_a_lead_open_nothing() -> None:
    parsed = parse(["Pasal 1", "Isi pertama.", "Pasal 2",
                    "terakhir dengan Undang-undang Nomor 9 Tahun 1968 tentang Perubahan\nPasal 3 Indische "
                    "Comptabiliteitswet (Lembaran Negara Tahun 1968 Nomor 53).", "Pasal 3", "Isi ketiga.",
                    "PENJELASAN", "PASAL DEMI PASAL", "Pasal 1", "adalah sesuai dengan\nPasal 2 Undang-Undang Dasar "
                    "Negara Republik Indonesia Tahun 1945 yang berlaku.", "Pasal 2", "Cukup jelas.", "Pasal 3",
                    "Cukup jelas."])  # fmt: skip
    assert body_articles(parsed) == numbers(3)
    assert explained_articles(parsed) == numbers(3)
