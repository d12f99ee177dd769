"""Heading regions of the vision OCR layout answer on the regulation road: a chapter, part or paragraph
heading whose region also holds its title over several lines, loaded, tagged and chunked."""

from __future__ import annotations

from typing import Any

import pymupdf
import pytest
from cloud_doubles import OCR_CREDENTIALS, UnusedRawLoader
from vision_ocr_standin import LAYOUT_PATH

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf import MORVAVisionOCRLayoutLoader, MORVAVisionOCRRawLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key

FRONT_MATTER = [
    "PERATURAN PEMERINTAH REPUBLIK INDONESIA",
    "NOMOR 12 TAHUN 2011",
    "TENTANG",
    "PERENCANAAN PERATURAN",
    "DENGAN RAHMAT TUHAN YANG MAHA ESA",
    "PRESIDEN REPUBLIK INDONESIA,",
    "MEMUTUSKAN:",
    "Menetapkan: PERATURAN PEMERINTAH TENTANG PERENCANAAN PERATURAN.",
    "BAB I\nKETENTUAN UMUM",
    "Pasal 1",
    "Dalam Peraturan Pemerintah ini yang dimaksud dengan peraturan.",
]
PLACES = ("chapter", "chapter_title", "part", "part_title", "paragraph", "paragraph_title")
FIRST_CHAPTER = ("1", "KETENTUAN UMUM", None, None, None, None)


def _region(index: int, text: str) -> dict[str, Any]:
    top = 40 * index
    return {
        "class_name": "content",
        "value": text,
        "page_index": 0,
        "polygon": [[100, top], [900, top], [900, top + 30], [100, top + 30]],
        "confidence": 0.98,
        "confidence_text": 0.98,
        "words": [{"value": word, "confidence": 0.98} for word in text.split()],
    }


def layout_answer(texts: list[str]) -> dict[str, Any]:
    return {"status": "SUCCESS", "read": {"elements": [_region(index, text) for index, text in enumerate(texts)]}}


def body_places(chunks: list[dict[str, Any]]) -> dict[str, tuple[Any, ...]]:
    return {
        chunk["metadata"]["article"]: tuple(chunk["metadata"][place] for place in PLACES)
        for chunk in chunks
        if chunk["metadata"]["section_type"] == "body"
    }


def read_regions(texts: list[str]) -> tuple[list[dict[str, Any]], list[dict[str, Any]]]:
    loaded = MORVAVisionOCRLayoutLoader(UnusedRawLoader()).load("scan.pdf", raw_output=layout_answer(texts))
    parsed = VIVarizareruVeveza().parse(loaded)
    return parsed, IDRegulationChunker().chunk(parsed)


PART = "Penyebarluasan Program Penyusunan Peraturan Perundang-undangan"


@pytest.mark.parametrize(
    ("regions", "expected"),
    [
        pytest.param(
            ["Bagian Kedua\nPenyebarluasan Program\nPenyusunan Peraturan\nPerundang-undangan", "Pasal 2", "Isi dua.",
             "Pasal 3", "Isi tiga."],
            {"2": ("1", "KETENTUAN UMUM", "2", PART, None, None), "3": ("1", "KETENTUAN UMUM", "2", PART, None, None)},
            id="part-title-over-three-lines",
        ),
        pytest.param(
            ["Bagian Kedua\nPenyebarluasan Program\nPenyusunan Peraturan\nPerundang-undangan\nPasal 2", "Isi dua.",
             "Pasal 3", "Isi tiga."],
            {"2": ("1", "KETENTUAN UMUM", "2", PART, None, None), "3": ("1", "KETENTUAN UMUM", "2", PART, None, None)},
            id="part-title-and-its-first-article-heading",
        ),
        pytest.param(
            ["BAGIAN KEDUA\r\nPENYEBARLUASAN PROGRAM\r\n\r\nPENYUSUNAN\r\nPasal 2", "Isi dua."],
            {"2": ("1", "KETENTUAN UMUM", "2", "PENYEBARLUASAN PROGRAM PENYUSUNAN", None, None)},
            id="upper-case-part-title-with-a-blank-line",
        ),
        pytest.param(
            ["Bagian Kedua\nPerencanaan Program\ndan Penyusunan", "Paragraf 1\nPenyusunan Program\nLegislasi Daerah",
             "Pasal 2", "Isi dua."],
            {"2": ("1", "KETENTUAN UMUM", "2", "Perencanaan Program dan Penyusunan", "1",
                   "Penyusunan Program Legislasi Daerah")},
            id="part-then-paragraph-each-over-lines",
        ),
        pytest.param(
            ["BAB II\nASAS PEMBENTUKAN\nPERATURAN PERUNDANG-UNDANGAN", "Pasal 2", "Isi dua.",
             "BAB III\nJenis, Hierarki, dan\nMateri Muatan\nPasal 3", "Isi tiga."],
            {"2": ("2", "ASAS PEMBENTUKAN PERATURAN PERUNDANG-UNDANGAN", None, None, None, None),
             "3": ("3", "Jenis, Hierarki, dan Materi Muatan", None, None, None, None)},
            id="chapter-titles-over-lines",
        ),
    ],
)
def test_a_heading_region_gives_its_whole_title_to_the_articles_after_it(
    regions: list[str], expected: dict[str, tuple[Any, ...]]
) -> None:
    parsed, chunks = read_regions(FRONT_MATTER + regions)
    assert body_places(chunks) == {"1": FIRST_CHAPTER, **expected}
    # The heading closes the article before it instead of riding in its text.
    first_article = next(chunk for chunk in chunks if chunk["metadata"]["article"] == "1")
    assert "Bagian" not in first_article["text"] and "BAB II" not in first_article["text"]
    structures = [element["metadata"][Key.STRUCTURE] for element in parsed]
    assert "front_matter" not in structures[structures.index("article_header") :]


