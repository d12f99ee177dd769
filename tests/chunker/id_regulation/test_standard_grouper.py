"""The standard article grouper, with the explanation and annex groupers behind it."""

from __future__ import annotations

import json

import pytest

from kavo_ferrant.chunker.id_regulation.grouper import ArticleGroup, group_by_article
from kavo_ferrant.chunker.id_regulation.grouper.annex_grouper import group_annex
from kavo_ferrant.chunker.id_regulation.grouper.explanation_grouper import group_explanation

from .conftest import outline, tagged, texts

FM, BODY, ART = "front_matter", "body", "article_header"

# (elements, expected (article number, texts) per group)
STANDARD_CASES = [
    pytest.param([], [], id="empty"),
    pytest.param(
        [tagged("Judul", FM), tagged("Menimbang", FM), tagged("Mengingat", FM), tagged("BAB I", "chapter_header"),
         tagged("KETENTUAN UMUM", "chapter_title"), tagged("Pasal 1", ART, article="1"), tagged("Isi", BODY)],
        [(None, ["Judul", "Menimbang", "Mengingat"]), ("1", ["BAB I", "KETENTUAN UMUM", "Pasal 1", "Isi"])],
        id="front-matter-then-article-with-headings",
    ),
    pytest.param(
        [tagged("BAB I", "chapter_header"), tagged("Menimbang", FM), tagged("Pasal 1", ART, article="1")],
        [(None, ["Menimbang"]), ("1", ["BAB I", "Pasal 1"])],
        id="content-after-chapter-header-is-front-matter",
    ),
    pytest.param(
        [tagged("Pasal 1", ART, article="1"), tagged("a", BODY), tagged("Pasal 1", ART, article="1"), tagged("b", BODY)],
        [("1", ["Pasal 1", "a", "b"])],
        id="repeated-header-dropped",
    ),
    pytest.param(
        [tagged("Pasal 3", ART, article="3"), tagged("a", BODY), tagged("PASAL 3 .", ART, article="3"),
         tagged("Pasal 3 Isi ketiga yang hilang.", ART, article="3"), tagged("b", BODY)],
        [("3", ["Pasal 3", "a", "Pasal 3 Isi ketiga yang hilang.", "b"])],
        id="repeated-header-with-text-keeps-its-text",
    ),
    pytest.param(
        [tagged("Pasal 1", ART, article="1"), tagged("Bagian", "part_header"), tagged("Pasal 1", ART, article="1")],
        [("1", ["Pasal 1"]), ("1", ["Bagian", "Pasal 1"])],
        id="same-number-after-structural-header-opens-new-group",
    ),
    pytest.param(
        [tagged("Pasal", ART), tagged("a", BODY), tagged("Pasal 2", ART, article="2")],
        [("2", ["a", "Pasal 2"])],
        id="numberless-first-header-dropped-content-held",
    ),
    pytest.param(
        [tagged("Pasal 1", ART, article="1"), tagged("a", BODY), tagged("Pasal", ART), tagged("b", BODY),
         tagged("Pasal 2", ART, article="2")],
        [("1", ["Pasal 1", "a"]), (None, ["Pasal"]), ("2", ["b", "Pasal 2"])],
        id="numberless-header-closes-open-article",
    ),
    # The content held back behind a numberless header is not lost when no article follows.
    pytest.param(
        [tagged("Pasal 1", ART, article="1"), tagged("a", BODY), tagged("Pasal", ART), tagged("b", BODY)],
        [("1", ["Pasal 1", "a"]), (None, ["Pasal"]), (None, ["b"])],
        id="content-behind-numberless-header-kept-at-end",
    ),
    pytest.param(
        [tagged("Judul", FM), tagged("BAB I", "chapter_header"), tagged("x", BODY)],
        [(None, ["Judul", "x"]), (None, ["BAB I"])],
        id="no-article-header",
    ),
    pytest.param(
        [tagged("Pasal 1", ART, article="1"), tagged("BAB II", "chapter_header"), tagged("PENUTUP", "chapter_title"),
         tagged("Penjelasan", "explanation")],
        [("1", ["Pasal 1"]), (None, ["BAB II", "PENUTUP"]), (None, ["Penjelasan"])],
        id="trailing-structural-headers",
    ),
    pytest.param(
        [tagged("Pasal 1", ART, article="1"), tagged("Agar", "enactment_tail"), tagged("Pasal 2", ART, article="2"),
         tagged("LAMPIRAN I", "annex_header", annex="I"), tagged("tabel", "annex")],
        [("1", ["Pasal 1"]), (None, ["LAMPIRAN I", "tabel"])],
        id="stop-tag-ends-walk-tail-in-no-group",
    ),
    pytest.param(
        [tagged("Pasal 1", ART, article="1"), tagged("1. huruf", "point_header"), tagged("x", None), tagged("y", "")],
        [("1", ["Pasal 1", "1. huruf", "x", "y"])],
        id="other-tags-are-content",
    ),
]  # fmt: skip


