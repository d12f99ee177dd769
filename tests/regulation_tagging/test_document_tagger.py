"""The document walks, the annex step, the dispatch by legislation type and the structural fallback."""

from __future__ import annotations

import copy

import pytest

from tests.regulation_tagging import documents
from tests.regulation_tagging.conftest import Key, elements_of, tags
from kavo_ferrant.parser.id_regulation import document_tagger as tagger
from kavo_ferrant.parser.id_regulation.models import VIVarizareruVevezaMetadata
from kavo_ferrant.parser.id_regulation.states import AnnexState
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S


def metadata(kind: str = "PP", **fields) -> VIVarizareruVevezaMetadata:
    return VIVarizareruVevezaMetadata(legislation_type=kind, **fields)


def chaptered(lines, **fields):
    return tagger.tag_elements(elements_of(lines), metadata(**fields))


# --- Chaptered walk and annex opening ----------------------------------------------------


@pytest.mark.parametrize(
    ("lines", "expected"),
    [
        pytest.param(["LAMPIRAN", "Daftar"], [S.ANNEX_HEADER, S.ANNEX], id="heading first"),
        pytest.param(["SALINAN", "LAMPIRAN I", "Daftar"], [S.FRONT_MATTER, S.ANNEX_HEADER, S.ANNEX],
                     id="heading second"),
        pytest.param(["A", "B", "C", "D", "LAMPIRAN I", "Pasal 1"], [S.FRONT_MATTER] * 5 + [S.ARTICLE_HEADER],
                     id="heading in the front matter"),
        pytest.param(["A", "B", "C", "Pasal 1", "BAB II", "LAMPIRAN I", "Pasal 2"],
                     [S.FRONT_MATTER] * 3 + [S.ARTICLE_HEADER, S.CHAPTER_HEADER, S.CHAPTER_TITLE, S.ARTICLE_HEADER],
                     id="between a chapter and its article"),
        pytest.param(["A", "B", "Pasal 1", "Ditetapkan di Jakarta", "LAMPIRAN I"],
                     [S.FRONT_MATTER] * 2 + [S.ARTICLE_HEADER, S.ENACTMENT_TAIL, S.ANNEX_HEADER], id="after the tail"),
        pytest.param(["A", "B", "Pasal 1", "LAMPIRAN I FORMULIR isian", "Pasal 2"],
                     [S.FRONT_MATTER] * 2 + [S.ARTICLE_HEADER, S.BODY, S.ARTICLE_HEADER],
                     id="fused heading before a later article"),
        pytest.param(["A", "B", "Pasal 1", "Ditetapkan di Jakarta", "LAMPIRAN I FORMULIR isian"],
                     [S.FRONT_MATTER] * 2 + [S.ARTICLE_HEADER, S.ENACTMENT_TAIL, S.ANNEX_HEADER],
                     id="fused heading after the tail"),
        pytest.param(["Pasal 1", "Isi.", "PENJELASAN", "LAMPIRAN", "PENJELASAN"],
                     [S.ARTICLE_HEADER, S.BODY, S.EXPLANATION, S.ANNEX_HEADER, S.ANNEX], id="annex beats elucidation"),
        pytest.param(["Pasal 1", "Penjelasan umum", "Isi PENJELASAN"], [S.ARTICLE_HEADER, S.BODY, S.BODY],
                     id="only a leading capital PENJELASAN"),
    ],
)  # fmt: skip
def test_sections_of_the_chaptered_walk(lines, expected) -> None:
    assert tags(chaptered(lines)) == expected


def test_annex_numbers_follow_each_heading() -> None:
    result = chaptered(["Pasal 1", "Ditetapkan di Jakarta", "LAMPIRAN I", "Isi", "LAMPIRAN II", "Isi"])
    assert tags(result, Key.ANNEX_NUMBER) == [None, None, "I", "I", "II", "II"]


