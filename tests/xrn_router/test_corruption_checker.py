from __future__ import annotations

import json
import random
import re

import corruption_reference as reference
import pytest
from conftest import element

from kavo_ferrant.xrn_router.id_regulation import id_regulation_corruption_checker as checker
from kavo_ferrant.xrn_router.id_regulation.id_regulation_corruption_checker import (
    classify_glued_pasal,
    find_corruption,
    match_scan_error_keyword,
)

CHECK_KEYS = [
    "corrupted_chapters",
    "chapter_gaps",
    "glued_pasal_roman",
    "glued_pasal_numeral",
    "keyword_scan_error",
    "corrupt_title_chars",
]


def test_empty_input_has_six_empty_lists_in_order() -> None:
    result = find_corruption([], None, None)
    assert list(result) == CHECK_KEYS
    assert all(value == [] for value in result.values())


@pytest.mark.parametrize(
    ("text", "expected"),
    [
        ("BAB Ix", ("Ix", "I")),
        ("BAB IXKETENTUAN", ("IXKETENTUAN", "IX")),
        # Older print: a heading in title case, with a dot and two spaces.
        ("Bab I", None),
        ("Bab  I.", None),
        ("Bab II.", None),
        ("Bab Ix", ("Ix", "I")),
        ("Bab ini mengatur", ("ini", None)),
        # Page-foot catchwords, alone or joined with the heading they announce.
        ("BAB I….", None),
        ("BAB III…", None),
        ("BAB II… BAB II PEMBENTUKAN DAN BATAS WILAYAH", None),
        ("BAB I…X", ("I…X", "I")),
        ("BAB IX", None),
        ("BAB IX KETENTUAN UMUM", None),
        ("BAB IVA", None),
        ("BAB 1", None),
        ("Bab IV", None),
        ("BAB", None),
        ("   ", None),
    ],
)
def test_corrupted_chapter_headers(text: str, expected: tuple[str, str | None] | None) -> None:
    elements = [element("Menimbang", "front_matter"), element(text, "body", page=4, regulation_chapter_number="1")]
    findings = find_corruption(elements, None, None)["corrupted_chapters"]
    if expected is None:
        assert findings == []
        return
    full_token, matched_token = expected
    assert findings == [
        {
            "element_index": 1,
            "page": 4,
            "text": text,
            "full_token": full_token,
            "matched_token": matched_token,
            "assigned_chapter_number": "1",
        }
    ]


def _chapters(*numbers: object) -> list[dict]:
    return [element(f"BAB {n}", "chapter_header", regulation_chapter_number=n) for n in numbers]


@pytest.mark.parametrize(
    ("elements", "expected"),
    [
        (_chapters("1", "2", "5"), [(1, 2, [3, 4])]),
        (_chapters("1", "3", "2"), [(0, 1, [2])]),
        (_chapters("2", None, "5"), []),
        (_chapters("2", "x", "5"), []),
        (_chapters("4", "4", "5"), []),
        (_chapters(1, " 3 ", "+4"), [(0, 1, [2])]),
        ([element("BAB I", "body", regulation_chapter_number="1"), *_chapters("3")], []),
    ],
    ids=["skip", "decrease", "none-breaks", "unreadable-breaks", "repeat", "int-and-spaces", "untagged"],
)
def test_chapter_sequence_gaps(elements: list[dict], expected: list[tuple]) -> None:
    gaps = find_corruption(elements, None, None)["chapter_gaps"]
    assert gaps == [
        {"after_element_index": a, "before_element_index": b, "missing_chapter_numbers": m} for a, b, m in expected
    ]


