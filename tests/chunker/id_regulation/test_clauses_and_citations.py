"""Clauses, page-break stubs, section types and citations of one chunk text."""

from __future__ import annotations

import pytest

from kavo_ferrant.chunker.id_regulation.citation_extractor import extract_citations
from kavo_ferrant.chunker.id_regulation.grouper import detect_article_section_type, extract_clauses
from kavo_ferrant.chunker.id_regulation.grouper.utils import _find_stub_ending_start, _merge_stub_clauses
from kavo_ferrant.chunker.id_regulation.models import ClauseData

CLAUSE_CASES = [
    pytest.param(
        "Pasal 5\n(1) Setiap orang wajib.\n(2) Ketentuan lebih lanjut.",
        [("1", "Setiap orang wajib."), ("2", "Ketentuan lebih lanjut.")],
        id="header-is-no-clause",
    ),
    pytest.param("(1)   \n(2) Isi.", [("2", "Isi.")], id="blank-body-yields-none"),
    pytest.param("(2a) Isi sisipan.", [("2a", "Isi sisipan.")], id="letter-suffix"),
    pytest.param("(2A) Bukan ayat.\nLihat ayat (1) saja.", [], id="upper-case-and-inline-split-nothing"),
    pytest.param(
        "(3) Dalam hal pemeriksaan . . .\n- 5 -\n(3) dilakukan oleh pejabat.",
        [("3", "Dalam hal pemeriksaan dilakukan oleh pejabat.")],
        id="stub-merged-page-number-dropped",
    ),
    pytest.param(
        "(3) Dalam hal pemeriksaan . . .\n(3) Dalam hal pemeriksaan dilakukan oleh pejabat.",
        [("3", "Dalam hal pemeriksaan dilakukan oleh pejabat.")],
        id="continuation-repeats-the-stub",
    ),
    pytest.param("(1) Setiap orang …\n(1) wajib lapor.", [("1", "Setiap orang wajib lapor.")], id="ellipsis-stub"),
    pytest.param("(1) ...\n(1) wajib lapor.", [("1", "wajib lapor.")], id="marker-only-stub"),
    pytest.param(
        "(4) Satu.\n(4) Dua.", [("4", "Satu."), ("4", "Dua.")], id="duplicate-numbers-without-stub-kept"
    ),
    pytest.param("(4) Setiap . . .\n(5) Lain.", [("4", "Setiap . . ."), ("5", "Lain.")], id="stub-before-other-number"),
    # A cross-reference wrapped after "ayat" continues the clause it stands in.
    pytest.param(
        "(1) Izin diberikan.\n(2) Izin sebagaimana dimaksud pada ayat\n(1) ditetapkan oleh Menteri.\n(3) Cukup.",
        [("1", "Izin diberikan."), ("2", "Izin sebagaimana dimaksud pada ayat\n(1) ditetapkan oleh Menteri."),
         ("3", "Cukup.")],
        id="wrapped-ayat-reference-is-no-clause",
    ),  # fmt: skip
    pytest.param(
        "(1) Lihat AYAT\n(2) sesuai.\n(3) Kalimat ayat-\n(4) baru.",
        [("1", "Lihat AYAT\n(2) sesuai."), ("3", "Kalimat ayat-"), ("4", "baru.")],
        id="ayat-word-any-case-but-whole-word",
    ),
    pytest.param("(1) Pasal berlaku bagi penayat\n(2) Isi.", [("1", "Pasal berlaku bagi penayat"), ("2", "Isi.")],
                 id="word-ending-in-ayat-is-not-ayat"),  # fmt: skip
]


@pytest.mark.parametrize(("text", "expected"), CLAUSE_CASES)
def test_extract_clauses(text: str, expected: list[tuple[str, str]]) -> None:
    assert extract_clauses(text) == [ClauseData(number, body) for number, body in expected]


def test_a_merged_clause_is_not_merged_again() -> None:
    clauses = [ClauseData("1", "Satu . . ."), ClauseData("1", "lanjut."), ClauseData("1", "Tiga.")]
    assert _merge_stub_clauses(clauses) == [ClauseData("1", "Satu lanjut."), ClauseData("1", "Tiga.")]
    assert clauses[0].text == "Satu . . ."


@pytest.mark.parametrize(
    ("line", "expected"),
    [
        ("kata . .", 6),
        ("kata..", None),
        ("kata.", None),
        (". . .", 0),
        ("kata   .", 4),
        ("kata\t.", 4),
        ("Setiap orang …", 13),
        ("Setiap orang ...  ", 12),
        (".", None),
        ("   ", None),
    ],
)
def test_stub_marker_start(line: str, expected: int | None) -> None:
    assert _find_stub_ending_start(line) == expected


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        ("AGAR SETIAP ORANG MENGETAHUINYA, memerintahkan ...", "closing"),
        ("Agar setiap orang mengetahuinya, memerintahkan", "closing"),
        ("Pasal 20\n\nAgar setiap orang mengetahuinya, ...", "body"),
        (" Agar setiap orang mengetahuinya", "body"),
    ],
)
def test_detect_article_section_type(text: str, expected: str) -> None:
    assert detect_article_section_type(text) == expected


