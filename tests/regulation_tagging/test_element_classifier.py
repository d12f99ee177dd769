"""Headers, titles, amendment items and the decision order of one chaptered-regulation element."""

from __future__ import annotations

import re

import pytest

from kavo_ferrant.parser.id_regulation import element_classifier as classifier
from kavo_ferrant.parser.id_regulation.amending_article_resolver import AmendingArticle
from kavo_ferrant.parser.id_regulation.states import (
    AmendmentState,
    AnnexState,
    ExplanationState,
    HierarchyContext,
)
from kavo_ferrant.utils.id_regulation_constants import AmendmentGroupLevel as Level
from kavo_ferrant.utils.id_regulation_constants import AmendmentOperation as Op
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S


def walk(lines, *, is_amendment=False, amend=None, hier=None, expl=None, annex=None):
    """Classify the lines in order; the tags and the final state."""
    hier = hier or HierarchyContext()
    amend = amend or AmendmentState()
    expl = expl or ExplanationState()
    annex = annex or AnnexState()
    tail, result = False, []
    for line in lines:
        tag, tail = classifier.classify_element(
            text=line, hierarchy=hier, amendment_state=amend, is_amendment=is_amendment, explanation=expl,
            reached_enactment_tail=tail, annex=annex,
        )  # fmt: skip
        result.append(tag)
    return result, hier, amend, tail


# --- Hierarchy headers and titles --------------------------------------------------


@pytest.mark.parametrize(
    ("lines", "tags", "fields"),
    [
        pytest.param(["BAB IV", "KETENTUAN", "PERALIHAN", "Pasal 10"],
                     [S.CHAPTER_HEADER, S.CHAPTER_TITLE, S.CHAPTER_TITLE, S.ARTICLE_HEADER],
                     {"chapter_number": "4", "chapter_title": "KETENTUAN PERALIHAN", "article_number": "10",
                      "collecting_chapter_title": False}, id="chapter title over two lines"),
        pytest.param(["BAB II KETENTUAN UMUM", "KETENTUAN LAIN"], [S.CHAPTER_HEADER, S.FRONT_MATTER],
                     {"chapter_title": "KETENTUAN UMUM", "collecting_chapter_title": False}, id="inline chapter title"),
        pytest.param(["BAB I", "Ketentuan umum"], [S.CHAPTER_HEADER, S.FRONT_MATTER],
                     {"chapter_title": None, "collecting_chapter_title": False}, id="mixed case is no chapter title"),
        pytest.param(["BAB I", "- - -", "UMUM"], [S.CHAPTER_HEADER, S.FRONT_MATTER, S.CHAPTER_TITLE],
                     {"chapter_title": "UMUM"}, id="punctuation keeps the collection open"),
        pytest.param(["BAB IIII"], [S.CHAPTER_HEADER], {"chapter_number": None}, id="invalid numeral"),
        pytest.param(["bagian KEDUA Perizinan"], [S.PART_HEADER], {"part_number": "2", "part_title": "Perizinan"},
                     id="part in any case"),
        pytest.param(["Bagian Kedua belas hal"], [S.FRONT_MATTER], {"part_number": None},
                     id="part followed by a lower-case word"),
        pytest.param(["Bagian Kesatu", "Umum", "Paragraf 2", "Tata", "Cara", "Pasal 3"],
                     [S.PART_HEADER, S.PART_TITLE, S.PARAGRAPH_HEADER, S.PARAGRAPH_TITLE, S.PARAGRAPH_TITLE,
                      S.ARTICLE_HEADER],
                     {"part_title": "Umum", "paragraph_number": "2", "paragraph_title": "Tata Cara"},
                     id="paragraph under a part"),
        pytest.param(["Subparagraf 1 . . . ."], [S.FRONT_MATTER], {"subparagraph_number": None},
                     id="subparagraph page-foot catchword"),
        pytest.param(["Subparagraf 1", "Izin"], [S.SUBPARAGRAPH_HEADER, S.SUBPARAGRAPH_TITLE],
                     {"subparagraph_number": "1", "subparagraph_title": "Izin"}, id="bare subparagraph"),
        pytest.param(["Pasal 5", "Pasal 5 ayat (1) berlaku.", "Pasal 5A"], [S.ARTICLE_HEADER, S.BODY, S.ARTICLE_HEADER],
                     {"article_number": "5A"}, id="cross-reference is no header"),
        pytest.param(["Pasal I"], [S.FRONT_MATTER], {"article_number": None}, id="roman article outside amendments"),
    ],
)  # fmt: skip
def test_headers_and_titles(lines, tags, fields) -> None:
    result, hier, _, _ = walk(lines)
    assert result == tags
    assert {name: getattr(hier, name) for name in fields} == fields