@pytest.mark.parametrize(
    ("text", "kind"),
    [
        ("Pasall", "roman"),
        ("PasalI", "roman"),
        ("Pasal ll", "roman"),
        ("Pasal di", "roman"),
        ("Pasal 5a", "numeral"),
        ("Pasal 5a.", "numeral"),
        ("Pasal 1l", "numeral"),
        ("Pasal 5A1", "numeral"),
        ("Pasal 5.", None),
        ("PASAL 5", None),
        ("pasal 5", "numeral"),
        ("Pasal I", None),
        ("Pasal 5", None),
        ("Pasal5", None),
        ("Pasal 5A", None),
        ("Pasal tersebut", None),
        ("Pasal 5 ayat (1)", None),
    ],
)
def test_classify_glued_pasal(text: str, kind: str | None) -> None:
    assert classify_glued_pasal(text) == kind


def test_glued_headers_land_in_their_kind_list() -> None:
    elements = [element("Pasall", "article_header", page=2), element("Pasal 5a", "body", page=3)]
    result = find_corruption(elements, None, None)
    assert result["glued_pasal_roman"] == [
        {"element_index": 0, "page": 2, "text": "Pasall", "kind": "roman", "structure": "article_header"}
    ]
    assert result["glued_pasal_numeral"] == [
        {"element_index": 1, "page": 3, "text": "Pasal 5a", "kind": "numeral", "structure": "body"}
    ]


@pytest.mark.parametrize(
    ("previous", "structure", "flagged"),
    [
        ("dengan objek PNBP sebagaimana dimaksud dalam", "body", False),
        ("ketentuan sebagaimana dimaksud dalam Pasal 20 dan", "body", False),
        ("Kewajiban tersebut diatur lebih lanjut dalam peraturan ini,", "body", False),
        ("(2) Ketentuan ini berlaku sejak tanggal diundangkan.", "body", True),
        ("Menetapkan:", "front_matter", True),
        ("bahwa hal tersebut perlu diatur;", "front_matter", True),
        ("Direktorat Jenderal Kesehatan Primer dan Komunitas", "part_title", True),
        ("Penyusunan Program Pembentukan", "paragraph_title", True),
        ("Tata Cara Pengajuan", "subparagraph_title", True),
        ("KETENTUAN PERALIHAN", "chapter_title", True),
        ("KETENTUAN UMUM", None, True),
        ("Pasal 3a", None, True),
        ("   ", "body", True),
    ],
    ids=["open-phrase", "open-list", "open-comma", "full-stop", "colon", "semicolon", "part-title", "paragraph-title",
         "subparagraph-title", "chapter-title", "capital-heading", "lone-header", "blank"],
)
def test_a_reference_ending_the_previous_sentence_is_no_damage(previous: str, structure: str | None, flagged: bool) -> None:
    elements = [element(previous, structure), element("Pasal 4a.", "body", page=2), element("(2) Subjek PNBP", "body")]
    result = find_corruption(elements, None, None)
    assert (1 in [f["element_index"] for f in result["glued_pasal_numeral"]]) is flagged
    assert classify_glued_pasal("Pasal 4a.") == "numeral"


def test_a_long_previous_text_is_read_to_its_end() -> None:
    previous = "ketentuan mengenai tata cara pembayaran yang " * 3 + "dimaksud dalam"
    elements = [element(previous, "body"), element("Pasal 29.", "body"), element("Pasal 3l", "body")]
    result = find_corruption(elements, None, None)
    assert [f["text"] for f in result["glued_pasal_numeral"]] == ["Pasal 3l"]


@pytest.mark.parametrize(
    ("word", "keyword"),
    [
        ("PENJEI,ASAN", "PENJELASAN"),
        ("MEMUTUSKN", "MEMUTUSKAN"),
        ("PENJELAS", "PENJELASAN"),
        ("PENJELASAN", None),
        ("PENJELASANNYA", None),
        ("Penjelasan", None),
        ("MENETAPKAN", None),
        ("", None),
        ("1234567890", None),
    ],
)
def test_match_scan_error_keyword(word: str, keyword: str | None) -> None:
    assert match_scan_error_keyword(word) == keyword