# (text, clauses as (number, body), expected citations as (raw, article, clause, source clause))
CITATION_CASES = [
    pytest.param("", [], [], id="empty"),
    pytest.param(
        "Berdasarkan Pasal 5 ayat (2) dan ayat (3)", [],
        [("Pasal 5 ayat (2)", "5", "2", None), ("dan ayat (3)", "5", "3", None)],
        id="coordinated-clause-inherits-article",
    ),
    pytest.param(
        "Pasal 5 ayat (2), ayat (3), dan ayat (4)", [],
        [("Pasal 5 ayat (2)", "5", "2", None), (", ayat (3)", "5", "3", None), ("dan ayat (4)", "5", "4", None)],
        id="comma-and-dan-chain",
    ),
    pytest.param(
        "Pasal 5 ayat (2) sesuai Pasal 6 dan ayat (3)", [],
        [("Pasal 5 ayat (2)", "5", "2", None), ("Pasal 6", "6", None, None), ("ayat (3)", None, "3", None)],
        id="pasal-keyword-ends-inheritance",
    ),
    pytest.param("Pasal 12 ayat (1)", [], [("Pasal 12 ayat (1)", "12", "1", None)], id="no-repeat-by-later-passes"),
    pytest.param(
        "Pasal 5 ayat (2) lalu Pasal 5 ayat (2)", [], [("Pasal 5 ayat (2)", "5", "2", None)], id="twice-in-one-segment"
    ),
    pytest.param("PPh Pasal 21", [], [], id="tax-category"),
    pytest.param("Pajak Penghasilan Pasal 4 ayat (2)", [], [], id="tax-category-with-clause"),
    pytest.param("PPh Pasal 21 dan Pasal 22", [], [("Pasal 22", "22", None, None)], id="tax-lead-in-only-directly-before"),
    pytest.param(
        "Pasal 7\n(1) Lihat ayat (2).\n(2) Cukup.", [("1", "Lihat ayat (2)."), ("2", "Cukup.")],
        [("Pasal 7", "7", None, None), ("ayat (2)", None, "2", "1")],
        id="preamble-then-clauses",
    ),
    pytest.param(
        "(1) Pasal 9 dan Pasal 9.\n(2) Pasal 9.", [("1", "Pasal 9 dan Pasal 9."), ("2", "Pasal 9.")],
        [("Pasal 9", "9", None, "1"), ("Pasal 9", "9", None, "2")],
        id="dedup-per-segment",
    ),
    pytest.param("pasal 3 AYAT (1)", [], [("pasal 3 AYAT (1)", "3", "1", None)], id="any-case"),
    pytest.param("Pasal 12A ayat (3a)", [], [("Pasal 12A ayat (3a)", "12A", "3a", None)], id="letter-suffixes"),
    pytest.param(
        "Pasal 5 ayat (2) dan Pasal 6 ayat (1) atau ayat (3)", [],
        [("Pasal 5 ayat (2)", "5", "2", None), ("Pasal 6 ayat (1)", "6", "1", None), ("atau ayat (3)", "6", "3", None)],
        id="coordinated-clause-goes-to-nearest-article",
    ),
    # The same coordinated raw text after two different articles of one clause names two clauses.
    pytest.param(
        "Pasal 5 ayat (2) dan ayat (3), serta Pasal 6 ayat (1) dan ayat (3)", [],
        [("Pasal 5 ayat (2)", "5", "2", None), ("dan ayat (3)", "5", "3", None),
         ("Pasal 6 ayat (1)", "6", "1", None), ("dan ayat (3)", "6", "3", None)],
        id="coordinated-clause-of-a-second-article-kept",
    ),
    pytest.param(
        "Pasal 5 ayat (2) dan ayat (3), lalu Pasal 5 ayat (4) dan ayat (3)", [],
        [("Pasal 5 ayat (2)", "5", "2", None), ("dan ayat (3)", "5", "3", None), ("Pasal 5 ayat (4)", "5", "4", None)],
        id="coordinated-clause-of-the-same-article-once",
    ),
]  # fmt: skip


@pytest.mark.parametrize(("text", "clauses", "expected"), CITATION_CASES)
def test_extract_citations(text: str, clauses: list[tuple[str, str]], expected: list[tuple]) -> None:
    citations = extract_citations(text, [ClauseData(number, body) for number, body in clauses])
    assert [(c.raw, c.article, c.clause, c.source_clause) for c in citations] == expected
    assert {c.citation_type for c in citations} <= {"intra"}


def test_a_wrapped_reference_keeps_its_citation_in_its_clause() -> None:
    text = "Pasal 6\n(1) Izin.\n(2) Izin sebagaimana dimaksud pada ayat\n(1) ditetapkan.\n(3) Cukup."
    citations = extract_citations(text, extract_clauses(text))
    assert [(c.raw, c.clause, c.source_clause) for c in citations] == [
        ("Pasal 6", None, None),
        ("ayat\n(1)", "1", "2"),
    ]