@pytest.mark.parametrize(("elements", "expected"), STANDARD_CASES)
def test_group_by_article(elements: list[dict], expected: list) -> None:
    assert outline(group_by_article(elements)) == expected


def test_groups_hold_the_callers_dicts_and_the_header_context() -> None:
    header = tagged("Pasal 1", ART, article="1", chapter="I", chapter_title="UMUM", part="Kesatu")
    elements = [tagged("BAB I", "chapter_header", chapter="I"), header, tagged("Isi", BODY, chapter="II")]
    before = json.dumps(elements)
    (group,) = group_by_article(elements)
    assert group == ArticleGroup("1", "I", "UMUM", "Kesatu", None, None, None, None, None, elements)
    assert group.elements[1] is header
    assert json.dumps(elements) == before


def test_saved_and_loaded_tags_group_the_same() -> None:
    elements = [tagged("Judul", FM), tagged("Pasal 1", ART, article="1"), tagged("a", BODY),
                tagged("PENJELASAN", "explanation"), tagged("Pasal 1", "explanation_article_header", article="1"),
                tagged("Cukup jelas.", "explanation_body"), tagged("LAMPIRAN", "annex_header")]  # fmt: skip
    loaded = json.loads(json.dumps(elements))
    fresh, reloaded = group_by_article(elements), group_by_article(loaded)
    assert [(g.article_number, texts(g), g.section_type, g.amendment_extras) for g in fresh] == [
        (g.article_number, texts(g), g.section_type, g.amendment_extras) for g in reloaded
    ]
    assert [g.section_type for g in fresh] == [None, None, "explanation", "explanation", "annex"]


def test_amendment_aware_flag_changes_only_the_elucidation() -> None:
    elements = [tagged("Pasal 1", ART, article="1"), tagged("PENJELASAN", "explanation"),
                tagged("Pasal I", "explanation_amendment_item", article="I"),
                tagged("Pasal 5", "explanation_amendment_target_article_header", article="I", target="5"),
                tagged("Cukup", "explanation_body")]  # fmt: skip
    plain, aware = group_by_article(elements), group_by_article(elements, True)
    assert outline(plain[:1]) == outline(aware[:1])
    assert [g.amendment_extras for g in aware[2:]] == [
        {"amendment_item_number": None, "operation": None, "target_article_number": "5"}
    ]


ANNEX_CASES = [
    pytest.param([], [], id="empty"),
    pytest.param(
        [tagged("L I", "annex_header", annex="I"), tagged("a", "annex"), tagged("b", "annex"),
         tagged("L II", "annex_header", annex="II"), tagged("c", "annex", annex="IX")],
        [("I", ["L I", "a", "b"]), ("II", ["L II", "c"])],
        id="two-annexes-number-from-header",
    ),
    pytest.param([tagged("a", "annex"), tagged("L", "annex_header"), tagged("L2", "annex_header", annex="2")],
                 [(None, ["a"]), (None, ["L"]), ("2", ["L2"])], id="unnamed-annex-and-header-only-groups"),
    pytest.param(
        [tagged("L I", "annex_header", annex="I"), tagged("- 3 -", "unknown"), {"text": "x", "metadata": None},
         tagged("b", "annex")],
        [("I", ["L I", "b"])],
        id="other-tags-skipped",
    ),
]  # fmt: skip


