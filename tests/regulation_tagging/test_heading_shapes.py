"""Article, chapter and elucidation headings in the shapes of older laws and of joined PDF blocks,
through the loader, the regulation parser and the chunker."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pymupdf
import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

from .conftest import Key, elements_of, structure

FRONT = """UNDANG-UNDANG REPUBLIK INDONESIA
NOMOR 4 TAHUN 1950
TENTANG
PENGGANTIAN KERUGIAN ANGGOTA DEWAN
Presiden Republik Indonesia,
MEMUTUSKAN:
Menetapkan : UNDANG-UNDANG TENTANG PENGGANTIAN KERUGIAN ANGGOTA DEWAN."""

HEADINGS = (Key.STRUCTURE, Key.CHAPTER_NUMBER, Key.CHAPTER_TITLE, Key.ARTICLE_NUMBER)


def loaded_lines(lines: list[str]) -> list[dict[str, Any]]:
    """One element per line, with the metadata a loader gives."""
    elements = elements_of(lines, source="uu.pdf")
    for element in elements:
        element["metadata"].update(source_type="pdf", loaded_datetime="2024-01-01T00:00:00")
    return elements


def headings(parsed: list[dict[str, Any]]) -> list[tuple[Any, ...]]:
    """(structure, chapter, chapter title, article) of every heading element."""
    return [
        tuple(element["metadata"].get(key) for key in HEADINGS)
        for element in parsed
        if structure(element).endswith("header")
    ]


def body_articles(parsed: list[dict[str, Any]]) -> list[str]:
    chunks = IDRegulationChunker().chunk(parsed)
    return [chunk["metadata"]["article"] for chunk in chunks if chunk["metadata"]["section_type"] == "body"]


def explained_articles(parsed: list[dict[str, Any]]) -> list[str]:
    return [e["metadata"][Key.ARTICLE_NUMBER] for e in parsed if structure(e) == "explanation_article_header"]


@pytest.mark.parametrize(
    ("first", "second", "elucidation"),
    [
        pytest.param("Pasal 1.", "Pasal 2.", "PENJELASAN", id="trailing-dot"),
        pytest.param("PASAL 1", "PASAL 2", "MEMORI PENJELASAN", id="capitals"),
        pytest.param("Pasal 1 .", "Pasal 2 .", "PENDJELASAN", id="spaced-dot"),
    ],
)
def test_old_heading_shapes_open_articles_chapters_and_the_elucidation(
    first: str, second: str, elucidation: str
) -> None:
    lines = [
        *FRONT.split("\n"),
        "BAB I. KETENTUAN UMUM",
        first,
        "Anggota mendapat uang sidang menurut Pasal 2. ayat (1) dan Pasal 3 . . .",
        "BAB II.",
        "HAK ANGGOTA",
        second,
        "Hak tersebut dalam Pasal 1. berlaku.",
        "Agar supaya setiap orang dapat mengetahuinya, memerintahkan pengumuman Undang-undang ini.",
        elucidation,
        "A. Umum.",
        "B. Penjelasan pasal demi pasal.",
        first,
        "Pasal ini tidak membutuhkan penjelasan.",
        second,
        "Cukup jelas.",
    ]
    parsed = VIVarizareruVeveza().parse(loaded_lines(lines))
    assert headings(parsed) == [
        ("chapter_header", "1", "KETENTUAN UMUM", None),
        ("article_header", "1", "KETENTUAN UMUM", "1"),
        ("chapter_header", "2", None, None),
        ("article_header", "2", "HAK ANGGOTA", "2"),
        ("explanation_article_header", None, None, "1"),
        ("explanation_article_header", None, None, "2"),
    ]
    assert body_articles(parsed) == ["1", "2"]


@pytest.mark.parametrize(
    "line",
    ["Pasal 1. ayat (2) berlaku juga.", "Pasal 7...", "Pasal 10 . . .", "pasal 5 ayat (2)"],
    ids=["citation-dot-ayat", "catchword", "spaced-catchword", "lower-case-citation"],
)
def test_citations_and_catchwords_open_no_article(line: str) -> None:
    lines = [*FRONT.split("\n"), "Pasal 1", "Isi pertama.", line, "Isi lagi."]
    parsed = VIVarizareruVeveza().parse(loaded_lines(lines))
    assert [h[-1] for h in headings(parsed)] == ["1"]


@pytest.mark.parametrize(
    ("lead", "heading", "expected"),
    [
        pytest.param("sebagaimana dimaksud dalam", "Pasal 2", ["1", "2"], id="next-number-is-a-heading"),
        pytest.param("sesuai dengan ketentuan,", "Pasal 2", ["1", "2"], id="after-a-comma"),
        pytest.param("sebagaimana dimaksud dalam", "Pasal 7", ["1"], id="other-number-is-a-citation"),
        pytest.param("sebagaimana dimaksud dalam", "Pasal 1", ["1"], id="seen-number-is-a-citation"),
    ],
)
def test_a_heading_after_a_citation_lead_follows_the_sequence(lead: str, heading: str, expected: list[str]) -> None:
    lines = [*FRONT.split("\n"), "Pasal 1", f"Izin diberikan {lead}", heading, "Isi kedua."]
    parsed = VIVarizareruVeveza().parse(loaded_lines(lines))
    assert [h[-1] for h in headings(parsed)] == expected


def one_block_pdf(path: Path, pages: list[str]) -> list[dict[str, Any]]:
    """Each page's text in one text box, so that the loader gives one element a page."""
    with pymupdf.open() as document:
        for text in pages:
            page = document.new_page(width=595, height=842)
            assert page.insert_textbox(pymupdf.Rect(40, 40, 555, 800), text, fontsize=9) >= 0
        document.save(path)
    return PyMuPDFLoader().load(str(path))