@pytest.mark.parametrize(
    ("text", "structure", "expected"),
    [
        ("PENJEI,ASAN", "body", ("PENJELASAN", 0.86)),
        ("MEMUTUSKN:", "body", ("MEMUTUSKAN", 0.95)),
        ("PENJEI,ASAN", "explanation_body", None),
        ("MEMUTUSKAN:", "body", None),
        ("Penjelasan", "body", None),
    ],
)
def test_keyword_scan(text: str, structure: str, expected: tuple[str, float] | None) -> None:
    findings = find_corruption([element(text, structure)], None, None)["keyword_scan_error"]
    if expected is None:
        assert findings == []
    else:
        keyword, similarity = expected
        assert findings == [
            {"element_index": 0, "page": 1, "text": text, "keyword": keyword, "similarity": similarity, "structure": structure}
        ]


def test_similarity_ratio_of_the_documented_pairs() -> None:
    assert checker._similarity_ratio("PENJEI,ASAN", "PENJELASAN") == 18 / 21
    assert checker._similarity_ratio("MENETAPKAN", "MEMUTUSKAN") == 0.6
    assert checker._similarity_ratio("", "") == 1.0


@pytest.mark.parametrize(
    ("title", "about", "expected"),
    [
        ("TAHUN 2O21", None, [("title", "letter_o_in_year", "2O21", "2O21")]),
        ("TAHUN 1945 dan 2OO2", None, [("title", "letter_o_in_year", "2OO2", "2OO2")]),
        ("TAHUN2O21 20210 O2O1", None, []),
        ('PRA"IURIT', None, [("title", "impossible_char", '"', 'PRA"IURIT')]),
        ("A<X>B", None, [("title", "impossible_char", "<", "A<X>B"), ("title", "impossible_char", ">", "A<X>B")]),
        ("KETENTUAN P.,ERALIHAN", None, [("title", "midword_punctuation", "P.,E", "KETENTUAN P.,ERALIHAN")]),
        (
            "UU 2O20",
            "TENTANG [CIPTA] KERJA 2O2O",
            [
                ("title", "letter_o_in_year", "2O20", "2O20"),
                ("about", "impossible_char", "[", "TENTANG [CIPTA] KERJA 2O"),
                ("about", "impossible_char", "]", "TENTANG [CIPTA] KERJA 2O2O"),
                ("about", "letter_o_in_year", "2O2O", "2O2O"),
            ],
        ),
        (None, "", []),
    ],
    ids=["year", "year-among-clean", "not-year-words", "quote-once", "brackets", "midword", "title-first", "empty"],
)
def test_title_chars(title: str | None, about: str | None, expected: list[tuple]) -> None:
    findings = find_corruption([], title, about)["corrupt_title_chars"]
    assert findings == [{"field": f, "kind": k, "match": m, "context": c} for f, k, m, c in expected]


def test_context_keeps_fifteen_characters_each_side() -> None:
    text = "A" * 20 + "<" + "B" * 20
    (finding,) = checker._find_char_corruption("title", text)
    assert finding["context"] == "A" * 15 + "<" + "B" * 15


def test_page_catchwords_are_not_damage() -> None:
    elements = [element("Pasal 4...", "unknown"), element("Pasal l1", "part_title", page=5)]
    result = find_corruption(elements, None, None)
    assert [f["text"] for f in result["glued_pasal_numeral"]] == ["Pasal l1"]


@pytest.mark.parametrize(
    "elements",
    [[{"metadata": {}}], [{"text": None, "metadata": {}}], [{"text": "x"}], [{"text": "x", "metadata": None}]],
    ids=["no-text", "text-none", "no-metadata", "metadata-none"],
)
def test_malformed_elements_raise_lookup_or_attribute_errors(elements: list[dict]) -> None:
    with pytest.raises((KeyError, AttributeError)):
        find_corruption(elements, None, None)


# --- the engine against the plain transcription -------------------------------------------------