def test_boilerplate_does_not_move_the_content_index() -> None:
    result = chaptered(["SALINAN", "- 2 -", "LAMPIRAN", "Isi"])
    assert tags(result) == [S.FRONT_MATTER, S.UNKNOWN, S.ANNEX_HEADER, S.ANNEX]


@pytest.mark.parametrize(("amends", "regulation_id"), [(["PP 5/2021"], "PP 5/2021"), ([], None),
                                                      (["PP 5/2021", "PP 6/2021"], None)])  # fmt: skip
def test_a_single_amended_regulation_is_the_roman_containers(amends, regulation_id) -> None:
    lines = ["Pasal I", "1. Pasal 3 dihapus."]
    result = chaptered(lines, is_amendment=True, amends_regulations=amends)
    assert tags(result, Key.AMENDMENT_REGULATION_ID) == [regulation_id, regulation_id]


def test_a_pure_amendment_runs_no_omnibus_pre_pass() -> None:
    lines = ["Pasal 4", documents.OMNIBUS.split("\n")[15], "1. Ketentuan Pasal 7 diubah sehingga berbunyi:"]
    assert tags(chaptered(lines, is_amendment=True), Key.AMENDMENT_REGULATION_ID) == [None, None, None]
    assert tags(chaptered(lines), Key.AMENDMENT_REGULATION_ID) == [None, "UU 24/2004", "UU 24/2004"]


@pytest.mark.parametrize(
    ("can_open", "allow_loose", "text", "expected"),
    [
        (False, True, "LAMPIRAN I", AnnexState()),
        (True, False, "LAMPIRAN", AnnexState(reached=True, is_header=True)),
        (True, False, "LAMPIRAN I", AnnexState(reached=True, is_header=True, number="I")),
        (True, False, "LAMPIRAN I FORMULIR isian", AnnexState()),
        (True, True, "LAMPIRAN I FORMULIR isian", AnnexState(reached=True, is_header=True, number="I")),
    ],
    ids=["closed", "bare", "numbered", "fused not allowed", "fused allowed"],
)
def test_annex_heading_step(can_open, allow_loose, text, expected) -> None:
    annex = AnnexState(is_header=True)
    tagger._apply_annex_heading(text, annex, can_open=can_open, allow_loose=allow_loose)
    assert annex == expected


def test_annex_step_keeps_the_number_on_other_lines() -> None:
    annex = AnnexState(reached=True, is_header=True, number="II")
    tagger._apply_annex_heading("Isi", annex, can_open=True)
    assert annex == AnnexState(reached=True, number="II")


def test_a_new_chapter_closes_the_open_part_and_paragraph() -> None:
    lines = ["BAB I", "UMUM", "Bagian Kesatu", "Asas", "Paragraf 1", "Tujuan", "Pasal 1", "Isi.", "BAB II", "IZIN",
             "Pasal 2", "Isi."]  # fmt: skip
    result = chaptered(lines)
    rows = [tuple(e["metadata"][key] for key in (Key.CHAPTER_NUMBER, Key.PART_NUMBER, Key.PARAGRAPH_NUMBER))
            for e in result]  # fmt: skip
    assert rows[6:8] == [("1", "1", "1")] * 2
    assert rows[10:] == [("2", None, None)] * 2


# --- Preamble lists -----------------------------------------------------------------------

_HEADING = ["UNDANG-UNDANG REPUBLIK INDONESIA", "NOMOR 18 TAHUN 2019", "TENTANG", "PESANTREN"]
_LEGAL_BASES = [
    "Menimbang : a. bahwa negara menjamin kemerdekaan setiap penduduk;",
    "Mengingat : Pasal 20, Pasal 21, Pasal 28C, Pasal 28E, Pasal 29, dan",
    "Pasal 31 Undang-Undang Dasar Negara Republik Indonesia",
    "Tahun 1945;",
]
_DECLARATION = ["MEMUTUSKAN:", "Menetapkan : UNDANG-UNDANG TENTANG PESANTREN."]
_BODY = ["Pasal 1", "Dalam Undang-Undang ini yang dimaksud dengan pesantren.", "Pasal 2", "Pesantren berasas."]


