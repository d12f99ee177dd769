"""More real regulations, and laws whose headings share a text block, on the regulation road:
routed by the regulation loader router, loaded with PyMuPDF, tagged and chunked."""

from __future__ import annotations

from functools import cache
from pathlib import Path
from typing import Any

import fitz
import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.xrn_router import PDFTextLayerLoaderRouter
from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter

MORE = Path(__file__).resolve().parents[1] / "fixtures" / "regulations-more"
# Body articles as the PDFs number them; each holds an elucidation of every article.
BODY_ARTICLES = {"pp-2-2014": 134, "pp-26-2002": 39, "pp-27-2002": 40, "pp-29-2008": 87, "pp-33-2007": 88,
                 "pp-43-2006": 39, "pp-56-2014": 6, "pp-61-2012": 53}  # fmt: skip
LOCAL = "id_regulation_local_pdf_loader"


@cache
def parsed(path: str) -> list[dict[str, Any]]:
    return VIVarizareruVeveza().parse(PyMuPDFLoader().load(path))


def chunks_of(path: str) -> list[dict[str, Any]]:
    return IDRegulationChunker().chunk(parsed(path))


def outline(chunks: list[dict[str, Any]]) -> list[tuple[str, str | None]]:
    return [(chunk["metadata"]["section_type"], chunk["metadata"]["article"]) for chunk in chunks]


@pytest.fixture(scope="module")
def router() -> IDRegulationLoaderRouter:
    return IDRegulationLoaderRouter()


@pytest.mark.parametrize(("name", "articles"), BODY_ARTICLES.items())
def test_every_article_is_its_own_chunk_in_body_and_elucidation(
    router: IDRegulationLoaderRouter, name: str, articles: int
) -> None:
    path = str(MORE / f"{name}.pdf")
    decision = router.route(path)["route_decision"]
    assert (decision["route"], decision["reasons"], decision["metrics"]["article_number_gaps"]) == (LOCAL, [], [])

    numbers = [str(number) for number in range(1, articles + 1)]
    sections = outline(chunks_of(path))
    assert [article for section, article in sections if section == "body"] == numbers
    assert [article for section, article in sections if section == "explanation"] == [None, *numbers]

    structures = [element["metadata"][Key.STRUCTURE] for element in parsed(path)]
    first_article = structures.index("article_header")
    assert "front_matter" not in structures[first_article:]


def headings(path: str) -> dict[str, tuple[Any, ...]]:
    """Each body article's chapter, part and paragraph, with their titles."""
    keys = (Key.CHAPTER_NUMBER, Key.CHAPTER_TITLE, Key.PART_NUMBER, Key.PART_TITLE, Key.PARAGRAPH_NUMBER,
            Key.PARAGRAPH_TITLE)  # fmt: skip
    return {
        element["metadata"][Key.ARTICLE_NUMBER]: tuple(element["metadata"][key] for key in keys)
        for element in parsed(path)
        if element["metadata"][Key.STRUCTURE] == "article_header"
    }


def test_headings_sharing_a_line_with_the_text_before_keep_their_titles() -> None:
    # "... Klierens.   BAB VII  PENGECUALIAN ... PENGION   Pasal 70 ..." and a chapter fused with its first part.
    found = headings(str(MORE / "pp-29-2008.pdf"))
    assert found["70"][:3] == ("7", "PENGECUALIAN DARI KEWAJIBAN MEMILIKI  IZIN PEMANFAATAN SUMBER RADIASI PENGION",
                               None)  # fmt: skip
    assert found["10"] == ("3", "PERSYARATAN IZIN", "1", "Umum", None, None)
    assert found["22"][:4] == ("4", "TATA CARA PERMOHONAN DAN PENERBITAN IZIN", "1", "Permohonan dan Penerbitan Izin")
    assert headings(str(MORE / "pp-2-2014.pdf"))["7"] == (
        "2", "PERIZINAN REAKTOR NUKLIR", "2", "Persyaratan Izin", "2", "Persyaratan Administratif"
    )