_NEAR_MISSES = [
    "PENJEI,ASAN", "PENJELASAN", "PENJELASANNYA", "PENJELAS", "PENJLASAN", "P E N J E L A S A N", "MEMUTUSKN",
    "MEMUTUSKAN:", "MEMUTUSKAN.:", "MEMUTU5KAN", "MEMUTUSKAM", "ΜEMUTUSKAN", "Menimbang", "PasalI", "Pasall",
    "Pasal l1", "Pasal 1O", "Pasal 5A", "pasal 7", "Pasal\u00a05", "Pasal 12\n", "Pasal ١٢", "BAB Ix", "BAB IXA",
    "BAB IX KETENTUAN", "Bab V", "bab lV", "BAB\u20031", "BAB ١", "2O21", "TAHUN 2OO8", "", "   ", "BAB",
    "PasaJ 2", "Pasal3", "Pasa1 3\n(1) Isi.", "Fasal 4", "BABV  \t", "BAB I..x", "BAB I …",
]
_TITLES = [
    'PERATURAN "PEMERINTAH" NOMOR 5 TAHUN 2O21', "UNDANG-UNDANG {CIPTA} KERJA", "PRA\"IURIT T.N.I", "A_B|C~D^E*F\\G",
    "TENTANG PERUBAHAN ATAS UU 1945", "P.,E'R\"A", "", "KETENTUAN 1999 2OO2 2O2O", "SEBAGAI UNDANG-UNDANG *) PAJAK **",
    "A *** B *)\nC", "NOMOR : 41/PER/M.KOMINFO/10/2009 TENTANG M.KOMINFO",
]


def _generated_elements(seed: int, count: int) -> list[dict]:
    rng = random.Random(seed)
    structures = [None, "body", "chapter_header", "article_header", "explanation_body", "unknown", "front_matter"]
    numbers = [None, "1", "2", "4", " 5 ", "x", "-3", 6, "٧"]
    elements = []
    for _ in range(count):
        text = rng.choice(_NEAR_MISSES)
        if rng.random() < 0.3:
            text = rng.choice(_NEAR_MISSES) + rng.choice([" ", "", "\t"]) + rng.choice(_NEAR_MISSES)
        elements.append(
            element(text, rng.choice(structures), page=rng.choice([None, 1, 2]), regulation_chapter_number=rng.choice(numbers))
        )
    return elements


def _as_json(result: dict) -> str:
    return json.dumps(result, ensure_ascii=False)


@pytest.mark.parametrize("seed", range(20))
def test_engine_agrees_with_the_transcription_on_generated_near_misses(seed: int) -> None:
    elements = _generated_elements(seed, 60)
    title, about = random.Random(seed).sample(_TITLES, 2)
    assert _as_json(find_corruption(elements, title, about)) == _as_json(reference.find_corruption(elements, title, about))


def test_engine_agrees_with_the_transcription_word_by_word() -> None:
    words = _NEAR_MISSES + [a + b for a in ("PEN", "MEM", "X") for b in ("JELASAN", "UTUSKAN", "")]
    for word in words:
        assert match_scan_error_keyword(word) == reference.match_scan_error_keyword(word), word
        for keyword in checker._SCAN_ERROR_KEYWORDS:
            assert checker._similarity_ratio(word, keyword) == reference.similarity_ratio(word, keyword), word
        assert classify_glued_pasal(word.strip()) == reference.classify_glued_pasal(word.strip()), word


@pytest.mark.parametrize(
    ("a", "b"),
    [("abcab" * 50, "bacba" * 50), ("x" * 10 + "ab" * 150, "ab" * 120 + "y" * 10), ("abc", "x" * 250 + "abc")],
    ids=["long-both", "popular-in-b", "all-popular"],
)
def test_similarity_of_long_strings_applies_the_popularity_rule(a: str, b: str) -> None:
    assert checker._similarity_ratio(a, b) == reference.similarity_ratio(a, b)