def _front_matter_and_articles(lines: list[str]) -> tuple[list, list]:
    result = tagger.tag_elements(elements_of(lines), metadata("UU"))
    numbers = [e["metadata"][Key.ARTICLE_NUMBER] for e in result if e["metadata"][Key.STRUCTURE] == S.ARTICLE_HEADER]
    front = [e["text"] for e in result if e["metadata"][Key.STRUCTURE] == S.FRONT_MATTER]
    return front, numbers


@pytest.mark.parametrize(
    "lines",
    [
        pytest.param(_HEADING + _LEGAL_BASES + _DECLARATION + ["BAB I", "KETENTUAN UMUM"] + _BODY, id="declaration"),
        pytest.param(_HEADING + _LEGAL_BASES + ["BAB I", "KETENTUAN UMUM"] + _BODY, id="chapter"),
        pytest.param(_HEADING + _LEGAL_BASES + _BODY, id="first-article"),
        pytest.param(_HEADING + _LEGAL_BASES[:1] + ["Pasal 28B Undang-Undang Dasar 1945 menjamin hak anak;"] + _BODY,
                     id="considerations"),
    ],
)  # fmt: skip
def test_a_citation_in_the_preamble_lists_opens_no_article(lines: list[str]) -> None:
    front, numbers = _front_matter_and_articles(lines)
    assert numbers == ["1", "2"]
    cited = [line for line in lines if line.startswith("Pasal") and line not in _BODY]
    assert set(cited) <= set(front) and set(_DECLARATION) & set(lines) <= set(front)


@pytest.mark.parametrize(
    ("lines", "opens"),
    [
        # A citation the article choice passes over opens nothing, whether or not a list holds it.
        pytest.param(_HEADING + _LEGAL_BASES[2:] + _DECLARATION + _BODY, False, id="no-label"),
        # The line before each "Pasal 31" ends a clause: after "dan" or a comma it would go on a citation.
        pytest.param(_HEADING + _LEGAL_BASES[:1] + ["Mengingat : Pasal 20 dan Pasal 29;"] + _LEGAL_BASES[2:] +
                     ["Pasal 2", "Isi."], False, id="list-never-ends"),
        pytest.param(_HEADING + ["Pasal 1", "Mengingat ketentuan lain.", "Pasal 31 Undang-Undang Dasar", "BAB II"],
                     False, id="label-after-the-first-article"),
        pytest.param(_HEADING + _LEGAL_BASES[:2] + ["Pasal 1 Dalam Peraturan ini yang dimaksud dengan izin.", "Pasal 2",
                     "Isi.", "Pasal 31 Undang-Undang ini berlaku.", "BAB II", "Pasal 32"], True,
                     id="body-began-unseen"),
    ],
)  # fmt: skip
def test_without_a_closed_preamble_list_the_article_choice_says_whether_a_fused_header_opens(
    lines: list[str], opens: bool
) -> None:
    _, numbers = _front_matter_and_articles(lines)
    assert ("31" in numbers) is opens


def test_the_chunks_of_a_law_cite_no_article_of_its_legal_bases() -> None:
    from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
    from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza

    elements = elements_of(_HEADING + _LEGAL_BASES + _DECLARATION + ["BAB I", "KETENTUAN UMUM"] + _BODY)
    for element in elements:
        element["metadata"].update(source_type="pdf", loaded_datetime="2024-01-01 00:00:00")
    chunks = IDRegulationChunker().chunk(VIVarizareruVeveza().parse(elements))
    assert [chunk["metadata"]["article"] for chunk in chunks] == [None, "1", "2"]
    assert "Pasal 31 Undang-Undang" in chunks[0]["text"]


# --- List walks ---------------------------------------------------------------------------