@pytest.mark.parametrize(("elements", "expected"), ANNEX_CASES)
def test_group_annex(elements: list[dict], expected: list) -> None:
    groups = group_annex(elements)
    assert [(g.annex_number, texts(g)) for g in groups] == expected
    assert all(g.section_type == "annex" and g.article_number is None for g in groups)


EXPL, EXPL_HEAD, EXPL_BODY, ITEM = "explanation", "explanation_article_header", "explanation_body", "explanation_amendment_item"
TARGET_HEAD = "explanation_amendment_target_article_header"

# (elements, is_amendment, expected (article, texts, extras) per group)
EXPLANATION_CASES = [
    pytest.param([tagged("x", BODY)], False, [], id="no-elucidation"),
    pytest.param(
        [tagged("PENJELASAN", EXPL), tagged("Umum", EXPL), tagged("Pasal 1", EXPL_HEAD, article="1"),
         tagged("Cukup jelas.", EXPL_BODY), tagged("Pasal 1", EXPL_HEAD, article="1"), tagged("PASAL DEMI", EXPL),
         tagged("Pasal 2", EXPL_HEAD, article="2"), tagged("Jelas.", EXPL_BODY)],
        False,
        [(None, ["PENJELASAN", "Umum", "PASAL DEMI"], None), ("1", ["Pasal 1", "Cukup jelas.", "Pasal 1"], None),
         ("2", ["Pasal 2", "Jelas."], None)],
        id="plain-general-first",
    ),
    pytest.param(
        [tagged("Pasal I", ITEM, article="I"), tagged("Angka 1", ITEM, article="I", item=1),
         tagged("Pasal 5", TARGET_HEAD, article="I", target="5"), tagged("a", EXPL_BODY),
         tagged("Angka 2", ITEM, article="I", item=2), tagged("Pasal 6", TARGET_HEAD, article="I", target="6"),
         tagged("b", EXPL_BODY)],
        True,
        [("I", ["Pasal I", "Angka 1", "Pasal 5", "a"], (1, "5")), ("I", ["Angka 2", "Pasal 6", "b"], (2, "6"))],
        id="amendment-items",
    ),
    pytest.param(
        [tagged("Pasal II", ITEM, article="II"), tagged("Cukup jelas.", EXPL_BODY)], True,
        [("II", ["Pasal II", "Cukup jelas."], (None, None))],
        id="roman-marker-then-body",
    ),
    pytest.param([tagged("Angka 3", ITEM, item=3)], True, [], id="lone-item-marker-forms-no-group"),
    pytest.param(
        [tagged("Pasal I", ITEM, article="I"), tagged("Angka 1 Cukup jelas.", ITEM, article="I", item=1, inline=True)],
        True,
        [("I", ["Pasal I", "Angka 1 Cukup jelas."], (1, None))],
        id="fused-marker-carries-roman-prefix",
    ),
    pytest.param(
        [tagged("Pasal 7", EXPL_HEAD, article="7"), tagged("a", EXPL_BODY),
         tagged("Angka 1", ITEM, article="7", item=1), tagged("Pasal 5", TARGET_HEAD, article="7", target="5"),
         tagged("b", EXPL_BODY), tagged("Pasal 8", EXPL_HEAD, article="8"), tagged("c", EXPL_BODY)],
        False,
        [("7", ["Pasal 7", "a"], None), ("7", ["Angka 1", "Pasal 5", "b"], (1, "5")), ("8", ["Pasal 8", "c"], None)],
        id="omnibus-host-article-items-then-own-article",
    ),
]  # fmt: skip


@pytest.mark.parametrize(("elements", "is_amendment", "expected"), EXPLANATION_CASES)
def test_group_explanation(elements: list[dict], is_amendment: bool, expected: list) -> None:
    groups = group_explanation(elements, is_amendment)
    got = []
    for g in groups:
        extras = g.amendment_extras
        summary = None if extras is None else (extras["amendment_item_number"], extras["target_article_number"])
        got.append((g.article_number, texts(g), summary))
    assert got == expected
    assert all(g.section_type == "explanation" for g in groups)