def test_engine_agrees_with_the_transcription_on_the_samples(tagged_samples: dict) -> None:
    for name, elements in tagged_samples.items():
        metadata = elements[0]["metadata"]
        title, about = metadata.get("regulation_title"), metadata.get("regulation_about")
        assert _as_json(find_corruption(elements, title, about)) == _as_json(
            reference.find_corruption(elements, title, about)
        ), name


def test_the_taggers_layout_places_as_a_choice_over_the_tagged_elements(laid_out_samples: dict) -> None:
    for name, (elements, layout) in laid_out_samples.items():
        assert layout == checker._ENGINE.heading_layout(elements), name
        metadata = elements[0]["metadata"]
        title, about = metadata.get("regulation_title"), metadata.get("regulation_about")
        assert _as_json(find_corruption(elements, title, about, layout)) == _as_json(
            reference.find_corruption(elements, title, about)
        ), name


@pytest.mark.parametrize(
    "layout",
    [(3, None, [], []), (1, 5, [], []), (1, None, [(0, 2), (4, 3)], []), (1, None, [], [1, 0])],
    ids=["elucidation-past-the-end", "last-article-past-the-end", "article-past-the-end", "headings-descending"],
)
def test_a_layout_of_other_elements_is_refused(layout: tuple) -> None:
    elements = [element("Pasal 1", "article_header"), element("Isi.", "body")]
    with pytest.raises(ValueError, match="heading layout does not fit a document of 2 elements"):
        find_corruption(elements, None, None, layout)


def test_engine_unit_tests_use_the_sources_the_checker_hands_the_engine() -> None:
    from pathlib import Path

    fixture = Path(__file__).parents[2] / "native" / "tests" / "test_regulation_routing_fixture.hpp"
    entry = re.compile(r'\{"(\w+)", \{UR"\((.*)\)", ([\w |]+)\}\},')
    flag_names = {"kIgnoreCase": re.IGNORECASE}
    table = {
        name: (source, sum(flag_names.get(flag.strip(), 0) for flag in flags.split("|")))
        for name, source, flags in entry.findall(fixture.read_text(encoding="utf-8"))
    }
    names = checker._native.regulation_routing.CorruptionChecker.pattern_names()
    handed = {name: getattr(checker, name) for name in names}
    assert table == {name: (p.pattern, p.flags & re.IGNORECASE) for name, p in handed.items()}


def test_similarity_agrees_with_difflib_on_random_short_strings() -> None:
    rng = random.Random(3)
    for _ in range(5000):
        a = "".join(rng.choice("ABCDE ") for _ in range(rng.randint(0, 40)))
        b = "".join(rng.choice("ABCDE ") for _ in range(rng.randint(0, 40)))
        assert checker._similarity_ratio(a, b) == reference.similarity_ratio(a, b), (a, b)


# --- Where damage is looked for: by the article choice, whatever the tags say -----------------

_ARTICLES = [("Pasal 1", "article_header"), ("Isi.", "body"), ("Pasal 2", "article_header"), ("Isi.", "body")]
_ELUCIDATION = [("PENJELASAN", None), ("I. UMUM", None), ("{text}", None), ("II. PASAL DEMI PASAL", None),
                ("Pasal 1", None), ("Cukup jelas.", None), ("Pasal 2", None), ("Cukup jelas.", None)]  # fmt: skip
_BETWEEN = _ARTICLES[:2] + [("{text}", None)] + _ARTICLES[2:]
_AFTER = _ARTICLES + [("{text}", None)]
_UNCHOSEN = [("Isi.", "body"), ("{text}", None)]


