from __future__ import annotations

import pytest

from kavo_ferrant.parser.id_regulation.parser_utils import (
    FollowingTexts,
    _annex_heading_candidates,
    has_later_body_header,
    is_regulation_article_header,
    match_annex_heading,
    should_allow_loose_annex_heading,
)

NO_MATCH = "no match"


@pytest.mark.parametrize(
    ("text", "strict", "loose"),
    [
        pytest.param("LAMPIRAN", None, None, id="bare"),
        pytest.param("SALINAN LAMPIRAN I", "I", "I", id="copy-mark"),
        pytest.param("SALINAN\nLAMPIRAN I", "I", "I", id="copy-mark-own-line"),
        pytest.param("Lampiran ii", "ii", "ii", id="mixed-case"),
        pytest.param("LAMPIRAN I.A", "I.A", "I.A", id="dotted-number"),
        pytest.param("- 7 - LAMPIRAN II", "II", "II", id="page-number-first"),
        pytest.param("LAMPIRAN II\n", "II", "II", id="trailing-line-break"),
        pytest.param("LAMPIRAN PERATURAN MENTERI KEUANGAN NOMOR 10 TAHUN 2020", None, None, id="reference"),
        pytest.param("LAMPIRAN I PERATURAN PEMERINTAH NOMOR 5", "I", "I", id="numbered-reference"),
        pytest.param("LAMPIRAN PERATURAN MENTERI", NO_MATCH, None, id="reference-without-number"),
        pytest.param("LAMPIRAN I FORMULIR PERMOHONAN", NO_MATCH, "I", id="fused-body"),
        pytest.param("Lampiran ini", NO_MATCH, NO_MATCH, id="follower-ini"),
        pytest.param("LAMPIRAN yang merupakan bagian tidak terpisahkan", NO_MATCH, NO_MATCH, id="follower-yang"),
        pytest.param("LAMPIRAN I SEBAGAIMANA dimaksud", NO_MATCH, NO_MATCH, id="follower-after-number"),
        pytest.param("Lampiran merupakan", NO_MATCH, NO_MATCH, id="follower-merupakan"),
        pytest.param("LAMPIRANNYA", NO_MATCH, NO_MATCH, id="longer-word"),
        pytest.param("- 4 -", NO_MATCH, NO_MATCH, id="page-number-only"),
        pytest.param("  ", NO_MATCH, NO_MATCH, id="blank"),
    ],
)
def test_annex_heading_forms(text: str, strict: str | None, loose: str | None) -> None:
    for allow_loose, expected in ((False, strict), (True, loose)):
        match = match_annex_heading(text, allow_loose=allow_loose)
        assert (NO_MATCH if match is None else match["number"]) == expected, allow_loose


def test_candidates_drop_a_leading_page_number_lazily() -> None:
    assert list(_annex_heading_candidates(" - 12 - LAMPIRAN II ")) == ["- 12 - LAMPIRAN II", "LAMPIRAN II"]
    assert list(_annex_heading_candidates("- 4 -")) == ["- 4 -"]


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        ("Pasal 5", True), ("Pasal 5A", True), ("Pasal II", True), ("Pasal 5 ayat (2) berlaku", False),
        ("pasal II", False), ("Pasal II Angka 3", False),
    ],
)  # fmt: skip
def test_regulation_article_header(text: str, expected: bool) -> None:
    assert is_regulation_article_header(text) is expected


@pytest.mark.parametrize(
    ("following", "expected"),
    [
        pytest.param([], False, id="empty"),
        pytest.param(["", None, "  "], False, id="only-blank"),
        pytest.param(["Ditetapkan di Jakarta", "Pasal 5"], False, id="tail-first"),
        pytest.param(["  ", "Pasal 5"], True, id="blank-then-header"),
        pytest.param(["Isi", " Pasal 5 "], True, id="body-then-header"),
        pytest.param(["LAMPIRAN II", "Pasal 5"], False, id="annex-heading-first"),
        pytest.param(["LAMPIRAN II FORMULIR", "Pasal 5"], False, id="fused-annex-first"),
        pytest.param(["PENJELASAN", "Pasal 5"], False, id="elucidation-first"),
        pytest.param(["Penjelasan umum", "Pasal 5"], True, id="elucidation-is-case-sensitive"),
    ],
)
def test_later_body_header(following: list, expected: bool) -> None:
    assert has_later_body_header(following, is_regulation_article_header) is expected
    assert should_allow_loose_annex_heading(
        annex_reached=False, past_body=False, following_texts=following, is_body_header=is_regulation_article_header
    ) is (not expected)


def test_open_annex_or_past_body_allows_the_loose_form_without_reading_ahead() -> None:
    def never_called(text: str) -> bool:
        raise AssertionError(text)

    for flags in ((1, 0), (0, "tail")):
        assert should_allow_loose_annex_heading(
            annex_reached=flags[0], past_body=flags[1], following_texts=["Pasal 5"], is_body_header=never_called
        ) is True


def test_look_ahead_reads_a_view_and_passes_stripped_texts() -> None:
    seen: list[str] = []

    def is_point(text: str) -> bool:
        seen.append(text)
        return text.startswith("1.")

    texts = ["1. Awal", "isi ", " 1. Butir"]
    assert has_later_body_header(FollowingTexts(texts, 1), is_point) is True
    assert seen == ["isi", "1. Butir"]
