"""A block that opens with a cited article after a block ending as a citation's lead continues the
article before it, in the body and in the elucidation; a chapter heading with its part at a block's
end heads the article that opens the next block, whatever the text before the heading ends with. From
a small PDF, through the loader router, the parser and the chunker."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.xrn_router.id_regulation.id_regulation_loader_router import IDRegulationLoaderRouter
from tests.regulation_pdfs import blocks_pdf

_HEADER = [
    "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 3 TAHUN 1970\nTENTANG\nPERBENDAHARAAN NEGARA",
    "DENGAN RAHMAT TUHAN YANG MAHA ESA\nPRESIDEN REPUBLIK INDONESIA,",
    "Menimbang : bahwa perlu diatur;\nMengingat : Pasal 5 ayat (1) Undang-Undang Dasar 1945;",
    "MEMUTUSKAN:\nMenetapkan : UNDANG-UNDANG TENTANG PERBENDAHARAAN NEGARA.",
]
_ARTICLES = 9
_BODY_LEAD = "Ketentuan dalam Undang-undang Nomor 2 Tahun 1968 sebagaimana telah diubah\nterakhir dengan " \
             "Undang-undang Nomor 9 Tahun 1968 tentang Perubahan"  # fmt: skip
_BODY_CITATION = "Pasal {} Indische Comptabiliteitswet (Lembaran Negara Tahun 1968 Nomor 53) berlaku juga\n" \
                 "bagi pengelolaan keuangan daerah."  # fmt: skip
_ELUCIDATION_LEAD = "Ketentuan ini adalah sesuai dengan"
_ELUCIDATION_CITATION = "Pasal {} Undang-Undang Dasar 1945 yang mengatur\nkekuasaan Presiden."


def _law(body_citation: list[str], elucidation_citation: list[str], joined: bool) -> list[str]:
    """Articles 1-9 and their elucidation; article 6 and the elucidation of article 2 go on with a citation
    block; `joined` puts each heading in one block with its text."""

    def article(number: int, text: str, citation: list[str]) -> list[str]:
        return [f"Pasal {number}\n{text}"] + citation if joined else [f"Pasal {number}", text, *citation]

    body = [block for n in range(1, _ARTICLES + 1)
            for block in article(n, f"Isi pasal ke {n} yang berlaku bagi semua orang." if n != 6 else _BODY_LEAD,
                                 body_citation if n == 6 else [])]
    elucidation = [block for n in range(1, _ARTICLES + 1)
                   for block in article(n, "Cukup jelas." if n != 2 else _ELUCIDATION_LEAD,
                                        elucidation_citation if n == 2 else [])]
    return [*_HEADER, *body, "PENJELASAN\nATAS\nUNDANG-UNDANG NOMOR 3 TAHUN 1970", "I. UMUM\nCukup jelas.",
            "II. PASAL DEMI PASAL", *elucidation]  # fmt: skip


def _loaded(tmp_path: Path, blocks: list[str]) -> tuple[str, list[dict[str, Any]], list[dict[str, Any]]]:
    path = blocks_pdf(tmp_path / "law.pdf", blocks, per_page=8)
    parsed = VIVarizareruVeveza().parse(PyMuPDFLoader().load(path))
    return path, parsed, IDRegulationChunker().chunk(parsed)


def _headers(parsed: list[dict[str, Any]], structure: str) -> list[str]:
    return [e["metadata"][Key.ARTICLE_NUMBER] for e in parsed if e["metadata"][Key.STRUCTURE] == structure]


def _article_chunk(chunks: list[dict[str, Any]], section: str, number: str) -> str:
    (text,) = [c["text"] for c in chunks
               if c["metadata"]["section_type"] == section and c["metadata"]["article"] == number]  # fmt: skip
    return " ".join(text.split())


@pytest.mark.parametrize(
    "joined", [pytest.param(False, id="heading-alone"), pytest.param(True, id="heading-with-text")]
)
@pytest.mark.parametrize(
    ("body_citation", "elucidation_citation"),
    [
        pytest.param([_BODY_CITATION.format(7)], [], id="body-citing-a-later-article-s-number"),
        pytest.param([_BODY_CITATION.format(12)], [], id="body-citing-a-number-past-the-last-article"),
        pytest.param([], [_ELUCIDATION_CITATION.format(4)], id="elucidation-citing-a-later-article-s-number"),
        pytest.param([], [_ELUCIDATION_CITATION.format(33)], id="elucidation-citing-a-number-past-the-last-article"),
        pytest.param([_BODY_CITATION.format(12).upper()], [_ELUCIDATION_CITATION.format(4).upper()], id="upper-case"),
    ],
)
def test_a_citation_opening_a_block_after_a_lead_continues_the_article(
    tmp_path: Path, body_citation: list[str], elucidation_citation: list[str], joined: bool
) -> None:
    path, parsed, chunks = _loaded(tmp_path, _law(body_citation, elucidation_citation, joined))
    numbers = [str(n) for n in range(1, _ARTICLES + 1)]
    assert _headers(parsed, "article_header") == numbers
    assert _headers(parsed, "explanation_article_header") == numbers
    if body_citation:
        assert " ".join(body_citation[0].split()) in _article_chunk(chunks, "body", "6")
    if elucidation_citation:
        assert " ".join(elucidation_citation[0].split()) in _article_chunk(chunks, "explanation", "2")
    assert IDRegulationLoaderRouter().route(path)["route_decision"]["route"] == "id_regulation_local_pdf_loader"


@pytest.mark.parametrize(
    "heading",
    [
        pytest.param("BAB II\nASAS DAN TUJUAN\nBagian Kesatu\nAsas", id="each-on-its-line"),
        pytest.param("BAB II ASAS DAN TUJUAN\nBagian Kesatu Asas", id="heading-and-part-lines"),
        pytest.param("BAB II ASAS DAN TUJUAN Bagian Kesatu Asas", id="one-line"),
        pytest.param("BAB II ASAS DAN TUJUAN\nBAGIAN KESATU ASAS", id="upper-case-part"),
    ],
)
@pytest.mark.parametrize("next_block", ["Pasal 3", "Pasal 3\n(1) Isi ayat satu.\n(2) Isi ayat dua."])
def test_a_chapter_and_part_at_a_block_s_end_head_the_next_block_s_article(
    tmp_path: Path, heading: str, next_block: str
) -> None:
    body = ["BAB I\nKETENTUAN UMUM", "Pasal 1", "Isi pasal satu.", "Pasal 2",
            "(1) Isi ayat satu.\n(2) Isi ayat dua sebagaimana dimaksud pada ayat (1).\n" + heading, next_block,
            *[block for n in range(4, 12) for block in (f"Pasal {n}", f"Isi pasal {n}.")],
            "Bagian Kedua\nTujuan", "Pasal 12", "Isi pasal 12.", "BAB III\nPENUTUP", "Pasal 13",
            "Undang-undang ini mulai berlaku pada tanggal diundangkan."]  # fmt: skip
    path, parsed, chunks = _loaded(tmp_path, [*_HEADER, *body])
    places = {c["metadata"]["article"]: (c["metadata"]["chapter"], c["metadata"]["part"]) for c in chunks}
    assert [places[str(n)] for n in range(1, 14)] == [("1", None)] * 2 + [("2", "1")] * 9 + [("2", "2"), ("3", None)]
    assert IDRegulationLoaderRouter().route(path)["route_decision"]["route"] == "id_regulation_local_pdf_loader"


@pytest.mark.parametrize(
    "text_end",
    [
        pytest.param(" pada ayat (1).", id="full-stop"),
        pytest.param(" sebagai berikut:", id="colon"),
        pytest.param(" pada ayat (1)", id="no-stop"),
        pytest.param(" (Lembaran Negara Tahun 2009 Nomor 5)", id="closing-parenthesis"),
    ],
)
@pytest.mark.parametrize(
    "heading",
    [
        pytest.param("BAB II\nASAS DAN TUJUAN\nBagian Kesatu\nAsas", id="each-on-its-line"),
        pytest.param("BAB II ASAS DAN TUJUAN Bagian Kesatu Asas", id="one-line"),
        pytest.param("BAB II\nASAS\nDAN TUJUAN\nBagian Kesatu\nAsas", id="name-on-two-lines"),
        pytest.param("BAB II\nASAS DAN TUJUAN", id="without-a-part"),
        pytest.param("BAB II\nASAS DAN TUJUAN\nBAGIAN KESATU\nASAS", id="upper-case-part"),
        pytest.param("BAB II ASAS DAN TUJUAN BAGIAN PERTAMA Asas", id="upper-case-part-on-one-line"),
    ],
)
def test_a_chapter_at_a_block_s_end_after_any_text_opens_its_chapter_for_the_next_block(
    tmp_path: Path, heading: str, text_end: str
) -> None:
    # The chapter before ends at its second part, so the new chapter's first part is judged in the new chapter.
    body = ["BAB I\nKETENTUAN UMUM", "Bagian Kesatu\nPengertian", "Pasal 1", "Isi pasal satu.",
            "Bagian Kedua\nRuang Lingkup", "Pasal 2", "Isi pasal dua berlaku sebagaimana dimaksud" + text_end + "\n" + heading,
            "Pasal 3 Isi pasal 3.", *[block for n in range(4, 12) for block in (f"Pasal {n}", f"Isi pasal {n}.")],
            "Bagian Kedua\nTujuan", "Pasal 12", "Isi pasal 12.", "BAB III\nPENUTUP", "Pasal 13",
            "Undang-undang ini mulai berlaku pada tanggal diundangkan."]  # fmt: skip
    path, _, chunks = _loaded(tmp_path, [*_HEADER, *body])
    places = {c["metadata"]["article"]: (c["metadata"]["chapter"], c["metadata"]["part"]) for c in chunks}
    first_part = "1" if "bagian" in heading.lower() else None
    assert [places[str(n)] for n in range(1, 14)] == [("1", "1"), ("1", "2"), *[("2", first_part)] * 9, ("2", "2"),
                                                      ("3", None)]  # fmt: skip
    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    assert (decision["route"], decision["reasons"]) == ("id_regulation_local_pdf_loader", [])


@pytest.mark.parametrize("lead_end", [pytest.param(" dan", id="lead-word"), pytest.param(",", id="comma")])
def test_a_heading_the_choice_takes_after_a_lead_opens_its_article_past_a_gap(tmp_path: Path, lead_end: str) -> None:
    body = ["Pasal 1", "Isi satu.", "Pasal 2", "Isi dua.", "Pasal 3", "Isi tiga" + lead_end,
            *[block for n in range(5, 9) for block in (f"Pasal {n}", f"Isi pasal {n}.")]]  # fmt: skip
    _, parsed, chunks = _loaded(tmp_path, [*_HEADER, *body])
    assert _headers(parsed, "article_header") == ["1", "2", "3", "5", "6", "7", "8"]
    assert "Isi pasal 5." not in _article_chunk(chunks, "body", "3")