@pytest.mark.parametrize(
    ("rows", "text", "structure", "found"),
    [
        pytest.param(_ARTICLES + _ELUCIDATION, "Pasal 3l", None, [], id="general-elucidation-untagged"),
        pytest.param(_BETWEEN, "BAB Ix", "explanation", ["corrupted_chapters"], id="elucidation-tag-in-the-body"),
        pytest.param(_BETWEEN, "BAB Ix", "annex", ["corrupted_chapters"], id="annex-tag-before-the-last-article"),
        pytest.param(_BETWEEN, "Pasal 3l", "annex", ["glued_pasal_numeral"], id="annex-tag-on-an-article-heading"),
        pytest.param(_AFTER, "Pasal 3l", None, ["glued_pasal_numeral"], id="after-the-last-article-untagged"),
        pytest.param(_AFTER, "Pasal 3l", "annex", [], id="annex-after-the-last-article"),
        pytest.param(_AFTER + _ELUCIDATION[:2], "Pasal 3l", "annex", [], id="annex-before-the-elucidation"),
        pytest.param(_UNCHOSEN, "BAB Ix", None, ["corrupted_chapters"], id="no-articles-untagged"),
        pytest.param(_UNCHOSEN, "BAB Ix", "annex_header", [], id="annex-without-articles"),
        pytest.param(_UNCHOSEN + _ELUCIDATION, "BAB Ix", "annex", [], id="annex-without-body-articles-and-elucidated"),
    ],
)
def test_damage_is_placed_by_the_article_choice(rows: list, text: str, structure: str | None, found: list[str]) -> None:
    """The choice says where the body and its elucidation are; an annex tag counts only where it places no article."""
    elements = [element(t.format(text=text), s or (structure if t == "{text}" else None)) for t, s in rows]
    findings = find_corruption(elements, None, None)
    assert [check for check, listed in findings.items() if listed] == found
    assert _as_json(findings) == _as_json(reference.find_corruption(elements, None, None))


# --- Printed shapes that are no damage, and letters read for digits -------------------------


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("Pasal 5.", id="article-heading-with-a-dot"),
        pytest.param("PASAL 12", id="article-heading-in-capitals"),
        pytest.param("BAB I.", id="chapter-heading-with-a-dot"),
        pytest.param("BAB IV... BAB IV PELAKSANAAN", id="catchword-glued-to-its-heading"),
        pytest.param("Bab I memuat ketentuan umum.", id="chapter-named-in-prose"),
        pytest.param("PENDJELASAN", id="spelling-before-1972"),
        pytest.param("PENDJELASAN ATAS UNDANG-UNDANG NOMOR 5 TAHUN 1960", id="spelling-before-1972-with-subject"),
    ],
)
def test_printed_shapes_are_no_damage(text: str) -> None:
    elements = [element("Menimbang", "front_matter"), element(text, "body", page=2)]
    assert not any(find_corruption(elements, None, None).values())


@pytest.mark.parametrize(
    ("title", "matches"),
    [
        pytest.param('PENGESAHAN "TREATY OF AMITY AND COOPERATION IN SOUTHEAST ASIA"', [], id="paired-quotes"),
        pytest.param("PENCABUTAN I.B.W. DAN R.I. NOMOR 3 TAHUN 1950", [], id="dotted-initials"),
        # A quote at a word's edge quotes a name, whether or not its partner is in the title; inside a word it
        # is a misread letter.
        pytest.param('PENGESAHAN "TREATY OF AMITY', [], id="a-lone-quote-opening-a-name"),
        pytest.param('PENDIRIAN "PERUSAHAAN GARAM DAN SOPA', [], id="a-lone-quote-before-a-company"),
        pytest.param('PENDIRIAN PERUSAHAAN GARAM" DAN SOPA', [], id="a-lone-quote-closing-a-name"),
        pytest.param('PENDIRIAN "PERUSAHAAN PRA"IURIT', ['A"I'], id="a-quote-inside-a-word-beside-one-at-an-edge"),
        pytest.param("PERSETUJUAN DENGAN THE PEOPLE'S REPUBLIC OF CHINA", [], id="english-possessive"),
        pytest.param("PERSETUJUAN DENGAN THE PEOPLE'SREPUBLIC OF CHINA", ["E'S"], id="possessive-glued-to-a-word"),
        pytest.param("KETENTUAN PERAL'IHAN", ["L'I"], id="apostrophe-inside-a-word"),
        pytest.param("UNDANG-UNDANG NOMOR 7 TAHUN 2OI8", ["2OI8"], id="letters-o-and-i-in-the-year"),
        pytest.param("UNDANG-UNDANG NOMOR 7 TAHUN 2OL9", ["2OL9"], id="letters-o-and-l-in-the-year"),
        pytest.param("UNDANG-UNDANG NOMOR 1O TAHUN 2019", ["1O"], id="letter-in-the-number"),
        pytest.param("UNDANG-UNDANG NOMOR 12 TAHUN 2019", [], id="digits-alone"),
        pytest.param("PERATURAN MENTERI NOMOR 5/PMK.01/2019", [], id="slash-number"),
        pytest.param("PERATURAN MENTERI NOMOR : 41/PER/M.KOMINFO/10/2009", [], id="ministry-code-in-a-slash-number"),
        pytest.param("PERATURAN M.KOMINFO NOMOR 41/PER/M.KOMINFO/10/2009", ["M.K"], id="the-code-outside-the-number"),
    ],
)
def test_title_characters(title: str, matches: list[str]) -> None:
    findings = find_corruption([], title, None)["corrupt_title_chars"]
    assert [finding["match"] for finding in findings] == matches
    assert findings == reference.corrupt_title_chars(title, None)