def test_a_line_after_the_heading_that_starts_in_lower_case_is_no_part_title() -> None:
    regions = ["Bagian Kedua\ndari Peraturan ini berlaku bagi setiap orang.", "Pasal 2", "Isi dua."]
    parsed, chunks = read_regions(FRONT_MATTER + regions)
    assert body_places(chunks) == {"1": FIRST_CHAPTER, "2": FIRST_CHAPTER}
    assert parsed[len(FRONT_MATTER)]["metadata"][Key.STRUCTURE] == "body"


CLOSING = [
    "Pasal 2",
    "Peraturan Pemerintah ini mulai berlaku pada tanggal diundangkan.",
    "Agar setiap orang mengetahuinya, memerintahkan pengundangan Peraturan Pemerintah ini.",
]
ELUCIDATION = ["I. UMUM", "Perencanaan perlu diatur.", "II. PASAL DEMI PASAL", "Pasal 1", "Cukup jelas.", "Pasal 2",
               "Cukup jelas."]  # fmt: skip
ELUCIDATION_HEADING = "PENJELASAN\nATAS\nPERATURAN PEMERINTAH REPUBLIK INDONESIA\nNOMOR 12 TAHUN 2011"


@pytest.mark.parametrize(
    "regions",
    [
        pytest.param(["Ditetapkan di Jakarta\npada tanggal 1 Maret 2011\nPRESIDEN REPUBLIK INDONESIA,\nttd.\n"
                      "SUSILO BAMBANG YUDHOYONO\n" + ELUCIDATION_HEADING], id="with-the-signature"),
        pytest.param(["Ditetapkan di Jakarta\npada tanggal 1 Maret 2011", "PRESIDEN REPUBLIK INDONESIA\n"
                      + ELUCIDATION_HEADING], id="with-the-page-header"),
        pytest.param(["Ditetapkan di Jakarta\npada tanggal 1 Maret 2011", "PRESIDEN REPUBLIK INDONESIA\nPENJELASAN",
                      "ATAS\nPERATURAN PEMERINTAH REPUBLIK INDONESIA"], id="the-word-alone-ending-a-region"),
    ],
)
def test_the_elucidation_heading_in_a_shared_region_opens_the_elucidation(regions: list[str]) -> None:
    parsed, chunks = read_regions(FRONT_MATTER + CLOSING + regions + ELUCIDATION)
    explained = [e["metadata"][Key.ARTICLE_NUMBER] for e in parsed
                 if e["metadata"][Key.STRUCTURE] == "explanation_article_header"]  # fmt: skip
    assert explained == ["1", "2"]
    assert [c["metadata"]["article"] for c in chunks if c["metadata"]["section_type"] == "body"] == ["1", "2"]
    assert [c["metadata"]["article"] for c in chunks if c["metadata"]["section_type"] == "explanation"][-2:] == ["1", "2"]


def _heading_pdf(path: str, blocks: list[tuple[bool, str]]) -> None:
    with pymupdf.open() as document:
        page = document.new_page()
        top = 50
        for centred, text in blocks:
            height = 16 * (text.count("\n") + 1) + 4
            page.insert_textbox(pymupdf.Rect(72, top, 540, top + height), text, fontsize=12, fontname="tiro",
                                align=pymupdf.TEXT_ALIGN_CENTER if centred else pymupdf.TEXT_ALIGN_LEFT)
            top += height + 22
        document.save(path)


def test_the_layout_loader_reads_a_scanned_part_heading_with_its_title(vision_ocr: Any, tmp_path: Any) -> None:
    path = str(tmp_path / "bagian.pdf")
    _heading_pdf(path, [
        (True, "PERATURAN PEMERINTAH REPUBLIK INDONESIA\nNOMOR 12 TAHUN 2011\nTENTANG\nPERENCANAAN PERATURAN"),
        (True, "BAB II\nPERENCANAAN PERATURAN"),
        (True, "Bagian Kesatu\nPenyusunan Program Legislasi\nNasional dan Daerah"),
        (True, "Pasal 2"),
        (False, "Perencanaan penyusunan Undang-Undang dilakukan dalam program legislasi nasional."),
        (True, "Bagian Kedua\nPenyebarluasan Program Legislasi\nNasional dan Program Legislasi Daerah"),
        (True, "Pasal 3"),
        (False, "Penyebarluasan dilakukan oleh Dewan Perwakilan Rakyat sejak penyusunan program."),
    ])  # fmt: skip
    raw = MORVAVisionOCRRawLoader(**OCR_CREDENTIALS, endpoint=vision_ocr.endpoint(LAYOUT_PATH))
    loaded = MORVAVisionOCRLayoutLoader(raw).load(path)
    assert "Bagian Kedua\nPenyebarluasan Program Legislasi\nNasional dan Program Legislasi Daerah" in [
        element["text"] for element in loaded
    ]
    places = body_places(IDRegulationChunker().chunk(VIVarizareruVeveza().parse(loaded)))
    assert places == {
        "2": ("2", "PERENCANAAN PERATURAN", "1", "Penyusunan Program Legislasi Nasional dan Daerah", None, None),
        "3": ("2", "PERENCANAAN PERATURAN", "2", "Penyebarluasan Program Legislasi Nasional dan Program Legislasi Daerah",
              None, None),
    }  # fmt: skip