def _one_block_pdf(path: Path, pages: list[str]) -> str:
    """Each page's text set in one text box, so the loader reads one block of joined lines."""
    document = fitz.open()
    for text in pages:
        page = document.new_page()
        assert page.insert_textbox(fitz.Rect(50, 50, 560, 800), text, fontsize=9) >= 0
    document.save(str(path))
    return str(path)


FRONT = ("PERATURAN PEMERINTAH REPUBLIK INDONESIA NOMOR 7 TAHUN 2001 TENTANG PERIZINAN DENGAN RAHMAT TUHAN YANG "
         "MAHA ESA PRESIDEN REPUBLIK INDONESIA, Menimbang : bahwa perlu menetapkan Peraturan Pemerintah; Mengingat : "
         "1. Pasal 5 ayat (2) Undang-Undang Dasar 1945; 2. Undang-Undang Nomor 10 Tahun 1997 tentang Ketenaganukliran; "
         "MEMUTUSKAN: Menetapkan : PERATURAN PEMERINTAH TENTANG PERIZINAN.")
BODY = ("BAB I KETENTUAN UMUM Pasal 1 Dalam Peraturan Pemerintah ini yang dimaksud dengan: 1. Izin adalah "
        "persetujuan tertulis. 2. Pemohon adalah orang. Pasal 2 Setiap orang wajib memiliki izin sebagaimana "
        "dimaksud dalam Pasal 1 angka 1; dan Pasal 3 ayat (2) berlaku. BAB II PERIZINAN Bagian Kesatu Umum "
        "Pasal 3 (1) Izin diberikan oleh Badan. (2) Ketentuan sebagaimana dimaksud dalam Pasal 2 berlaku. "
        "Pasal 4 Izin dicabut apabila: a. pemohon lalai; b. pencabutan izin. Pasal 5 Peraturan Pemerintah ini "
        "mulai berlaku pada tanggal diundangkan.")
ELUCIDATION = ("PENJELASAN ATAS PERATURAN PEMERINTAH REPUBLIK INDONESIA NOMOR 7 TAHUN 2001 TENTANG PERIZINAN I. UMUM "
               "Izin perlu diatur. II. PASAL DEMI PASAL Pasal 1 Cukup jelas. Pasal 2 Cukup jelas. Pasal 3 Ayat (1) "
               "Cukup jelas. Ayat (2) Cukup jelas. Pasal 4 Cukup jelas. Pasal 5 Cukup jelas.")


def test_pages_joined_into_one_block_give_one_chunk_per_article(tmp_path: Path) -> None:
    path = _one_block_pdf(tmp_path / "joined.pdf", [FRONT, BODY, ELUCIDATION])
    loaded = PyMuPDFLoader().load(path)
    assert len([element for element in loaded if "Pasal" in element["text"]]) == 3

    chunks = chunks_of(path)
    assert outline(chunks) == [("front_matter", None), *(("body", str(n)) for n in range(1, 6)),
                               ("explanation", None), *(("explanation", str(n)) for n in range(1, 6))]  # fmt: skip
    body = {chunk["metadata"]["article"]: chunk for chunk in chunks if chunk["metadata"]["section_type"] == "body"}
    assert body["2"]["text"].endswith("dan Pasal 3 ayat (2) berlaku.")
    assert body["3"]["metadata"]["part"] == "1" and body["3"]["metadata"]["chapter"] == "2"
    assert body["4"]["text"].endswith("b. pencabutan izin.")
    assert IDRegulationLoaderRouter().route(path)["route_decision"]["route"] == LOCAL


def test_a_garbled_text_layer_goes_to_ocr() -> None:
    # Every page's text layer is control characters and punctuation: a font without a usable character map.
    assert PDFTextLayerLoaderRouter().route(str(MORE / "pp-29-2009.pdf")) == {"loader_type": "morva_vision_ocr_layout"}
    assert PDFTextLayerLoaderRouter().route(str(MORE / "pp-26-2002.pdf")) == {"loader_type": "pymupdf_pdfplumber"}