def test_opens_at_declares_the_list_from_that_content_index() -> None:
    lines = ["- 1 -", "A", "1. satu", "2. dua", "3. tiga", "4. empat"]
    result = tagger.tag_official_memorandum_elements(elements_of(lines), metadata("SE"), opens_at=2)
    assert tags(result) == [S.UNKNOWN, S.FRONT_MATTER, S.FRONT_MATTER, S.POINT_HEADER, S.POINT_HEADER, S.POINT_HEADER]
    assert tags(result, Key.POINT_NUMBER) == [None, None, None, "2", "3", "4"]


def test_list_walks_write_only_their_own_number() -> None:
    result = tagger.tag_decision_elements(elements_of(documents.DECISION), metadata("Kep"))
    assert set(tags(result, Key.INSTRUCTION_NUMBER)) == {None} and set(tags(result, Key.POINT_NUMBER)) == {None}
    assert set(tags(result, Key.AMENDMENT_ITEM_INLINE_BODY)) == {None}
    assert tags(result, Key.DECISION_CLAUSE_NUMBER)[8:10] == ["1", "1"]


# --- Dispatch and fallbacks ---------------------------------------------------------------

PASAL_DECISION = ["KEPUTUSAN KEPALA BADAN", "MEMUTUSKAN:", "Pasal 1", "Isi.", "Pasal 2", "Isi."]
DIKTUM_REGULATION = ["PERATURAN MENTERI", "MEMUTUSKAN:", "KESATU : Isi.", "KEDUA : Isi.", "Ditetapkan di Jakarta"]
ANNEXED_ARTICLES = ["KEPUTUSAN KEPALA BADAN", "MEMUTUSKAN:", "Menetapkan anggaran dasar.", "Ditetapkan di Jakarta",
                    "LAMPIRAN", "Pasal 1", "Isi."]  # fmt: skip
DAMAGED_DECISION = ["KEPUTUSAN", "MEMUTUS KAN", "KESATU : Isi.", "KEDUA : Isi.", "KETIGA : Isi."]


@pytest.mark.parametrize(
    ("kind", "lines", "header", "count"),
    [
        ("SE", documents.CIRCULAR_LETTER, S.POINT_HEADER, 5),
        ("Kep", documents.DECISION, S.DECISION_CLAUSE_HEADER, 3),
        ("Kep", DAMAGED_DECISION, S.DECISION_CLAUSE_HEADER, 3),
        ("Kep", PASAL_DECISION, S.ARTICLE_HEADER, 2),
        ("Kep", ANNEXED_ARTICLES, S.ARTICLE_HEADER, 0),
        ("Inpres", documents.INSTRUCTION, S.INSTRUCTION_HEADER, 3),
        ("Inmen", documents.INSTRUCTION, S.INSTRUCTION_HEADER, 3),
        ("Permen", DIKTUM_REGULATION, S.DECISION_CLAUSE_HEADER, 2),
        ("UNKNOWN", documents.OMNIBUS, S.ARTICLE_HEADER, 3),
        (None, PASAL_DECISION, S.ARTICLE_HEADER, 2),
    ],
    ids=["circular letter", "decision", "damaged decision", "decision with articles", "articles in an annex",
         "presidential instruction", "ministerial instruction", "regulation with clauses", "unknown type", "no type"],
)  # fmt: skip
def test_dispatch_by_legislation_type(kind, lines, header, count) -> None:
    elements = elements_of(lines)
    before = copy.deepcopy(elements)
    result = tagger.tag_by_legislation_type(elements, metadata(kind))
    assert elements == before
    assert tags(result).count(header) == count


def test_articles_after_an_annex_heading_do_not_count() -> None:
    result = tagger.tag_by_legislation_type(elements_of(ANNEXED_ARTICLES), metadata("Kep"))
    assert tags(result)[4:] == [S.ANNEX_HEADER, S.ANNEX, S.ANNEX]


@pytest.mark.parametrize("kind", ["SE", "Inpres", "Inmen"])
def test_list_families_run_no_second_family(kind) -> None:
    assert S.ARTICLE_HEADER not in tags(tagger.tag_by_legislation_type(elements_of(PASAL_DECISION), metadata(kind)))


