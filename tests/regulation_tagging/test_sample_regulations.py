"""Tagging of the sample regulations as PyMuPDFLoader reads them."""

from __future__ import annotations

import copy
import re

import pytest

from tests.regulation_tagging.conftest import (
    Key,
    assert_parse_contract,
    loaded_sample,
    of_structure,
    parsed_sample,
    structure,
)
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationStructure as S

GAZETTE_SAMPLES = {
    # name: articles, chapters, parts, paragraphs
    "uu-8-2019": (132, 14, 36, 15),
    "pp-1-2021": (38, 6, 4, 15),
    "uu-10-2020": (32, 12, 5, 0),
}
RUNNING_LINE = re.compile(r"www\.peraturan\.go\.id|\d{4}, No\.\d+ -\d+-")


@pytest.mark.parametrize("name", GAZETTE_SAMPLES)
def test_headers_are_counted_and_numbered(name: str) -> None:
    articles, chapters, parts, paragraphs = GAZETTE_SAMPLES[name]
    parsed = parsed_sample(name)
    article_numbers = [element["metadata"][Key.ARTICLE_NUMBER] for element in of_structure(parsed, S.ARTICLE_HEADER)]
    assert article_numbers == [str(number) for number in range(1, articles + 1)]
    chapter_numbers = [element["metadata"][Key.CHAPTER_NUMBER] for element in of_structure(parsed, S.CHAPTER_HEADER)]
    assert chapter_numbers == [str(number) for number in range(1, chapters + 1)]
    assert len(of_structure(parsed, S.PART_HEADER)) == parts
    assert len(of_structure(parsed, S.PARAGRAPH_HEADER)) == paragraphs


def test_part_headers_in_any_letter_case() -> None:
    texts = [element["text"] for element in of_structure(parsed_sample("uu-8-2019"), S.PART_HEADER)]
    assert "Bagian ketiga" in texts and "Bagian Kedua Belas" in texts


@pytest.mark.parametrize("name", GAZETTE_SAMPLES)
def test_every_body_element_carries_the_article_before_it(name: str) -> None:
    current = None
    for element in parsed_sample(name):
        if structure(element) == S.ARTICLE_HEADER:
            current = element["metadata"][Key.ARTICLE_NUMBER]
        elif structure(element) == S.BODY:
            assert current is not None
            assert element["metadata"][Key.ARTICLE_NUMBER] == current, element["text"]


def article(name: str, number: str) -> dict:
    (header,) = [
        element
        for element in of_structure(parsed_sample(name), S.ARTICLE_HEADER)
        if element["metadata"][Key.ARTICLE_NUMBER] == number
    ]
    return header["metadata"]


def test_hierarchy_of_an_article_in_a_part() -> None:
    metadata = article("uu-8-2019", "67")
    assert (metadata[Key.CHAPTER_NUMBER], metadata[Key.CHAPTER_TITLE]) == ("6", "PENYELENGGARAAN IBADAH HAJI KHUSUS")
    assert (metadata[Key.PART_NUMBER], metadata[Key.PART_TITLE]) == ("4", "Kuota Haji Khusus")


def test_paragraph_title_joins_its_lines() -> None:
    metadata = article("pp-1-2021", "20")
    assert (metadata[Key.CHAPTER_NUMBER], metadata[Key.PART_NUMBER], metadata[Key.PARAGRAPH_NUMBER]) == ("3", "3", "3")
    parsed = [element for element in parsed_sample("pp-1-2021") if structure(element) != S.UNKNOWN]
    header = next(
        i
        for i, element in enumerate(parsed)
        if structure(element) == S.PARAGRAPH_HEADER and element["metadata"][Key.CHAPTER_NUMBER] == "3"
        and element["metadata"][Key.PART_NUMBER] == "3" and element["metadata"][Key.PARAGRAPH_NUMBER] == "3"
    )  # fmt: skip
    lines = []
    for element in parsed[header + 1 :]:
        if structure(element) != S.PARAGRAPH_TITLE:
            break
        lines.append(element["text"].strip())
    assert len(lines) == 3
    assert metadata[Key.PARAGRAPH_TITLE] == " ".join(lines)


@pytest.mark.parametrize("name", GAZETTE_SAMPLES)
def test_sections_around_the_body(name: str) -> None:
    parsed = parsed_sample(name)
    content = [element for element in parsed if structure(element) != S.UNKNOWN]
    first_article = next(i for i, element in enumerate(content) if structure(element) == S.ARTICLE_HEADER)
    first_chapter = next(i for i, element in enumerate(content) if structure(element) == S.CHAPTER_HEADER)
    assert {structure(element) for element in content[: min(first_article, first_chapter)]} == {S.FRONT_MATTER}
    tail = next(i for i, element in enumerate(content) if element["text"].startswith("Agar setiap orang mengetahuinya"))
    assert {structure(element) for element in content[tail:]} == {S.ENACTMENT_TAIL}
    assert S.ENACTMENT_TAIL not in {structure(element) for element in content[:tail]}
    running = [element for element in parsed if RUNNING_LINE.fullmatch(element["text"].strip())]
    assert running and {structure(element) for element in running} == {S.UNKNOWN}


@pytest.mark.parametrize("name", GAZETTE_SAMPLES)
def test_gazette_masthead_above_the_first_article_is_front_matter(name: str) -> None:
    content = [element for element in parsed_sample(name) if structure(element) != S.UNKNOWN]
    masthead = content[1]
    assert masthead["text"].startswith("LEMBARAN NEGARA")
    assert structure(masthead) == S.FRONT_MATTER


def test_scanned_presidential_regulation() -> None:
    loaded = list(loaded_sample("perpres-161-2024"))
    parsed = list(parsed_sample("perpres-161-2024"))
    assert_parse_contract(loaded, parsed)
    chapter_lines = [element for element in parsed if re.match(r"BAB [IVXLC]+\b", element["text"].strip())]
    assert len(chapter_lines) == 9
    assert {structure(element) for element in chapter_lines} == {S.CHAPTER_HEADER}
    # Articles 1 and 11 are misread by the OCR ("Pasal I", "Pasal l1"); 10, 20 and 50 keep their "O".
    numbers = [element["metadata"][Key.ARTICLE_NUMBER] for element in of_structure(parsed, S.ARTICLE_HEADER)]
    expected = [str(number).replace("0", "O") if number in (10, 20, 50) else str(number) for number in range(1, 53)]
    assert numbers == [number for number in expected if number not in ("1", "11")]
    content = [element for element in parsed if structure(element) != S.UNKNOWN]
    tail = next(i for i, element in enumerate(content) if structure(element) == S.ENACTMENT_TAIL)
    assert content[tail]["text"].startswith("Ditetapkan di Jakarta")


@pytest.mark.parametrize("name", [*GAZETTE_SAMPLES, "perpres-161-2024"])
def test_contract_and_input_unchanged(name: str) -> None:
    loaded = list(loaded_sample(name))
    before = copy.deepcopy(loaded)
    parsed = VIVarizareruVeveza().parse(loaded)
    assert loaded == before
    assert_parse_contract(loaded, parsed)
    assert [element["structure"] for element in parsed] == [element["structure"] for element in loaded]