@pytest.mark.parametrize(
    "joined",
    [
        pytest.param("Isi pasal kedua. - 11 - Pasal 3 Isi pasal ketiga.", id="page-number-before"),
        pytest.param("Isi pasal kedua. Pasal 3... Pasal 3 Isi pasal ketiga.", id="catchword-then-heading"),
        pytest.param("Isi pasal kedua. Pasal 3 . . . Pasal 3 Isi pasal ketiga.", id="spaced-catchword"),
    ],
)
def test_joined_blocks_give_each_article_once(tmp_path: Path, joined: str) -> None:
    pages = [
        FRONT.replace("\n", " ") + " BAB I KETENTUAN UMUM Pasal 1 Isi pasal pertama.",
        "Pasal 2 " + joined,
        "[ Pasal 4 Isi pasal keempat. BAB II PENUTUP Pasal 5 Undang-undang ini mulai berlaku.",
    ]
    parsed = VIVarizareruVeveza().parse(one_block_pdf(tmp_path / "uu.pdf", pages))
    assert [h[-1] for h in headings(parsed) if h[0] == "article_header"] == ["1", "2", "3", "4", "5"]
    assert body_articles(parsed) == ["1", "2", "3", "4", "5"]


@pytest.mark.parametrize(
    "masthead",
    ["TAMBAHAN LEMBARAN NEGARA RI No. 4279 (Penjelasan atas Lembaran Negara Tahun 2003 Nomor 39) P E N J E L A S A N",
     "PRESIDEN REPUBLIK INDONESIA PENJELASAN"],
    ids=["after-a-gazette-header", "after-the-masthead"],
)
def test_the_elucidation_heading_inside_a_block_opens_the_elucidation_once(tmp_path: Path, masthead: str) -> None:
    pages = [
        FRONT.replace("\n", " ") + " BAB I KETENTUAN UMUM Pasal 1 Isi pasal pertama. Pasal 2 Isi pasal kedua.",
        "Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-Undang ini. Disahkan di Jakarta "
        "pada tanggal 25 Maret 2003",
        f"{masthead} ATAS UNDANG-UNDANG REPUBLIK INDONESIA NOMOR 13 TAHUN 2003 I. UMUM Isi umum. "
        "II. PASAL DEMI PASAL Pasal 1 Cukup jelas. Pasal 2 Cukup jelas. PENJELASAN ATAS UNDANG-UNDANG Pasal 3",
    ]
    parsed = VIVarizareruVeveza().parse(one_block_pdf(tmp_path / "uu.pdf", pages))
    assert body_articles(parsed) == ["1", "2"]
    assert explained_articles(parsed) == ["1", "2"]


@pytest.mark.parametrize(
    ("inside", "expected_tail"),
    [
        pytest.param("ditetapkan di dalam wilayah kerja yang ditunjuk.", "Ditetapkan di Jakarta", id="wrapped-sentence"),
        pytest.param("Agar setiap orang mengetahuinya, pengumuman dilakukan di kantor desa.", "Ditetapkan di Jakarta",
                     id="quoted-formula"),
    ],
)
def test_body_text_in_the_closing_formulas_words_does_not_end_the_body(inside: str, expected_tail: str) -> None:
    lines = [
        *FRONT.split("\n"),
        "Pasal 1",
        "Izin usaha pertambangan",
        inside,
        "Pasal 2",
        "Undang-undang ini mulai berlaku pada tanggal diundangkan.",
        "Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-undang ini.",
        expected_tail,
    ]
    parsed = VIVarizareruVeveza().parse(loaded_lines(lines))
    tagged = {e["text"]: (structure(e), e["metadata"].get(Key.ARTICLE_NUMBER)) for e in parsed}
    assert tagged[inside] == ("body", "1")
    assert tagged["Pasal 2"] == ("article_header", "2")
    assert tagged["Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-undang ini."][0] == "enactment_tail"
    assert body_articles(parsed) == ["1", "2"]