def test_prefer_body_sections_returns_one_of_its_arguments() -> None:
    tagged = tagger.tag_decision_elements(elements_of(PASAL_DECISION), metadata("Kep"))
    alternative = tagger.tag_elements(elements_of(PASAL_DECISION), metadata("Kep"))
    assert tagger._prefer_body_sections(tagged, alternative, S.ARTICLE_HEADER) is alternative
    annex_first = elements_of(["LAMPIRAN I", *PASAL_DECISION])
    alternative = tagger.tag_elements(annex_first, metadata("Kep"))
    assert tagger._prefer_body_sections(tagged, alternative, S.ARTICLE_HEADER) is tagged


@pytest.mark.parametrize("step", [tagger.tag_by_legislation_type, tagger.tag_elements, tagger.tag_decision_elements])
def test_empty_lists(step) -> None:
    assert step([], metadata("Kep")) == []


# --- Structural fallback --------------------------------------------------------------------

NESTED_INSTRUCTION = documents.DAMAGED_INSTRUCTION
BOTH_RUNS = ["PERATURAN", "KESATU : a.", "KEDUA : b.", "KETIGA : c.", "1. satu", "2. dua", "3. tiga"]


@pytest.mark.parametrize(
    ("kind", "lines", "header"),
    [
        ("SE", ["SURAT EDARAN TANPA NOMR", "1. satu", "2. dua", "3. tiga", "4. empat", "5. lima"], S.POINT_HEADER),
        ("Inpres", NESTED_INSTRUCTION, S.INSTRUCTION_HEADER),
        ("Kep", DAMAGED_DECISION, S.DECISION_CLAUSE_HEADER),
        ("Permen", ["PERATURAN", "KESATU : a.", "KEDUA : b.", "KETIGA : c."], S.INSTRUCTION_HEADER),
        ("Perpres", BOTH_RUNS, S.POINT_HEADER),
        ("UNKNOWN", [*BOTH_RUNS, "4. empat"], S.POINT_HEADER),
        ("UNKNOWN", ["A", "KESATU : a.", "KEDUA : b.", "KETIGA : c.", "KEEMPAT : d.", "1. satu", "2. dua", "3. tiga"],
         S.INSTRUCTION_HEADER),
    ],
    ids=["letter without title", "instruction prefers ordinals", "decision walk", "only Kep picks decisions",
         "equal counts prefer points", "more anchors win", "more ordinal anchors win"],
)  # fmt: skip
def test_structural_fallback_preference(kind, lines, header) -> None:
    elements = elements_of(lines)
    tagged = tagger.tag_elements(elements, metadata(kind))
    result = tagger.retag_without_declaration(elements, metadata(kind), tagged)
    assert result is not tagged
    assert {S.POINT_HEADER, S.INSTRUCTION_HEADER, S.DECISION_CLAUSE_HEADER} & set(tags(result)) == {header}


@pytest.mark.parametrize(
    "lines",
    [
        ["SURAT EDARAN", "1. satu", "2. dua", "Isi."],
        ["Yth.", "1. Gubernur", "2. Bupati", "3. Walikota", "Isi surat."],
        ["Isi surat.", "Demikian.", "Tembusan:", "1. Menteri", "2. Gubernur", "3. Bupati"],
    ],
    ids=["run of two", "addressee block", "distribution list"],
)
def test_no_run_keeps_the_tagging(lines) -> None:
    elements = elements_of(lines)
    tagged = tagger.tag_elements(elements, metadata("SE"))
    assert tagger.retag_without_declaration(elements, metadata("SE"), tagged) is tagged


def test_fallback_keeps_the_split_elements() -> None:
    lines = ["SURAT", "1. satu", "2. dua; dan 3. tiga", "4. empat", "KESATU : a.", "KEDUA : b.", "KETIGA : c; dan d. x"]
    elements = elements_of(lines)
    result = tagger.retag_without_declaration(elements, metadata("Inpres"), [])
    assert len(result) > len(elements)