@pytest.mark.parametrize(
    "text",
    [
        pytest.param("BABV" + " " * 128_000 + "ketentuan", id="glued-chapter-before-blanks"),
        pytest.param("BABV" + " \t" * 64_000 + "\nKETENTUAN", id="glued-chapter-before-blanks-and-a-line"),
        pytest.param("BAB I" + "." * 128_000 + "x", id="chapter-number-before-dots"),
        pytest.param("BAB" + " " * 128_000 + "IV" + " " * 128_000 + "x", id="chapter-between-blanks"),
        pytest.param("Pasal" + " " * 128_000 + "5 x", id="article-before-blanks"),
        pytest.param("PasaJ" + " " * 128_000 + "2 x", id="misread-article-before-blanks"),
    ],
)
def test_long_runs_in_an_element_are_read_to_the_end(text: str) -> None:
    # Before: 128,000 blanks after "BABV" stopped the engine at its match limit.
    elements = [element("Pasal 1", "article_header"), element(text, "body"), element("Pasal 3", "article_header")]
    assert _as_json(find_corruption(elements, text[:60], text)) == _as_json(
        reference.find_corruption(elements, text[:60], text)
    )


@pytest.mark.parametrize(
    ("text", "found"),
    [
        pytest.param("Tarif dapat diubah.\nPasaJ 3\n(1) Pajak dibayar.", True, id="misread-on-a-line-of-the-text"),
        pytest.param("Tarif dapat diubah.\nPasal3 ayat (1) berlaku.", True, id="glued-on-a-line-of-the-text"),
        pytest.param("Tarif dapat diubah.\nPasal 3\n(1) Pajak dibayar.", False, id="clean-on-a-line-of-the-text"),
        pytest.param("Tarif dapat diubah. PasaJ 3 berlaku.", False, id="inside-a-line"),
        pytest.param("Tarif dapat diubah.\nPasaJ 5", False, id="number-past-the-gap"),
        pytest.param("Tarif dapat diubah.\nPasaJ 3a", False, id="number-with-a-letter"),
    ],
)
def test_a_misread_heading_on_any_line_of_a_text_counts_where_it_fills_a_gap(text: str, found: bool) -> None:
    elements = [element("Pasal 1", "article_header"), element("Isi.", "body"), element("Pasal 2", "article_header"),
                element(text, "body"), element("Pasal 4", "article_header"), element("Isi.", "body")]  # fmt: skip
    findings = find_corruption(elements, None, None)
    assert [finding["element_index"] for finding in findings["glued_pasal_numeral"]] == ([3] if found else [])
    assert _as_json(findings) == _as_json(reference.find_corruption(elements, None, None))
