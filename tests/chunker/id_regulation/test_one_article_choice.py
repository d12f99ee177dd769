"""One article choice per document: the pre-split makes it, over the texts that are no page furniture,
and its marks follow the pieces through the annex cut into the tagger and the heading layout, so the
articles the tags open are the ones the cuts and the damage checks read, on the shared laws and on
random documents."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation import parser_utils
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.utils.id_regulation_engine import REGULATION_ENGINE
from tests.regulation_pdfs import blocks_pdf
from tests.regulation_random import random_document

LAWS = sorted((Path(__file__).parents[2] / "fixtures").glob("regulations*/*.pdf"))
ARTICLE_HEADINGS = {"article_header", "explanation_article_header", "explanation_amendment_target_article_header"}


def opened_articles(parsed: list[dict[str, Any]]) -> list[int]:
    return [i for i, element in enumerate(parsed) if element["metadata"][Key.STRUCTURE] in ARTICLE_HEADINGS]


@pytest.mark.parametrize("path", LAWS, ids=[f"{path.parent.name}/{path.stem}" for path in LAWS])
def test_the_tags_open_the_articles_the_layout_places_on_a_shared_law(path: Path) -> None:
    parsed, (elucidation, _, _, heading_texts) = VIVarizareruVeveza().parse_with_heading_layout(
        PyMuPDFLoader().load(str(path))
    )
    opened = opened_articles(parsed)
    assert [i for i in opened if i < elucidation] == [i for i in heading_texts if i < elucidation]
    # In the elucidation a chosen heading may stand for two articles ("Pasal 3 dan 4."), read as text;
    # an amending law's elucidation numbers the amended articles, which no choice weighs.
    if not parsed[0]["metadata"][Key.IS_AMENDMENT]:
        assert set(opened) <= set(heading_texts)


@pytest.mark.parametrize("batch", range(4))
def test_no_tag_opens_an_article_the_choice_left_out_of_a_random_document(batch: int) -> None:
    for seed in range(batch * 100, batch * 100 + 100):
        parsed, (_, _, _, heading_texts) = VIVarizareruVeveza().parse_with_heading_layout(random_document(seed))
        if parsed[0]["metadata"][Key.IS_AMENDMENT]:
            continue
        assert set(opened_articles(parsed)) <= set(heading_texts), seed


@pytest.mark.parametrize("seed", range(0, 400, 40))
def test_no_mark_is_lost_through_the_annex_cut_of_a_random_document(seed: int) -> None:
    for document in (random_document(n) for n in range(seed, seed + 40)):
        pieces, marks = parser_utils.presplit_and_mark_at_article_boundaries(document)
        cut, moved = parser_utils.presplit_and_mark_at_annex_headings(pieces, marks)
        before, after = (REGULATION_ENGINE.heading_marks_values(value) for value in (marks, moved))
        assert (len(before), len(after)) == (len(pieces), len(cut))
        assert sum(len(mark[0]) for mark in before if mark) == sum(len(mark[0]) for mark in after if mark)


@pytest.mark.parametrize(
    "runs",
    [
        pytest.param([(1, 3), (50, 60)], id="short-run-before-lost-pages"),
        pytest.param([(1, 10), (50, 52)], id="short-run-after-lost-pages"),
        pytest.param([(1, 2), (20, 24), (70, 75)], id="two-losses"),
    ],
)
def test_the_articles_on_both_sides_of_lost_pages_keep_their_headings(runs: list[tuple[int, int]]) -> None:
    numbers = [n for first, last in runs for n in range(first, last + 1)]
    texts = ["UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 4 TAHUN 1999", "TENTANG", "PAJAK", "MEMUTUSKAN:"]
    texts += [text for n in numbers for text in (f"Pasal {n}", f"Isi pasal {n}.")]
    parsed = VIVarizareruVeveza().parse([{"text": text, "metadata": {"source": "uu.pdf"}} for text in texts])
    assert [parsed[i]["metadata"][Key.ARTICLE_NUMBER] for i in opened_articles(parsed)] == [str(n) for n in numbers]


def test_the_marks_follow_the_pieces_of_both_cuts() -> None:
    elements = [
        {"text": text, "metadata": {"source": "uu.pdf"}}
        for text in ["Pasal 1\nIsi. Pasal 2\nIsi.\nLAMPIRAN\nPasal 3 Isi lampiran.", "PENJELASAN\nPasal 1\nCukup jelas."]
    ]
    pieces, carried = parser_utils.presplit_and_mark_at_article_boundaries(elements)
    pieces, carried = parser_utils.presplit_and_mark_at_annex_headings(pieces, carried)
    marks = REGULATION_ENGINE.heading_marks_values(carried)
    texts = [piece["text"] for piece in pieces]
    assert len(marks) == len(texts)
    for text, mark in zip(texts, marks):
        for offset, number, _ in mark[0] if mark else []:
            assert text[offset:].startswith(f"Pasal {number}"), (text, offset)
    chosen = {(text, offset) for text, mark in zip(texts, marks) if mark for offset, _, _ in mark[0]}
    assert ("Pasal 2\nIsi.", 0) in chosen and ("Pasal 1\nCukup jelas.", 0) in chosen
    # A part the later cut did not take from its text keeps none; marks that do not fit are refused.
    _, first = parser_utils.presplit_and_mark_at_article_boundaries([{"text": "Pasal 1 Isi.", "metadata": {}}])
    [mark] = REGULATION_ENGINE.heading_marks_values(first)
    moved = REGULATION_ENGINE.move_heading_marks(["Pasal 1 Isi."], first, [["Lain.", "Pasal 1 Isi."]])
    assert REGULATION_ENGINE.heading_marks_values(moved) == [None, mark]
    with pytest.raises(ValueError, match="one mark and one split"):
        REGULATION_ENGINE.move_heading_marks(["Pasal 1 Isi.", "Isi."], first, [None, None])
    with pytest.raises(ValueError, match="no heading marks"):
        REGULATION_ENGINE.move_heading_marks(["Pasal 1 Isi."], b"\x07", [None])


def test_a_running_header_between_a_citation_lead_and_its_article_leaves_the_citation_in_its_article(
    tmp_path: Path,
) -> None:
    header = "PRESIDEN\nREPUBLIK INDONESIA"
    pages = [
        [header, "UNDANG-UNDANG REPUBLIK INDONESIA\nNOMOR 5 TAHUN 1999\nTENTANG\nPENGAWASAN", "BAB I\nKETENTUAN UMUM",
         "Pasal 1\nPengawas adalah pejabat.", "Pasal 2\nSetiap orang yang melanggar ketentuan sebagaimana dimaksud dalam"],
        [header, "Pasal 3 dipidana dengan pidana penjara paling lama satu tahun.", "Pasal 4\nPengawas melapor."],
        [header, "Pasal 5\nUndang-Undang ini mulai berlaku pada tanggal diundangkan."],
    ]  # fmt: skip
    blocks = [block for page in pages for block in page + [" "] * (6 - len(page))]
    loaded = PyMuPDFLoader().load(blocks_pdf(tmp_path / "uu.pdf", blocks, per_page=6))
    parsed, (_, _, body_articles, heading_texts) = VIVarizareruVeveza().parse_with_heading_layout(loaded)
    citation = next(e for e in parsed if e["text"].startswith("Pasal 3"))
    assert citation["metadata"][Key.STRUCTURE] == "body" and citation["metadata"][Key.ARTICLE_NUMBER] == "2"
    assert [number for _, number in body_articles] == [1, 2, 4, 5]
    assert opened_articles(parsed) == heading_texts
