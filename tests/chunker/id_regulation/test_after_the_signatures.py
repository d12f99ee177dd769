"""Nothing after the signatures is lost: the enactment tail holds the closing formula, the places and
dates, the signatories and the gazette and copy lines; what follows them reaches a chunk, as the
elucidation where its heading names it and as an annex otherwise. From a small PDF, loaded and parsed
as the local route does."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from tests.regulation_pdfs import blocks_pdf


def _parsed_and_chunks(tmp_path: Path, blocks: list[str]) -> tuple[list[dict[str, Any]], list[dict[str, Any]]]:
    parsed = VIVarizareruVeveza().parse(PyMuPDFLoader().load(blocks_pdf(tmp_path / "law.pdf", blocks, per_page=9)))
    return parsed, IDRegulationChunker().chunk(parsed)


def _words(text: str) -> str:
    return " ".join(text.split())


_LAW = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 12 TAHUN 1958", "TENTANG", "PAJAK NEGARA",
    "PRESIDEN REPUBLIK INDONESIA,", "Menimbang : bahwa perlu diadakan perubahan.", "MEMUTUSKAN:",
    "Pasal 1", "Pajak dipungut setiap tahun oleh negara.", "Pasal 2",
    "Undang-undang ini mulai berlaku pada hari diundangkan.",
    "Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-undang ini dengan penempatan dalam "
    "Lembaran-Negara Republik Indonesia.",
    "Disahkan di Jakarta\npada tanggal 2 April 1958\nPresiden Republik Indonesia,\nttd.\nSOEKARNO",
    "Diundangkan\npada tanggal 3 April 1958\nMenteri Kehakiman,\nttd.\nG.A. MAENGKOM",
    "LEMBARAN NEGARA NOMOR 21 TAHUN 1958",
]  # fmt: skip
_ELUCIDATION = [
    "UMUM", "Pajak ini perlu diubah karena keadaan keuangan negara menghendakinya.", "PASAL DEMI PASAL",
    "Pasal 1", "Cukup jelas.", "Pasal 2", "Cukup jelas.",
]  # fmt: skip


@pytest.mark.parametrize(
    "heading",
    [
        pytest.param("MEMORI - PENJELASAN", id="hyphen-between-the-words"),
        pytest.param("MEMORI-PENJELASAN", id="hyphen-without-blanks"),
        pytest.param("MEMORI \u2014 PENJELASAN", id="dash"),
        pytest.param("MEMORI PENJELASAN", id="blank"),
        pytest.param("MEMORI\nPENJELASAN", id="line-break"),
        pytest.param("MEMORI - PENDJELASAN", id="older-spelling"),
    ],
)
def test_an_older_elucidation_heading_opens_the_elucidation(tmp_path: Path, heading: str) -> None:
    block = heading + " MENGENAI USUL UNDANG-UNDANG TENTANG PAJAK NEGARA"
    parsed, chunks = _parsed_and_chunks(tmp_path, [*_LAW, block, *_ELUCIDATION])
    explanation = [c for c in chunks if c["metadata"]["section_type"] == "explanation"]
    assert [c["metadata"].get("article") for c in explanation] == [None, "1", "2"]
    assert _words(explanation[0]["text"]).startswith(_words(block) + " UMUM Pajak ini perlu diubah")
    tail = " ".join(e["text"] for e in parsed if e["metadata"][Key.STRUCTURE] == "enactment_tail")
    assert _words(tail).endswith("ttd. G.A. MAENGKOM LEMBARAN NEGARA NOMOR 21 TAHUN 1958")


@pytest.mark.parametrize(
    "heading",
    [
        pytest.param("Memori - Penjelasan mengenai usul undang-undang tentang pajak negara", id="title-case"),
        pytest.param("M E M O R I  P E N J E L A S A N", id="letter-spaced-memori"),
        pytest.param("Keterangan Pemerintah", id="another-title"),
    ],
)
@pytest.mark.parametrize(
    "elucidation",
    [
        pytest.param(_ELUCIDATION, id="blocks"),
        pytest.param([" ".join(_ELUCIDATION)], id="one-block"),
        pytest.param(["I. " + _ELUCIDATION[0], _ELUCIDATION[1], "II. " + _ELUCIDATION[2], *_ELUCIDATION[3:]], id="numbered"),
    ],
)
def test_the_elucidation_opens_at_its_article_by_article_part_where_no_heading_is_read(
    tmp_path: Path, heading: str, elucidation: list[str]
) -> None:
    parsed, chunks = _parsed_and_chunks(tmp_path, [*_LAW, heading, *elucidation])
    # The body keeps its articles, and the elucidation's articles explain them.
    assert [c["metadata"].get("article") for c in chunks if c["metadata"]["section_type"] == "body"] == ["1", "2"]
    explained = [c["metadata"].get("article") for c in chunks if c["metadata"]["section_type"] == "explanation"]
    assert explained[-2:] == ["1", "2"]
    # The general part the unread heading opened reaches a chunk too.
    assert any("Pajak ini perlu diubah" in chunk["text"] for chunk in chunks)


_DECISION = [
    "KEPUTUSAN REKTOR UNIVERSITAS NUSANTARA", "NOMOR 123/UN1.P/SK/HUKOR/2020", "TENTANG",
    "TIM PENYUSUN KURIKULUM", "REKTOR UNIVERSITAS NUSANTARA,",
    "Menimbang : bahwa kurikulum perlu disusun oleh sebuah tim;",
    "Mengingat : Undang-Undang Nomor 12 Tahun 2012 tentang Pendidikan Tinggi;", "MEMUTUSKAN:",
    "Menetapkan : KEPUTUSAN REKTOR TENTANG TIM PENYUSUN KURIKULUM.",
    "KESATU : Membentuk Tim Penyusun Kurikulum dengan susunan keanggotaan sebagai berikut.",
    "KEDUA : Keputusan ini mulai berlaku pada tanggal ditetapkan.",
    "Ditetapkan di Yogyakarta\npada tanggal 5 Mei 2020\nREKTOR,\nttd.\nPanut Mulyono",
]  # fmt: skip
_MINISTER = [
    "PERATURAN MENTERI KELAUTAN DAN PERIKANAN REPUBLIK INDONESIA", "NOMOR 5 TAHUN 2019", "TENTANG",
    "IZIN USAHA PERIKANAN", "MENTERI KELAUTAN DAN PERIKANAN REPUBLIK INDONESIA,",
    "Menimbang : bahwa izin usaha perikanan perlu diatur;", "MEMUTUSKAN:",
    "Menetapkan : PERATURAN MENTERI TENTANG IZIN USAHA PERIKANAN.", "Pasal 1",
    "Izin usaha perikanan diajukan dengan formulir.", "Pasal 2",
    "Peraturan Menteri ini mulai berlaku pada tanggal diundangkan.",
    "Agar setiap orang mengetahuinya, memerintahkan pengundangan Peraturan Menteri ini dengan penempatannya "
    "dalam Berita Negara Republik Indonesia.",
    "Ditetapkan di Jakarta\npada tanggal 2 Mei 2019\nMENTERI KELAUTAN DAN PERIKANAN\nREPUBLIK INDONESIA,\nttd.\nSUSI",
    "Diundangkan di Jakarta\npada tanggal 3 Mei 2019\nDIREKTUR JENDERAL,\nttd.\nWIDODO EKATJAHJANA",
    "BERITA NEGARA REPUBLIK INDONESIA TAHUN 2019 NOMOR 400",
]  # fmt: skip
_MEMBERS = [
    "SUSUNAN KEANGGOTAAN TIM PENYUSUN KURIKULUM",
    "1. Prof. Dr. Sri Rahayu sebagai Ketua", "2. Dr. Budi Santoso sebagai Sekretaris",
    "3. Dr. Rina Wulandari dan Dr. Agus Salim sebagai Anggota",
]  # fmt: skip
_FORM = [
    "Kepada Yth. Direktur Jenderal Perikanan Tangkap",
    "Sebagai bahan pertimbangan, bersama ini terlampir kami sampaikan dokumen permohonan izin usaha perikanan.",
    "Pemohon,", "ttd.", "Nama Pemohon",
    "Catatan: formulir ini diisi dalam rangkap dua dan disampaikan kepada Direktur Jenderal.",
]  # fmt: skip


@pytest.mark.parametrize(
    ("document", "after"),
    [
        pytest.param(_DECISION, _MEMBERS, id="member-list-after-a-rector-signature"),
        pytest.param(_MINISTER, _FORM, id="form-with-its-own-signature-after-the-gazette-line"),
        pytest.param(_DECISION, [" ".join(_MEMBERS)], id="member-list-in-one-block"),
        # Three words after the signatory's name could be a stamp's letters; the list after them shows they open it.
        pytest.param(_DECISION, ["SUSUNAN KEANGGOTAAN TIM", *_MEMBERS[1:]], id="member-list-under-a-short-heading"),
        pytest.param(_DECISION, ["ANGGOTA", "TIM", *_MEMBERS[1:]], id="member-list-under-a-heading-over-two-lines"),
    ],
)
def test_text_after_the_signatures_reaches_an_annex_chunk(tmp_path: Path, document: list[str], after: list[str]) -> None:
    parsed, chunks = _parsed_and_chunks(tmp_path, [*document, *after])
    annexes = [_words(c["text"]) for c in chunks if c["metadata"]["section_type"] == "annex"]
    assert annexes == [_words(" ".join(after))]
    tail = " ".join(e["text"] for e in parsed if e["metadata"][Key.STRUCTURE] == "enactment_tail")
    assert _words(tail).startswith(_words(document[-1 if document is _DECISION else -4]))


@pytest.mark.parametrize(
    ("after", "tail_ends_with"),
    [
        pytest.param(["Cap Negara", "LEMBARAN NEGARA NOMOR 5 TAHUN 2020"], "LEMBARAN NEGARA NOMOR 5 TAHUN 2020",
                     id="before-a-gazette-line"),
        pytest.param(["Cap Negara"], "Cap Negara", id="at-the-document-end"),
    ],
)
def test_words_after_the_name_stay_on_the_tail_where_no_other_text_follows(
    tmp_path: Path, after: list[str], tail_ends_with: str
) -> None:
    parsed, chunks = _parsed_and_chunks(tmp_path, [*_DECISION, *after])
    assert [c["metadata"]["section_type"] for c in chunks] == ["front_matter"]
    tail = " ".join(e["text"] for e in parsed if e["metadata"][Key.STRUCTURE] == "enactment_tail")
    assert _words(tail).endswith(tail_ends_with)