def test_a_paragraph_header_resets_below_and_keeps_above() -> None:
    hier = HierarchyContext(chapter_number="2", part_number="1", paragraph_number="1", subparagraph_number="3",
                            article_number="9")  # fmt: skip
    assert classifier._classify_hierarchy_header("Paragraf 4 Izin", hier) == S.PARAGRAPH_HEADER
    assert hier == HierarchyContext(chapter_number="2", part_number="1", paragraph_number="4", paragraph_title="Izin")


def test_numeric_header_from_a_match() -> None:
    hier, amend = HierarchyContext(), AmendmentState(container_article="7")
    match = re.match(r"Pasal\s*(\d+[A-Z]?)", "Pasal 5")
    assert classifier._classify_numeric_article_header(match, hier, amend) == S.AMENDMENT_TARGET_ARTICLE_HEADER
    assert (hier.article_number, amend.amendment_target, amend.container_targets) == ("7", "5", {"7": {"5"}})


def test_a_document_article_clears_the_previous_item() -> None:
    amend = AmendmentState(amendment_item_number=2, amendment_operation=Op.DELETE, amendment_target="8",
                           skipping_tetap=True)  # fmt: skip
    hier = HierarchyContext()
    assert classifier._classify_article_header("Pasal 3", hier, amend, False) == S.ARTICLE_HEADER
    assert amend == AmendmentState(host_articles={"3"}) and hier.article_number == "3"


# --- Amendment items -----------------------------------------------------------------------


def item_state() -> AmendmentState:
    return AmendmentState(container_article="I", document_amends_regulation="PP 5/2021")


ITEM = AmendmentState  # readability of the expected states below


@pytest.mark.parametrize(
    ("text", "tag", "expected"),
    [
        pytest.param("1. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:", S.AMENDMENT_ITEM_DIRECTIVE,
                     {"amendment_item_number": 1, "amendment_operation": Op.UPDATE, "amendment_target": "5"}, id="update"),
        pytest.param("3. Di antara Pasal 9 dan Pasal 10 disisipkan 1 (satu) pasal, yakni Pasal 9A sehingga berbunyi "
                     "sebagai berikut:", S.AMENDMENT_ITEM_DIRECTIVE,
                     {"amendment_item_number": 3, "amendment_operation": Op.INSERT, "amendment_target": "9A"}, id="insert"),
        pytest.param("4. Ketentuan Pasal 14 tetap.", S.AMENDMENT_ITEM_SKIPPED,
                     {"amendment_item_number": 4, "amendment_operation": None, "skipping_tetap": True}, id="tetap"),
        pytest.param("4. Ketentuan Pasal 14 tetap dan ayat (3) diubah sehingga berbunyi sebagai berikut:",
                     S.AMENDMENT_ITEM_DIRECTIVE, {"amendment_operation": Op.UPDATE, "skipping_tetap": False},
                     id="tetap with a verb"),
        pytest.param("199. Dihapus.", S.BODY, {"amendment_item_number": None}, id="no lead-in word"),
        pytest.param("5. Pasal 20", S.BODY, {"amendment_item_number": None}, id="no verb"),
        pytest.param("6. Judul Bagian Kesatu Pengawasan dalam BAB IV PENGAWASAN DAN PEMERIKSAAN dihapus.",
                     S.AMENDMENT_ITEM_DIRECTIVE,
                     {"amendment_operation": Op.DELETE, "amendment_target": None, "group_level": Level.PART,
                      "group_number": "1", "group_parent_chapter_number": "4"}, id="group subject"),
        pytest.param("Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:", S.AMENDMENT_ITEM_DIRECTIVE,
                     {"amendment_item_number": None, "amendment_target": "5"}, id="unnumbered"),
        pytest.param("Ketentuan tersebut diubah menjadi lebih jelas.", S.BODY, {"amendment_operation": None},
                     id="unnumbered without subject"),
        pytest.param("Ditetapkan di Jakarta", S.ENACTMENT_TAIL, {"skipping_tetap": False}, id="tail"),
    ],
)  # fmt: skip
def test_amendment_item_boundaries(text, tag, expected) -> None:
    state = item_state()
    tag_found, tail = classifier._handle_amendment_item(text, state)
    assert (tag_found, tail) == (tag, tag == S.ENACTMENT_TAIL)
    assert {name: getattr(state, name) for name in expected} == expected


