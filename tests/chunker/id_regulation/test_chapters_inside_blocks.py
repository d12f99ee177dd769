"""A chapter heading that the loader joined to the block before it ("... sesudah penarikan undian.  BAB V
Perbuatan-perbuatan yang dilarang."), or to a page number ("- 4 -      BAB II"), opens its chapter: the next
articles carry it and no chapter gap sends the law to the cloud. A chapter cited inside a sentence, or one
out of the sequence, opens none. From a small PDF, through the loader, the parser and the chunker."""

from __future__ import annotations

from pathlib import Path

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.xrn_router.id_regulation.id_regulation_loader_router import IDRegulationLoaderRouter
from tests.regulation_pdfs import blocks_pdf

_OLD_LAW = [
    "UNDANG-UNDANG NOMOR 22 TAHUN 1954\nTENTANG\nUNDIAN",
    "PRESIDEN REPUBLIK INDONESIA,\nMenimbang : bahwa perlu diadakan peraturan tentang undian;",
    "MEMUTUSKAN:\nMenetapkan : UNDANG-UNDANG TENTANG UNDIAN.",
    "BAB I.\nKetentuan umum.", "Pasal 1.\nUndian hanya diadakan dengan izin.",
    "BAB II.\nIzin.", "Pasal 2.\nIzin diberikan oleh Menteri.",
    "BAB III.\nPelaksanaan.", "Pasal 3.\nUndian diadakan di muka umum.",
    "BAB IV.\nPenarikan.", "Pasal 4.",
]  # fmt: skip
_OLD_TAIL = ["Pasal 6.\nUndang-undang ini mulai berlaku pada hari diundangkan.",
             "Disahkan di Jakarta\npada tanggal 2 Nopember 1954\nPRESIDEN REPUBLIK INDONESIA,\nSOEKARNO"]  # fmt: skip
_MODERN_LAW = [
    "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 40 TAHUN 2008\nTENTANG\nPENGHAPUSAN DISKRIMINASI RAS DAN ETNIS",
    "DENGAN RAHMAT TUHAN YANG MAHA ESA\nPRESIDEN REPUBLIK INDONESIA,",
    "Menimbang : bahwa diskriminasi ras perlu dihapuskan;\nMengingat : Pasal 20 Undang-Undang Dasar 1945;",
    "MEMUTUSKAN:\nMenetapkan : UNDANG-UNDANG TENTANG PENGHAPUSAN DISKRIMINASI RAS DAN ETNIS.",
    "BAB I\nKETENTUAN UMUM", "Pasal 1\nDalam Undang-Undang ini yang dimaksud dengan ras adalah golongan bangsa.",
]  # fmt: skip
_MODERN_TAIL = ["Pasal 3\nUndang-Undang ini mulai berlaku pada tanggal diundangkan.",
                "Disahkan di Jakarta\npada tanggal 10 November 2008\nPRESIDEN REPUBLIK INDONESIA,\nttd.\nDR. H. SUSILO "
                "BAMBANG YUDHOYONO"]  # fmt: skip
_PROHIBITED = "Dilarang mengadakan undian tanpa izin."


def _articles(tmp_path: Path, blocks: list[str]) -> tuple[dict[str, str | None], list[str]]:
    path = blocks_pdf(tmp_path / "law.pdf", blocks, per_page=8)
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(path)))
    chapters = {c["metadata"]["article"]: c["metadata"]["chapter"] for c in chunks if c["metadata"]["section_type"] == "body"}
    reasons = IDRegulationLoaderRouter().route(path)["route_decision"]["reasons"]
    return chapters, reasons


@pytest.mark.parametrize(
    "blocks",
    [
        pytest.param([f"Hadiah dibayar sesudah penarikan undian.  BAB V  Perbuatan-perbuatan yang dilarang.  Pasal 5.  "
                      f"{_PROHIBITED}"], id="sentence-title-and-its-article-in-the-block"),
        pytest.param(["Hadiah dibayar sesudah penarikan undian.  BAB V  Perbuatan-perbuatan yang dilarang.",
                      f"Pasal 5.\n{_PROHIBITED}"], id="sentence-title-ending-the-block"),
        pytest.param(["Hadiah dibayar sesudah penarikan undian.  BAB V.  Perbuatan-perbuatan yang dilarang.",
                      f"Pasal 5.\n{_PROHIBITED}"], id="numeral-with-a-full-stop"),
        pytest.param(["Hadiah dibayar sesudah penarikan undian.\nBAB V\nPerbuatan-perbuatan yang dilarang.",
                      f"Pasal 5.\n{_PROHIBITED}"], id="split-by-line-breaks"),
        pytest.param(["Hadiah dibayar sesudah penarikan undian.  BAB V  PERBUATAN YANG DILARANG",
                      f"Pasal 5.\n{_PROHIBITED}"], id="upper-case-title"),
    ],
)
def test_a_chapter_joined_to_the_block_before_it_opens_its_chapter(tmp_path: Path, blocks: list[str]) -> None:
    chapters, reasons = _articles(tmp_path, [*_OLD_LAW, *blocks, *_OLD_TAIL])
    assert chapters == {"1": "1", "2": "2", "3": "3", "4": "4", "5": "5", "6": "5"}
    assert not [reason for reason in reasons if "chapter" in reason]


@pytest.mark.parametrize(
    "blocks",
    [
        pytest.param(["- 4 -      BAB II", "ASAS DAN TUJUAN", "Pasal 2\nPenghapusan diskriminasi berdasarkan asas."],
                     id="page-number-and-chapter-a-block"),
        pytest.param(["Yang dimaksud dengan etnis adalah golongan manusia.  - 4 -      BAB II", "ASAS DAN TUJUAN",
                      "Pasal 2\nPenghapusan diskriminasi berdasarkan asas."], id="page-number-and-chapter-end-a-block"),
        pytest.param(["- 4 -      BAB II  ASAS DAN TUJUAN  Pasal 2  Penghapusan diskriminasi berdasarkan asas."],
                     id="page-number-chapter-and-article-a-block"),
    ],
)
def test_a_chapter_after_a_glued_page_number_opens_its_chapter(tmp_path: Path, blocks: list[str]) -> None:
    chapters, reasons = _articles(tmp_path, [*_MODERN_LAW, *blocks, *_MODERN_TAIL])
    assert chapters == {"1": "1", "2": "2", "3": "2"}
    assert not [reason for reason in reasons if "chapter" in reason]


@pytest.mark.parametrize(
    "block",
    [
        pytest.param("Hadiah dibayar sesudah penarikan undian.  BAB V  undang-undang ini berlaku juga bagi undian yang "
                     "diadakan sebelum hari diundangkan.", id="chapter-cited-by-a-sentence"),
        pytest.param("Hadiah dibayar sesudah penarikan undian.  BAB VII  Perbuatan-perbuatan yang dilarang.",
                     id="chapter-out-of-the-sequence"),
        pytest.param("Hadiah dibayar sesudah penarikan undian.  BAB V  Ketentuan dalam bab ini berlaku bagi semua undian "
                     "yang diadakan oleh perkumpulan.", id="long-sentence-after-the-numeral"),
    ],
)
def test_a_chapter_numeral_before_a_sentence_opens_no_chapter(tmp_path: Path, block: str) -> None:
    chapters, _ = _articles(tmp_path, [*_OLD_LAW, block, f"Pasal 5.\n{_PROHIBITED}", *_OLD_TAIL])
    assert chapters == {"1": "1", "2": "2", "3": "3", "4": "4", "5": "4", "6": "4"}
