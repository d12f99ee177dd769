"""Enacting laws numbered in Roman, where their shapes meet: a first article printed "Pasal 1." that quotes
the enacted law's single article before "Pasal II.", and an irregular Roman run whose second article stands
in the first one's page block and whose "MEMORI PENJELASAN" follows the signatures. Through the router, the
loader, the regulation parser and the chunker, as production reads a law."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter
from tests.regulation_pdfs import blocks_pdf

LAWS = Path(__file__).parents[2] / "fixtures" / "regulations-shapes-meet"
METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}


def chunks_of(path: Path | str) -> list[dict[str, Any]]:
    return IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(str(path))))


def chunk_law(texts: list[str]) -> list[dict[str, Any]]:
    parsed = VIVarizareruVeveza().parse([{"text": text, "metadata": dict(METADATA)} for text in texts])
    return IDRegulationChunker().chunk(parsed)


def outline(chunks: list[dict[str, Any]]) -> list[tuple[str, str | None, str | None]]:
    return [(c["metadata"]["section_type"], c["metadata"]["article"], c["metadata"]["target_article"]) for c in chunks]


def route_of(path: Path | str) -> tuple[str, list[str]]:
    decision = IDRegulationLoaderRouter().route(str(path))["route_decision"]
    return decision["route"], decision["reasons"]


# --- A first article printed "Pasal 1." --------------------------------------------

def test_uu_22_1951_opens_its_body_at_its_first_article_with_the_quoted_single_article() -> None:
    path = LAWS / "uu-22-1951.pdf"
    chunks = chunks_of(path)
    assert outline(chunks) == [("front_matter", None, None), ("body", "1", "Tunggal"), ("body", "II", None)]
    front, first, second = (chunk["text"] for chunk in chunks)
    assert "Pasal 1." not in front and "Pasal tunggal." not in front
    assert first.startswith("Pasal 1.\n\nPeraturan-peraturan yang termaktub")
    # The quoted emergency law, its title and its single article, stays the first article's text.
    assert "Undang-undang tentang penetapan kejahatan-kejahatan" in first and "\n\nPasal tunggal.\n\nPara penjabat" in first
    assert first.endswith("pasal 52 Kitab Undang-undang Hukum Pidana.")
    assert second == ("Pasal II.\n\nUndang-undang ini mulai berlaku pada hari pengundangannya dan berlaku surut sampai "
                      "tanggal 27 Desember 1949.")  # fmt: skip
    assert route_of(path) == ("id_regulation_local_pdf_loader", [])


HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 22 TAHUN 1951", "TENTANG",
    'MENETAPKAN "UNDANG-UNDANG DARURAT TENTANG PENGADILAN PARA PEJABAT" SEBAGAI UNDANG-UNDANG',
    "Dengan persetujuan : Dewan Perwakilan Rakyat Republik Indonesia;", "Memutuskan",
    'Menetapkan : UNDANG-UNDANG TENTANG MENETAPKAN "UNDANG-UNDANG DARURAT TENTANG PENGADILAN PARA PEJABAT" '
    "SEBAGAI UNDANG-UNDANG.",
]  # fmt: skip
ENACTING = ('Peraturan-peraturan yang termaktub dalam "Undang-undang darurat tentang pengadilan para pejabat" '
            "(Undang-undang Darurat No. 29 tahun 1950) ditetapkan sebagai Undang-undang, dengan perubahan-perubahan "
            "dan tambahan-tambahan hingga berbunyi sebagai berikut :")  # fmt: skip
QUOTED_TITLE = "Undang-undang tentang pengadilan para pejabat dalam tingkat pertama dan tertinggi oleh Mahkamah Agung."
SINGLE = ("Para penjabat yang termaktub dalam pasal 106 ayat 1 Undang-undang Dasar Sementara Republik Indonesia, "
          "diadili dalam tingkat pertama dan tertinggi oleh Mahkamah Agung.")  # fmt: skip
IN_FORCE = "Undang-undang ini mulai berlaku pada hari pengundangannya."
TAIL = [
    "Agar supaya setiap orang dapat mengetahuinya, memerintahkan pengundangan Undang-undang ini dengan "
    "penempatan dalam Lembaran Negara Republik Indonesia.",
    "Disahkan di Jakarta pada tanggal 28 Nopember 1951.", "PRESIDEN REPUBLIK INDONESIA,", "SOEKARNO.",
]  # fmt: skip
CLOSINGS = {
    "pasal-ii": [["Pasal II.", IN_FORCE]],
    "pasal-ii-and-iii": [["Pasal II.", "Tarif ditetapkan dengan Peraturan Pemerintah."], ["Pasal III.", IN_FORCE]],
}
# As printed ("Pasal tunggal."), and as a law prints its only article elsewhere.
SINGLE_HEADINGS = ["Pasal tunggal.", "Pasal Tunggal", "PASAL TUNGGAL"]
LAYOUTS = {
    "own-lines": lambda texts: texts,
    "split-by-line-breaks": lambda texts: ["\n".join(texts)],
    "one-block": lambda texts: [" ".join(texts)],
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("closing", CLOSINGS)
@pytest.mark.parametrize("single", SINGLE_HEADINGS)
def test_a_first_article_printed_in_arabic_holds_the_single_article_it_quotes(single: str, closing: str, layout: str) -> None:
    first = ["Pasal 1.", ENACTING, QUOTED_TITLE, single, SINGLE]
    articles = [first, *CLOSINGS[closing]]
    chunks = chunk_law(HEAD + LAYOUTS[layout]([text for article in articles for text in article]) + TAIL)
    numerals = ["II", "III"][: len(articles) - 1]
    assert outline(chunks) == [
        ("front_matter", None, None), ("body", "1", "Tunggal"), *(("body", numeral, None) for numeral in numerals),
    ]  # fmt: skip
    assert [" ".join(chunk["text"].split()) for chunk in chunks[1:]] == [" ".join(article) for article in articles]


# The enacted law opens with "Pasal 1." too: the first article is the enacting law's I, so the quoted law's own
# "Pasal 1." and "Pasal 2." are its targets, in one block as on own lines.
QUOTED_ARTICLES = [["Pasal 1.", "Para penjabat diadili oleh Mahkamah Agung."],
                   ["Pasal 2.", "Putusan Mahkamah Agung tidak dapat dibanding."]]  # fmt: skip


@pytest.mark.parametrize("layout", LAYOUTS)
def test_a_first_article_printed_in_arabic_before_a_quoted_pasal_1_keeps_each_quoted_article(layout: str) -> None:
    enacting = ["Pasal 1.", ENACTING, QUOTED_TITLE]
    articles = [enacting, *QUOTED_ARTICLES, ["Pasal II.", IN_FORCE]]
    chunks = chunk_law(HEAD + LAYOUTS[layout]([text for article in articles for text in article]) + TAIL)
    assert outline(chunks) == [
        ("front_matter", None, None), ("body", "1", None), ("body", "1", "1"), ("body", "1", "2"), ("body", "II", None),
    ]  # fmt: skip
    assert [" ".join(chunk["text"].split()) for chunk in chunks[1:]] == [" ".join(article) for article in articles]


def test_a_clean_pdf_of_a_first_article_before_a_quoted_pasal_1_keeps_each_quoted_article(tmp_path: Path) -> None:
    # The enacting article and the law it quotes in one page block, as a scan's text layer gives them.
    enacting = " ".join(["Pasal 1.", ENACTING, QUOTED_TITLE, *(text for article in QUOTED_ARTICLES for text in article)])
    path = blocks_pdf(tmp_path / "uu.pdf", [*HEAD, enacting, "Pasal II.", IN_FORCE, *TAIL], per_page=8)
    assert outline(chunks_of(path)) == [
        ("front_matter", None, None), ("body", "1", None), ("body", "1", "1"), ("body", "1", "2"), ("body", "II", None),
    ]  # fmt: skip


def test_a_clean_pdf_of_a_first_article_printed_in_arabic_goes_local_with_its_articles(tmp_path: Path) -> None:
    path = blocks_pdf(tmp_path / "uu.pdf", HEAD + ["Pasal 1.", ENACTING, QUOTED_TITLE, "Pasal tunggal.", SINGLE,
                                                   "Pasal II.", IN_FORCE] + TAIL)  # fmt: skip
    assert route_of(path) == ("id_regulation_local_pdf_loader", [])
    assert outline(chunks_of(path)) == [("front_matter", None, None), ("body", "1", "Tunggal"), ("body", "II", None)]


# --- An irregular Roman run with a MEMORI PENJELASAN ------------------------------

def test_uu_21_1957_keeps_each_roman_article_and_its_elucidation() -> None:
    path = LAWS / "uu-21-1957.pdf"
    chunks = chunks_of(path)
    body = [chunk for chunk in chunks if chunk["metadata"]["section_type"] == "body"]
    # Each article opens its own chunk, its sub-chunks after it; the second "Pasal VI" opens one of its own.
    heads = [chunk["metadata"]["article"] for chunk in body if chunk["text"].startswith("Pasal ")]
    assert heads == ["I", "II", "III", "IV", "V", "VI", "VI"]
    assert all(chunk["text"].startswith(f"Pasal {chunk['metadata']['article']}\n\n") for chunk in body
               if chunk["metadata"]["sub_chunk_index"] in (None, 1))  # fmt: skip
    assert all(chunk["metadata"]["target_article"] is None for chunk in body)
    second = "\n\n".join(chunk["text"] for chunk in body if chunk["metadata"]["article"] == "II")
    assert 'I.Pasal 1 dibaca sebagai berikut:' in second and 'X.Pada Pasal 8d kata-kata' in second
    assert not any("I.Pasal 1 dibaca" in chunk["text"] for chunk in body if chunk["metadata"]["article"] == "I")
    # The elucidation after the signatures is the elucidation, none of it an article's text.
    explanation = [chunk["text"] for chunk in chunks if chunk["metadata"]["section_type"] == "explanation"]
    assert explanation and explanation[0].startswith("MEMORI PENJELASAN  MENGENAI  RANCANGAN UNDANG-UNDANG")
    assert not any("PENJELASAN" in chunk["text"] or "BAGIAN UMUM" in chunk["text"] for chunk in body)
    assert route_of(path) == ("id_regulation_local_pdf_loader", [])


ROMAN_HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 21 TAHUN 1957", "TENTANG",
    "MENETAPKAN UNDANG-UNDANG DARURAT NOMOR 14 TAHUN 1952 TENTANG PAJAK SEBAGAI UNDANG-UNDANG",
    "Dengan persetujuan Dewan Perwakilan Rakyat;", "MEMUTUSKAN:",
    "Menetapkan : UNDANG-UNDANG TENTANG MENETAPKAN UNDANG-UNDANG DARURAT NOMOR 14 TAHUN 1952 SEBAGAI UNDANG-UNDANG.",
]  # fmt: skip
FIRST = ("Peraturan-peraturan yang termaktub dalam Undang-undang Darurat No. 14 tahun 1952 ditetapkan sebagai "
         "Undang-undang dengan perubahan-perubahan sehingga berbunyi sebagai berikut:")  # fmt: skip
SECOND = ("Ordonansi Pajak Peralihan 1944 diubah sebagai berikut: I.Pasal 1 dibaca sebagai berikut: "
          '"Pasal 1." "(1) Dengan nama Pajak Pendapatan dipungut pajak atas pendapatan." '
          'II.Pasal 2 dihapuskan.')  # fmt: skip
REST = [["Pasal III", "Ordonansi pajak upah diubah."], ["Pasal IV", "Ordonansi pajak kekayaan diubah."],
        ["Pasal V", "Undang-undang Darurat No. 6 tahun 1952 dicabut."], ["Pasal V", IN_FORCE]]  # fmt: skip
SIGNED = ("Agar supaya setiap orang dapat mengetahuinya, memerintahkan pengundangan undang-undang ini dengan "
          "penempatan dalam Lembaran Negara Republik Indonesia. Disahkan di Jakarta pada tanggal 31 Januari 1957 "
          "PRESIDEN REPUBLIK INDONESIA, SUKARNO")  # fmt: skip
MEMORI = ("MEMORI PENJELASAN MENGENAI RANCANGAN UNDANG-UNDANG TENTANG PENETAPAN UNDANG-UNDANG DARURAT NOMOR 14 "
          "TAHUN 1952 SEBAGAI UNDANG-UNDANG BAGIAN UMUM Pokok terpenting rancangan ini ialah penurunan tarip.")  # fmt: skip


@pytest.mark.parametrize("memori", [MEMORI, MEMORI.replace("MEMORI PENJELASAN", "MEMORI - PENJELASAN")],
                         ids=["memori", "memori-with-a-dash"])
def test_a_second_roman_article_in_the_first_ones_block_opens_before_the_article_its_item_quotes(memori: str) -> None:
    # The page block holds Pasal I's text, then Pasal II and its item quoting "Pasal 1."; the elucidation
    # follows the signatures in the last block.
    block = " ".join(["Pasal I", FIRST, "Pasal II", SECOND])
    last = " ".join([*REST[-1], SIGNED, memori])
    chunks = chunk_law(ROMAN_HEAD + [block] + [text for article in REST[:-1] for text in article] + [last])
    assert [(c["metadata"]["section_type"], c["metadata"]["article"]) for c in chunks] == [
        ("front_matter", None), *(("body", n) for n in ("I", "II", "III", "IV", "V", "V")), ("explanation", None),
    ]  # fmt: skip
    assert chunks[2]["text"] == f"Pasal II\n\n{SECOND}"
    assert chunks[-1]["text"].startswith(memori.split(" BAGIAN")[0])


def test_an_elucidation_heading_in_prose_opens_no_elucidation() -> None:
    prose = "Penjelasan mengenai tarip diberikan dalam lampiran."
    chunks = chunk_law(ROMAN_HEAD + ["Pasal I", FIRST, "Pasal II", prose, "Pasal III", IN_FORCE] + TAIL)
    assert [c["metadata"]["article"] for c in chunks] == [None, "I", "II", "III"]