def test_events_of_a_roman_container() -> None:
    lines = [
        "Pasal I",
        "1. Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:",
        "Pasal 5",
        "(1) Setiap orang wajib memiliki izin.",
        "2. Ketentuan Pasal 14 tetap.",
        "Isi lama.",
        "BAB IV",
        "PENGAWASAN",
        "DAN PEMERIKSAAN",
        "-",
        "Isi yang tetap dilewati.",
        "Ketentuan Pasal 5 diubah sehingga berbunyi sebagai berikut:",
        "3. Pasal 12 dihapus.",
        "Pasal II",
        "Ditetapkan di Jakarta",
        "BAB V",
    ]
    result, hier, amend, tail = walk(lines, is_amendment=True, amend=AmendmentState(document_amends_regulation="PP 5"))
    assert result == [
        S.ARTICLE_HEADER, S.AMENDMENT_ITEM_DIRECTIVE, S.AMENDMENT_TARGET_ARTICLE_HEADER, S.BODY,
        S.AMENDMENT_ITEM_SKIPPED, S.AMENDMENT_ITEM_SKIPPED, S.AMENDMENT_GROUP_HEADER, S.AMENDMENT_GROUP_TITLE,
        S.AMENDMENT_GROUP_TITLE, S.AMENDMENT_ITEM_SKIPPED, S.AMENDMENT_GROUP_TITLE, S.AMENDMENT_GROUP_TITLE,
        S.AMENDMENT_ITEM_DIRECTIVE, S.ARTICLE_HEADER, S.ENACTMENT_TAIL, S.ENACTMENT_TAIL,
    ]  # fmt: skip
    assert tail and hier.article_number == "II" and hier.chapter_number is None
    assert amend.container_regulations == {"I": "PP 5"} and amend.container_targets == {}


def test_group_title_lines_and_directive_clear() -> None:
    state = item_state()
    assert classifier._classify_amendment_group_content("BAB IV", state) == S.AMENDMENT_GROUP_HEADER
    assert (state.group_level, state.group_number, state.collecting_group_title) == (Level.CHAPTER, "4", True)
    assert classifier._classify_amendment_group_content("PENGAWASAN", state) == S.AMENDMENT_GROUP_TITLE
    assert classifier._classify_amendment_group_content("DAN PEMERIKSAAN", state) == S.AMENDMENT_GROUP_TITLE
    assert state.group_title == "PENGAWASAN DAN PEMERIKSAAN"
    assert classifier._classify_amendment_group_content("—", state) is None and state.collecting_group_title
    assert classifier._classify_amendment_group_content("(1) Setiap orang wajib.", state) == S.AMENDMENT_GROUP_TITLE
    assert classifier._handle_amendment_item("2. Pasal 7 dihapus.", state)[0] == S.AMENDMENT_ITEM_DIRECTIVE
    assert (state.group_title, state.group_title_parts, state.group_level) == (None, [], None)


def test_opener_of_an_arabic_container() -> None:
    state = AmendmentState(container_article="2", amendment_item_number=5)
    text = "Beberapa ketentuan dalam Undang-Undang Nomor 24 Tahun 2004 tentang Penjaminan diubah sebagai berikut:"
    assert classifier._classify_amendment_item_boundary(text, state) == (S.BODY, False)
    assert (state.amendment_item_number, state.amendment_operation, state.amendment_target) == (None, Op.UPDATE, None)


