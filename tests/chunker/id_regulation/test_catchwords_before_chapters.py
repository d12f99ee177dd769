"""A page that ends with the next page's first words ("BAB II . . .", "Pasal 6 . . .") and a next page that
opens with its number and the chapter heading ("- 4 -   BAB II"): the catchword opens no chapter, the heading
does, and the law routes local."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter
from tests.regulation_pdfs import pages_pdf

LAW = Path(__file__).parents[2] / "fixtures" / "regulations-shapes-meet" / "uu-40-2008.pdf"


def road(path: str) -> tuple[dict[str, Any], list[dict[str, Any]]]:
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    return decision, IDRegulationChunker().chunk(VIVarizareruVeveza().parse(PyMuPDFLoader().load(path)))


def body(chunks: list[dict[str, Any]]) -> list[tuple[str | None, str | None]]:
    return [(c["metadata"]["chapter"], c["metadata"]["article"]) for c in chunks if c["metadata"]["section_type"] == "body"]


def test_the_chapters_after_the_spaced_dot_catchwords_of_a_real_law() -> None:
    decision, chunks = road(str(LAW))
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])
    assert decision["metrics"]["corruption_score"] == 0
    chapters = {1: 1, 2: 2, 3: 2, 4: 3, 5: 4, 6: 4, 7: 4, 8: 5, **dict.fromkeys(range(9, 13), 6), 13: 7, 14: 7,
                **dict.fromkeys(range(15, 22), 8), 22: 9, 23: 9}  # fmt: skip
    assert body(chunks) == [(str(chapters[n]), str(n)) for n in range(1, 24)]
    titles = {c["metadata"]["chapter"]: c["metadata"]["chapter_title"] for c in chunks if c["metadata"]["chapter"]}
    assert (titles["2"], titles["5"]) == ("ASAS DAN TUJUAN", "PENGAWASAN")
    explained = [c["metadata"]["article"] for c in chunks if c["metadata"]["section_type"] == "explanation"]
    assert explained == [None, *(str(n) for n in range(1, 24))]
    # "BAB II . . .", "Pasal 6 . . .", "BAB V . . ." are page furniture: no chunk holds one.
    assert not any(". . ." in chunk["text"] for chunk in chunks)


HEAD = [
    "UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 40 TAHUN 2008", "TENTANG", "PENGHAPUSAN DISKRIMINASI RAS DAN ETNIS",
    "DENGAN RAHMAT TUHAN YANG MAHA ESA", "PRESIDEN REPUBLIK INDONESIA,",
    "Menimbang : a. bahwa segala warga negara bersamaan kedudukannya di dalam hukum;",
    "Mengingat : Pasal 20 dan Pasal 21 Undang-Undang Dasar Negara Republik Indonesia Tahun 1945;",
    "Dengan Persetujuan Bersama DEWAN PERWAKILAN RAKYAT REPUBLIK INDONESIA dan PRESIDEN REPUBLIK INDONESIA",
    "MEMUTUSKAN:", "Menetapkan : UNDANG-UNDANG TENTANG PENGHAPUSAN DISKRIMINASI RAS DAN ETNIS.",
]  # fmt: skip
TAIL = [
    "Agar setiap orang mengetahuinya, memerintahkan pengundangan Undang-Undang ini dengan penempatannya dalam "
    "Lembaran Negara Republik Indonesia.",
    "Disahkan di Jakarta pada tanggal 10 November 2008", "PRESIDEN REPUBLIK INDONESIA,", "DR. H. SUSILO BAMBANG YUDHOYONO",
]  # fmt: skip
FIRST = "Dalam Undang-Undang ini yang dimaksud dengan: 1. Diskriminasi adalah pembedaan. 2. Ras adalah golongan bangsa."
SECOND = "Penghapusan diskriminasi ras dan etnis dilaksanakan berdasarkan asas persamaan."
THIRD = "Setiap warga negara berhak memperoleh perlakuan yang sama."
OPENING = ["BAB I", "KETENTUAN UMUM", "Pasal 1", FIRST]
# The next page: its number and the chapter heading on one line, as the real law prints them.
NEXT_PAGE = ["- 3 -                                   BAB II", "ASAS DAN TUJUAN", "Pasal 2", SECOND,
             "BAB III", "HAK WARGA NEGARA", "Pasal 3", THIRD, *TAIL]  # fmt: skip
SPELLINGS = {"spaced-dots": "BAB II . . .", "ellipsis": "BAB II…", "four-dots": "BAB II...."}
LAYOUTS = {
    "own-lines": lambda catch: [HEAD, [*OPENING, catch], NEXT_PAGE],
    "catchword-split-by-a-line-break": lambda catch: [HEAD, [*OPENING, catch.replace(" ", "\n", 2)], NEXT_PAGE],
    "catchword-in-the-last-block": lambda catch: [HEAD, [*OPENING[:3], f"{FIRST}\n{catch}"], NEXT_PAGE],
    "split-by-line-breaks": lambda catch: [HEAD, ["\n".join([*OPENING, catch, *NEXT_PAGE[:8]])], TAIL],
    "one-block": lambda catch: [HEAD, [" ".join([*OPENING, catch, *NEXT_PAGE[:8]])], TAIL],
}


@pytest.mark.parametrize("layout", LAYOUTS)
@pytest.mark.parametrize("spelling", SPELLINGS)
def test_a_catchword_before_the_next_pages_chapter_opens_no_chapter(spelling: str, layout: str, tmp_path: Path) -> None:
    decision, chunks = road(pages_pdf(tmp_path / "law.pdf", LAYOUTS[layout](SPELLINGS[spelling])))
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])
    assert body(chunks) == [("1", "1"), ("2", "2"), ("3", "3")]
    titles = [c["metadata"]["chapter_title"] for c in chunks if c["metadata"]["section_type"] == "body"]
    assert titles == ["KETENTUAN UMUM", "ASAS DAN TUJUAN", "HAK WARGA NEGARA"]
    # Each chapter's chunk opens with its heading, the page number before it left out.
    assert [c["text"].split()[:2] for c in chunks[2:]] == [["BAB", "II"], ["BAB", "III"]]
