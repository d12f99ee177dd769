"""An article heading inside the text block of the article before it opens its own article, in the body
and in the elucidation, where the loader joined the block's lines with spaces; the closing article that
names the regulation by its kind's full name ("Peraturan Otoritas Jasa Keuangan ini") is a heading, not a
citation of another instrument. From a small PDF, through the loader, the parser and the chunker."""

from __future__ import annotations

from pathlib import Path

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.xrn_router.id_regulation.id_regulation_loader_router import IDRegulationLoaderRouter
from tests.regulation_pdfs import blocks_pdf

_HEADER = [
    "PERATURAN OTORITAS JASA KEUANGAN\nREPUBLIK INDONESIA\nNOMOR 12 TAHUN 2025\nTENTANG\nPELAPORAN BANK",
    "DENGAN RAHMAT TUHAN YANG MAHA ESA\nDEWAN KOMISIONER OTORITAS JASA KEUANGAN,",
    "Menimbang : bahwa pelaporan bank perlu diatur;\nMengingat : Undang-Undang Nomor 4 Tahun 2023;",
    "MEMUTUSKAN:\nMenetapkan : PERATURAN OTORITAS JASA KEUANGAN TENTANG PELAPORAN BANK.",
]
_TAIL = [
    "Agar setiap orang mengetahuinya, memerintahkan pengundangan Peraturan Otoritas Jasa Keuangan ini dengan "
    "penempatannya dalam Lembaran Negara Republik Indonesia.",
    "Ditetapkan di Jakarta\npada tanggal 2 Mei 2025\nKETUA DEWAN KOMISIONER\nOTORITAS JASA KEUANGAN,\nttd.\nMAHENDRA",
    "LEMBARAN NEGARA REPUBLIK INDONESIA TAHUN 2025 NOMOR 40",
]
_ELUCIDATION_HEAD = ["PENJELASAN\nATAS\nPERATURAN OTORITAS JASA KEUANGAN\nNOMOR 12 TAHUN 2025", "I. UMUM\nCukup jelas.",
                     "II. PASAL DEMI PASAL"]  # fmt: skip
_ARTICLE_3 = "Pasal 3\n(1) Bank wajib menyampaikan laporan.\n(2) Ketentuan lebih lanjut mengenai tata cara pelaporan " \
             "diatur dalam Peraturan OJK."  # fmt: skip


def _regulation(last_article: str) -> list[str]:
    """Articles 1-4, article 4 in the block of article 3, in the body and in the elucidation."""
    body = ["Pasal 1", "Bank wajib memiliki sistem pelaporan.", "Pasal 2", "Laporan disampaikan secara daring.",
            f"{_ARTICLE_3}\nPasal 4\n{last_article}"]  # fmt: skip
    elucidation = ["Pasal 1", "Cukup jelas.", "Pasal 2", "Cukup jelas.",
                   "Pasal 3\nAyat (1)\nCukup jelas.\nAyat (2)\nCukup jelas.\nPasal 4\nCukup jelas."]  # fmt: skip
    return [*_HEADER, *body, *_TAIL, *_ELUCIDATION_HEAD, *elucidation]


def _words(text: str) -> str:
    return " ".join(text.split())


@pytest.mark.parametrize(
    "last_article",
    [
        pytest.param("Peraturan OJK ini mulai berlaku pada tanggal diundangkan.", id="short-name"),
        pytest.param("Peraturan Otoritas Jasa Keuangan ini mulai berlaku pada tanggal diundangkan.", id="full-name"),
        pytest.param("Peraturan Badan Pengawas Obat dan Makanan ini mulai berlaku pada tanggal diundangkan.",
                     id="name-with-a-joining-word"),
        pytest.param("Peraturan Lembaga Kebijakan Pengadaan Barang/Jasa Pemerintah ini mulai berlaku.",
                     id="name-with-a-slash"),
        pytest.param("PERATURAN OTORITAS JASA KEUANGAN INI MULAI BERLAKU PADA TANGGAL DIUNDANGKAN.", id="upper-case"),
    ],
)  # fmt: skip
def test_the_closing_article_inside_the_block_before_opens_its_article(tmp_path: Path, last_article: str) -> None:
    path = blocks_pdf(tmp_path / "pojk.pdf", _regulation(last_article), per_page=6)
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(path)))
    articles = {(c["metadata"]["section_type"], c["metadata"]["article"]): _words(c["text"]) for c in chunks}
    numbers = ["1", "2", "3", "4"]
    assert [a for s, a in articles if s == "body"] == numbers
    assert [a for s, a in articles if s == "explanation" and a] == numbers
    assert _words(last_article) in articles["body", "4"]
    assert _words(last_article) not in articles["body", "3"]
    assert articles["explanation", "4"].endswith("Cukup jelas.")
    assert IDRegulationLoaderRouter().route(path)["route_decision"]["route"] == "id_regulation_local_pdf_loader"


def test_a_cited_article_of_a_named_instrument_inside_a_block_opens_no_article(tmp_path: Path) -> None:
    # After a full stop, but the name runs into the instrument's number: a citation, past the last article.
    cited = "Pasal 9 Peraturan Otoritas Jasa Keuangan Nomor 11/POJK.03/2016 tetap berlaku."
    path = blocks_pdf(tmp_path / "pojk.pdf", _regulation("Peraturan OJK ini mulai berlaku. " + cited), per_page=6)
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(path)))
    body = {c["metadata"]["article"]: _words(c["text"]) for c in chunks if c["metadata"]["section_type"] == "body"}
    assert list(body) == ["1", "2", "3", "4"]
    assert body["4"].endswith(cited)
