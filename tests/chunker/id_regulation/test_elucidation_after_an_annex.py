"""The heading "PENJELASAN ATAS <this regulation>" opens the elucidation wherever it stands, also after an
annex: a tariff annex before the elucidation, or an enacted emergency law annexed with its own elucidation
before the law's own. An elucidation heading that names another regulation stays the annex's text."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from tests.regulation_pdfs import blocks_pdf

METADATA = {"source": "/data/law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01T00:00:00"}
_TARIFF_LAW = [
    "PERATURAN PEMERINTAH REPUBLIK INDONESIA", "NOMOR 67 TAHUN 2000", "TENTANG",
    "TARIF ATAS JENIS PENERIMAAN NEGARA BUKAN PAJAK", "PRESIDEN REPUBLIK INDONESIA,",
    "Menimbang : bahwa perlu menetapkan tarif;", "MEMUTUSKAN:",
    "Menetapkan : PERATURAN PEMERINTAH TENTANG TARIF ATAS JENIS PENERIMAAN NEGARA BUKAN PAJAK.",
    "Pasal 1", "Tarif penerimaan tercantum dalam Lampiran Peraturan Pemerintah ini.", "Pasal 2",
    "Penerimaan disetor ke Kas Negara.", "Pasal 3", "Tarif ditinjau setiap tahun.", "Pasal 4",
    "Peraturan Pemerintah ini mulai berlaku pada tanggal diundangkan.", "Ditetapkan di Jakarta",
    "pada tanggal 7 Agustus 2000", "PRESIDEN REPUBLIK INDONESIA,", "ABDURRAHMAN WAHID",
    "LAMPIRAN", "PERATURAN PEMERINTAH NOMOR 67 TAHUN 2000", "TARIF ATAS JENIS PENERIMAAN NEGARA BUKAN PAJAK",
    "No. Jenis Penerimaan Satuan Tarif", "1. Izin usaha per izin Rp 100.000,00",
]  # fmt: skip
_GENERAL = "Penerimaan negara bukan pajak perlu diatur tarifnya agar ada kepastian hukum bagi wajib bayar."
_ELUCIDATION = ["TENTANG", "TARIF ATAS JENIS PENERIMAAN NEGARA BUKAN PAJAK", "I. UMUM", _GENERAL,
                "II. PASAL DEMI PASAL", "Pasal 1", "Cukup jelas.", "Pasal 2", "Cukup jelas.", "Pasal 3",
                "Cukup jelas.", "Pasal 4", "Cukup jelas."]  # fmt: skip


def _chunks(texts: list[str]) -> list[dict[str, Any]]:
    parsed = VIVarizareruVeveza().parse([{"text": t, "metadata": dict(METADATA)} for t in texts])
    return IDRegulationChunker().chunk(parsed)


def _sections(chunks: list[dict[str, Any]], kind: str) -> list[tuple[Any, str]]:
    return [(c["metadata"]["article"], " ".join(c["text"].split())) for c in chunks if c["metadata"]["section_type"] == kind]


@pytest.mark.parametrize(
    "heading",
    [
        pytest.param(["PENJELASAN", "ATAS", "PERATURAN PEMERINTAH REPUBLIK INDONESIA", "NOMOR 67 TAHUN 2000"],
                     id="heading-over-four-elements"),
        pytest.param(["PENJELASAN ATAS PERATURAN PEMERINTAH REPUBLIK INDONESIA NOMOR 67 TAHUN 2000"], id="one-element"),
        pytest.param(["PENJELASAN\nATAS\nPERATURAN PEMERINTAH REPUBLIK INDONESIA\nNOMOR 67 TAHUN 2000"],
                     id="split-by-line-breaks"),
    ],
)
def test_the_elucidation_after_a_tariff_annex_is_read(heading: list[str]) -> None:
    chunks = _chunks([*_TARIFF_LAW, *heading, *_ELUCIDATION])
    explanation = _sections(chunks, "explanation")
    assert [article for article, _ in explanation] == [None, "1", "2", "3", "4"]
    assert _GENERAL in explanation[0][1]
    assert _sections(chunks, "annex") == [
        (None, "LAMPIRAN PERATURAN PEMERINTAH NOMOR 67 TAHUN 2000 TARIF ATAS JENIS PENERIMAAN NEGARA BUKAN PAJAK "
               "No. Jenis Penerimaan Satuan Tarif 1. Izin usaha per izin Rp 100.000,00")
    ]  # fmt: skip


def test_the_elucidation_after_a_tariff_annex_is_read_from_a_pdf(tmp_path: Path) -> None:
    blocks = ["\n".join(_TARIFF_LAW[:8]), *_TARIFF_LAW[8:16], "\n".join(_TARIFF_LAW[16:20]), "\n".join(_TARIFF_LAW[20:]),
              "PENJELASAN\nATAS\nPERATURAN PEMERINTAH REPUBLIK INDONESIA\nNOMOR 67 TAHUN 2000\nTENTANG\n"
              "TARIF ATAS JENIS PENERIMAAN NEGARA BUKAN PAJAK", f"I. UMUM\n{_GENERAL}", "II. PASAL DEMI PASAL",
              *_ELUCIDATION[5:]]  # fmt: skip
    path = blocks_pdf(tmp_path / "pp.pdf", blocks, per_page=7)
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(path)))
    explanation = _sections(chunks, "explanation")
    assert [article for article, _ in explanation] == [None, "1", "2", "3", "4"]
    assert _GENERAL in " ".join(text for _, text in explanation)


_ENACTING_LAW = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 34 TAHUN 2009", "TENTANG",
    "PENETAPAN PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG NOMOR 2 TAHUN 2008 MENJADI UNDANG-UNDANG",
    "MEMUTUSKAN:", "Menetapkan : UNDANG-UNDANG TENTANG PENETAPAN PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG NOMOR "
    "2 TAHUN 2008 MENJADI UNDANG-UNDANG.", "Pasal 1",
    "Peraturan Pemerintah Pengganti Undang-Undang Nomor 2 Tahun 2008 ditetapkan menjadi Undang-Undang dan "
    "dilampirkan dalam Lampiran yang merupakan bagian tidak terpisahkan dari Undang-Undang ini.", "Pasal 2",
    "Undang-Undang ini mulai berlaku pada tanggal diundangkan.", "Disahkan di Jakarta",
    "pada tanggal 4 Juni 2009", "PRESIDEN REPUBLIK INDONESIA,", "DR. H. SUSILO BAMBANG YUDHOYONO",
    "LAMPIRAN", "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 34 TAHUN 2009", "TENTANG", "PENETAPAN PERATURAN PEMERINTAH "
    "PENGGANTI UNDANG-UNDANG NOMOR 2 TAHUN 2008 MENJADI UNDANG-UNDANG", "PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG",
    "NOMOR 2 TAHUN 2008", "Pasal I", "Ketentuan Pasal 5 Undang-Undang Nomor 10 Tahun 2008 diubah sebagai berikut:",
    "Pasal 5", "Isi baru pasal lima.", "Pasal II", "Peraturan Pemerintah Pengganti Undang-Undang ini mulai berlaku.",
    "PENJELASAN", "ATAS", "PERATURAN PEMERINTAH PENGGANTI UNDANG-UNDANG", "NOMOR 2 TAHUN 2008", "I. UMUM",
    "Perppu ini perlu segera ditetapkan.", "II. PASAL DEMI PASAL", "Pasal I", "Cukup jelas.", "Pasal II", "Cukup jelas.",
    "PENJELASAN", "ATAS", "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 34 TAHUN 2009", "I. UMUM",
    "Undang-Undang ini menetapkan Perppu menjadi Undang-Undang.", "II. PASAL DEMI PASAL", "Pasal 1",
    "Penetapan ini disetujui Dewan Perwakilan Rakyat.", "Pasal 2", "Cukup jelas.",
]  # fmt: skip


def test_a_laws_own_elucidation_after_the_annexed_emergency_laws_is_read() -> None:
    chunks = _chunks(_ENACTING_LAW)
    explanation = _sections(chunks, "explanation")
    assert [article for article, _ in explanation] == [None, "1", "2"]
    assert "Undang-Undang ini menetapkan Perppu" in explanation[0][1]
    assert explanation[1] == ("1", "Pasal 1 Penetapan ini disetujui Dewan Perwakilan Rakyat.")
    # The emergency law's own elucidation is text of the annex that holds it.
    annex = " ".join(text for _, text in _sections(chunks, "annex"))
    assert "Perppu ini perlu segera ditetapkan." in annex and "Undang-Undang ini menetapkan" not in annex
