"""VIVarizareruVeveza.parse: its input and output contract on small element lists."""

from __future__ import annotations

import copy

import pytest

from tests.regulation_tagging.conftest import Key, assert_parse_contract, elements_of, structure, tags
from kavo_ferrant.parser.base_parser import BaseParser
from kavo_ferrant.parser.id_regulation import RegulationStructure
from kavo_ferrant.parser.id_regulation import id_regulation_parser
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import PAGE_FURNITURE_METADATA_KEY
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S

REGULATION = """PERATURAN PEMERINTAH REPUBLIK INDONESIA
NOMOR 5 TAHUN 2021
TENTANG
PENYELENGGARAAN PERIZINAN
BAB I
KETENTUAN UMUM
Pasal 1
Dalam Peraturan Pemerintah ini yang dimaksud dengan:
- 2 -
1. Perizinan adalah legalitas.
Pasal 2
Ketentuan ini berlaku.
Ditetapkan di Jakarta
pada tanggal 2 Februari 2021"""


def parse(elements, **kwargs):
    return VIVarizareruVeveza().parse(elements, **kwargs)


def test_is_a_parser_and_the_package_exports_the_structures() -> None:
    assert isinstance(VIVarizareruVeveza(), BaseParser)
    assert RegulationStructure is S


@pytest.mark.parametrize("empty", [[], None, ()], ids=["list", "none", "tuple"])
def test_empty_input_gives_a_new_empty_list(empty, monkeypatch) -> None:
    def no_extraction(*_args):
        raise AssertionError("the metadata extractor ran on an empty document")

    monkeypatch.setattr(id_regulation_parser, "extract_regulation_metadata", no_extraction)
    result = parse(empty)
    assert result == [] and result is not empty


def test_tags_a_small_regulation() -> None:
    loaded = elements_of(REGULATION, source="/data/pp-5-2021.pdf")
    before = copy.deepcopy(loaded)
    parsed = parse(loaded, anything="ignored")
    assert loaded == before
    assert_parse_contract(loaded, parsed)
    assert tags(parsed) == [
        S.FRONT_MATTER, S.FRONT_MATTER, S.FRONT_MATTER, S.FRONT_MATTER,
        S.CHAPTER_HEADER, S.CHAPTER_TITLE, S.ARTICLE_HEADER, S.BODY, S.UNKNOWN, S.BODY,
        S.ARTICLE_HEADER, S.BODY, S.ENACTMENT_TAIL, S.ENACTMENT_TAIL,
    ]  # fmt: skip
    assert tags(parsed, Key.ARTICLE_NUMBER) == [None] * 6 + ["1", "1", None, "1", "2", "2", None, None]
    page_number = parsed[8]["metadata"]
    assert all(page_number[key] is None for key in Key.structural_keys())
    assert page_number[Key.TITLE] == parsed[0]["metadata"][Key.TITLE]
    # Every element keeps its own keys, values shared, the loader's structure unchanged.
    for element, original in zip(parsed, loaded):
        assert element["structure"] == "paragraph" and element["text"] == original["text"]
        assert element["metadata"]["index"] == original["metadata"]["index"]
        assert Key.AMENDS_REGULATION not in element["metadata"]


def test_nested_values_are_shared_and_the_input_is_not_written() -> None:
    loaded = elements_of(REGULATION)
    coordinates = [1.0, 2.0, 3.0, 4.0]
    loaded[6]["metadata"]["coordinates"] = coordinates
    parsed = parse(loaded)
    assert parsed[6]["metadata"]["coordinates"] is coordinates
    assert parsed[6] is not loaded[6] and parsed[6]["metadata"] is not loaded[6]["metadata"]
    assert Key.STRUCTURE not in loaded[6]["metadata"]


def test_unknown_source_and_title() -> None:
    loaded = [{"text": "Pasal 1"}, {"text": "Isi pasal.", "metadata": None}]
    parsed = parse(loaded)
    assert tags(parsed) == [S.ARTICLE_HEADER, S.BODY]
    assert tags(parsed, Key.TITLE) == ["UNKNOWN", "UNKNOWN"]


def test_an_element_with_two_articles_is_split() -> None:
    loaded = elements_of(["Pasal 6\nIsi pasal enam.\nPasal 7\nIsi pasal tujuh, lihat Pasal 6 ayat (1)."])
    parsed = parse(loaded)
    assert [element["text"] for element in parsed] == ["Pasal 6\nIsi pasal enam.", "Pasal 7\nIsi pasal tujuh, lihat Pasal 6 ayat (1)."]
    assert tags(parsed, Key.ARTICLE_NUMBER) == ["6", "7"]
    assert all(element["metadata"]["index"] == 0 for element in parsed)


def test_running_footer_is_unknown_and_loses_its_flag() -> None:
    lines = []
    for page, region in enumerate(["Aceh", "Bali", "Jambi", "Riau"], start=1):
        lines += [(f"Pasal {page}", page, 100), (f"Berlaku di {region}.", page, 200), ("www.peraturan.example", page, 1000)]
    loaded = [
        {"text": text, "metadata": {"page_number": page, "coordinates": [50, 500, top + 10, top]}}
        for text, page, top in lines
    ]
    parsed = parse(loaded)
    footers = [element for element in parsed if element["text"] == "www.peraturan.example"]
    assert {structure(element) for element in footers} == {S.UNKNOWN}
    assert all(PAGE_FURNITURE_METADATA_KEY not in element["metadata"] for element in parsed)
    assert tags(parsed, Key.ARTICLE_NUMBER)[:2] == ["1", "1"]


@pytest.mark.parametrize(
    ("elements", "message"),
    [
        (["Pasal 1"], "element 0 must be a mapping, not str"),
        ([{"text": "Pasal 1"}, {"text": 5}], "the text of element 1 must be a string, not int"),
        ([{"text": "Pasal 1"}, {"text": "x", "metadata": ["source"]}], "the metadata of element 1 must be a mapping, not list"),
    ],
    ids=["element", "text", "metadata"],
)
def test_bad_input_raises_type_error_naming_the_position(elements, message) -> None:
    before = copy.deepcopy(elements)
    with pytest.raises(TypeError, match=message):
        parse(elements)
    assert elements == before