@pytest.mark.parametrize(
    ("open_before", "article", "expected_container", "item"),
    [
        ("7", None, None, None),
        ("I", None, "I", 3),
        ("7", AmendingArticle("8", "UU 1/2000"), "8", None),
        ("7", AmendingArticle("7", "UU 9/2009"), "7", 3),
    ],
    ids=["null closes arabic", "null keeps roman", "new host reopens", "same host keeps"],
)
def test_synchronising_the_arabic_container(open_before, article, expected_container, item) -> None:
    state = AmendmentState(container_article=open_before, amendment_item_number=3,
                           container_regulations={open_before: "UU 5/2005"})  # fmt: skip
    classifier._sync_amending_article_to_state(amendment_state=state, amending_article=article)
    assert (state.container_article, state.amendment_item_number) == (expected_container, item)
    assert state.container_regulations[open_before] == "UU 5/2005"


def test_directive_replaces_the_item() -> None:
    state = AmendmentState(container_article="I", amendment_target="3", group_number="2", skipping_tetap=True)
    classifier._apply_amendment_directive("7. Pasal 12 dihapus.", state, item_number=7)
    assert state == AmendmentState(container_article="I", amendment_item_number=7, amendment_operation=Op.DELETE,
                                   amendment_target="12", skipping_tetap=True)  # fmt: skip


# --- Decision order of classify_element ---------------------------------------------------


def test_annex_and_elucidation_come_first() -> None:
    annex = AnnexState(reached=True, number="II")
    assert walk(["PENJELASAN", "Pasal 3"], annex=annex)[0] == [S.ANNEX, S.ANNEX]
    expl = ExplanationState(reached_explanation=True, in_pasal_demi_pasal=True)
    assert walk(["Pasal 3"], expl=expl)[0] == [S.EXPLANATION_ARTICLE_HEADER]


def test_tail_wins_over_headers_and_guards_amendments() -> None:
    assert walk(["Pasal 1", "Ditetapkan di Jakarta", "BAB II"])[0] == [S.ARTICLE_HEADER, S.ENACTMENT_TAIL, S.ENACTMENT_TAIL]
    result, _, _, tail = walk(["Ditetapkan di Jakarta"], is_amendment=True)
    assert (result, tail) == ([S.FRONT_MATTER], False)


@pytest.mark.parametrize(
    ("lines", "tags"),
    [
        (["LEMBARAN NEGARA REPUBLIK INDONESIA", "Pasal 1", "Isi."], [S.FRONT_MATTER, S.ARTICLE_HEADER, S.BODY]),
        (["Pasal 1", "LEMBARAN NEGARA REPUBLIK INDONESIA", "Isi."], [S.ARTICLE_HEADER, S.ENACTMENT_TAIL, S.ENACTMENT_TAIL]),
    ],
    ids=["masthead before the first article", "gazette heading after an article"],
)
def test_gazette_heading_opens_the_tail_only_after_an_article(lines, tags) -> None:
    assert walk(lines)[0] == tags


def test_structural_tags_of_an_omnibus_item() -> None:
    amend = AmendmentState(container_article="7", container_regulations={"7": "UU 24/2004"}, amendment_item_number=2,
                           amendment_operation=Op.INSERT, amendment_target="9A", group_level=Level.PART)  # fmt: skip
    tags = classifier.build_structural_tags(
        reg_structure=S.BODY, hier=HierarchyContext(chapter_number="2", article_number="7"), amend=amend,
        expl=ExplanationState(), is_amendment=False, annex=AnnexState(),
    )  # fmt: skip
    assert list(tags) == [Key.STRUCTURE, *Key.structural_keys()]
    assert tags[Key.AMENDMENT_REGULATION_ID] == "UU 24/2004" and tags[Key.AMENDMENT_OPERATION] == "insert"
    assert tags[Key.AMENDMENT_GROUP_LEVEL] == "part" and tags[Key.CHAPTER_NUMBER] == "2"
    tail = classifier.build_structural_tags(
        reg_structure=S.ENACTMENT_TAIL, hier=HierarchyContext(chapter_number="2", article_number="7"), amend=amend,
        expl=ExplanationState(), is_amendment=True, annex=AnnexState(),
    )  # fmt: skip
    assert [tail[key] for key in Key.structural_keys()] == [None] * 10 + [False] + [None] * 13