def _elements(texts: list[str]) -> list[dict[str, Any]]:
    metadata = {"source": "law.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00", "page_number": 1}
    return [{"text": text, "structure": "paragraph", "metadata": dict(metadata)} for text in texts]


@pytest.mark.parametrize(
    ("explanation", "annex"),
    [("PENJELASAN", "LAMPIRAN"), ("P E N J E L A S A N", "L A M P I R A N"), ("P  E N J E L A S A N", "L A M P I R A N I")],
    ids=["written", "letter-spaced", "uneven-spacing"],
)
def test_letter_spaced_elucidation_and_annex_headings(explanation: str, annex: str) -> None:
    texts = ["PERATURAN PEMERINTAH REPUBLIK INDONESIA", "NOMOR 7 TAHUN 2001", "TENTANG", "PERIZINAN",
             "Pasal 1", "Izin diberikan.", "Pasal 2", "Peraturan ini mulai berlaku.",
             explanation, "ATAS PERATURAN PEMERINTAH NOMOR 7 TAHUN 2001", "II. PASAL DEMI PASAL", "Pasal 1",
             "Cukup jelas.", "Pasal 2", "Cukup jelas.", annex, "FORMULIR IZIN"]  # fmt: skip
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(_elements(texts)))
    assert outline(chunks) == [("front_matter", None), ("body", "1"), ("body", "2"), ("explanation", None),
                               ("explanation", "1"), ("explanation", "2"), ("annex", None)]  # fmt: skip
    assert chunks[-1]["text"].endswith("FORMULIR IZIN")


AMENDING_FRONT = ["PERATURAN PEMERINTAH REPUBLIK INDONESIA", "NOMOR 9 TAHUN 2005", "TENTANG",
                  "PERUBAHAN ATAS PERATURAN PEMERINTAH NOMOR 5 TAHUN 2001 TENTANG PERIZINAN",
                  "Menimbang : bahwa perlu mengubah Peraturan Pemerintah Nomor 5 Tahun 2001;",
                  "Mengingat : 1. Pasal 5 ayat (2) Undang-Undang Dasar Negara Republik Indonesia Tahun 1945;",
                  "MEMUTUSKAN:"]  # fmt: skip
DECLARATION = "Menetapkan : PERATURAN PEMERINTAH TENTANG PERUBAHAN ATAS PERATURAN PEMERINTAH NOMOR 5 TAHUN 2001."
ITEMS = ["1. Ketentuan Pasal 3 diubah sehingga berbunyi sebagai berikut:", "Pasal 3", "Izin diberikan oleh Badan.",
         "2. Pasal 7 dihapus.", "Pasal II", "Peraturan Pemerintah ini mulai berlaku pada tanggal diundangkan."]
CHANGED = "Beberapa ketentuan dalam Peraturan Pemerintah Nomor 5 Tahun 2001 diubah sebagai berikut:"


@pytest.mark.parametrize(
    "declaration",
    [[DECLARATION, "Pasal I", CHANGED], [f"{DECLARATION} Pasal I", CHANGED], [f"{DECLARATION}  Pasal I {CHANGED}"]],
    ids=["own-line", "ends-the-block", "with-the-next-sentence"],
)
def test_pasal_i_inside_the_declaration_block_opens_the_amendment_walk(declaration: list[str]) -> None:
    tagged = VIVarizareruVeveza().parse(_elements(AMENDING_FRONT + declaration + ITEMS))
    chunks = IDRegulationChunker().chunk(tagged)
    items = [(c["metadata"]["section_type"], c["metadata"]["article"], c["metadata"]["amendment_item_number"])
             for c in chunks]  # fmt: skip
    assert items == [("front_matter", None, None), ("body", "I", None), ("body", "I", 1), ("body", "I", 2),
                     ("body", "II", None)]  # fmt: skip
    assert DECLARATION in chunks[0]["text"] and "Ketentuan Pasal 3" not in chunks[0]["text"]