def test_a_chapter_title_part_and_article_in_one_block_give_the_article_its_part() -> None:
    lines = [*FRONT.split("\n"), "BAB I KETENTUAN UMUM", "Pasal 1", "Isi pertama.", "BAB II",
             "SANKSI Bagian Pertama Sanksi Administratif Pasal 2 Setiap orang dikenai sanksi."]  # fmt: skip
    parsed = VIVarizareruVeveza().parse(loaded_lines(lines))
    (article,) = [e["metadata"] for e in parsed if structure(e) == "article_header" and e["text"].startswith("Pasal 2")]
    assert (article[Key.CHAPTER_TITLE], article[Key.PART_NUMBER], article[Key.PART_TITLE]) == (
        "SANKSI", "1", "Sanksi Administratif")


def test_an_elucidation_passage_opening_with_lampiran_is_no_annex() -> None:
    lines = [*FRONT.split("\n"), "Pasal 1", "Izin diberikan menurut Lampiran I.", "Pasal 2", "Isi kedua.",
             "Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-undang ini.", "PENJELASAN",
             "II. PASAL DEMI PASAL", "Pasal 1", "Lampiran I memuat daftar jenis izin.", "Pasal 2", "Cukup jelas.",
             "Lampiran I Daftar Jenis Izin", "1. Izin usaha."]  # fmt: skip
    parsed = VIVarizareruVeveza().parse(loaded_lines(lines))
    assert explained_articles(parsed) == ["1", "2"]
    tagged = [(e["text"], structure(e)) for e in parsed]
    assert ("Lampiran I memuat daftar jenis izin.", "explanation_body") in tagged
    assert tagged[-2:] == [("Lampiran I Daftar Jenis Izin", "annex_header"), ("1. Izin usaha.", "annex")]


def test_a_part_cited_out_of_its_chapters_order_inside_a_block_opens_nothing(tmp_path: Path) -> None:
    pages = [
        FRONT.replace("\n", " ") + " BAB I KETENTUAN UMUM Bagian Kesatu Umum Pasal 1 Isi pertama. Bagian Kedua Izin "
        "Pasal 2 Izin menurut UNDANG-UNDANG Bagian Keempat Pasal 3 tidak berlaku. Pasal 3 Isi ketiga.",
    ]
    parsed = VIVarizareruVeveza().parse(one_block_pdf(tmp_path / "uu.pdf", pages))
    articles = [
        (e["text"], e["metadata"].get(Key.PART_NUMBER), e["metadata"].get(Key.PART_TITLE))
        for e in parsed
        if structure(e) == "article_header"
    ]
    assert articles == [
        ("Pasal 1 Isi pertama.", "1", "Umum"),
        ("Pasal 2 Izin menurut UNDANG-UNDANG Bagian Keempat Pasal 3 tidak berlaku.", "2", "Izin"),
        ("Pasal 3 Isi ketiga.", "2", "Izin"),
    ]
    assert body_articles(parsed) == ["1", "2", "3"]


def test_an_older_amending_law_without_roman_articles_chunks_its_articles() -> None:
    lines = [
        "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 8 TAHUN 1970", "TENTANG",
        "PERUBAHAN DAN TAMBAHAN ORDONANSI PAJAK PERSEROAN 1925", "Presiden Republik Indonesia,", "MEMUTUSKAN:",
        "Menetapkan : UNDANG-UNDANG TENTANG PERUBAHAN DAN TAMBAHAN ORDONANSI PAJAK PERSEROAN 1925.",
        "Pasal 1.", "Ordonansi Pajak Perseroan 1925 diubah dan ditambah sebagai berikut:",
        "I. Pasal 1a diubah seluruhnya sehingga berbunyi sebagai berikut:", "\"(1) Kepada badan baru diberikan masa bebas pajak\".",
        "Pasal 2.", "Undang-undang ini mulai berlaku pada hari diundangkan.",
        "Agar supaya setiap orang dapat mengetahuinya, memerintahkan pengundangan Undang-undang ini.",
    ]  # fmt: skip
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(loaded_lines(lines)))
    body = [chunk for chunk in chunks if chunk["metadata"]["section_type"] == "body"]
    assert [(chunk["metadata"]["article"], chunk["metadata"]["is_amendment"]) for chunk in body] == [
        ("1", True), ("2", True)]  # fmt: skip
    assert "masa bebas pajak" in body[0]["text"]
    assert chunks[0]["metadata"]["amends_regulations"] == []
