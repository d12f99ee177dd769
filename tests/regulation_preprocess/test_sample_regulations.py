"""Page boilerplate and running furniture on the sample regulations as PyMuPDFLoader reads them."""

from __future__ import annotations

import re
from functools import cache
from pathlib import Path

import pytest

from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.parser_utils import (
    collect_content_texts,
    is_page_boilerplate_element,
    mark_repeated_page_furniture,
    presplit_at_annex_headings,
    presplit_at_article_boundaries,
)

SAMPLES = Path(__file__).parents[1] / "fixtures" / "regulations"

# The running lines of each sample, and the pages they stand on as elements of their own
# (the OCR of the scanned regulation fuses its print stamp into other text on most pages).
RUNNING_LINES = {
    "uu-8-2019": [(r"www\.peraturan\.go\.id", range(1, 57)), (r"2019, No\.75 -\d+-", range(2, 57))],
    "pp-1-2021": [(r"www\.peraturan\.go\.id", range(1, 28)), (r"2021, No\.1 -\d+-", range(2, 28))],
    "uu-10-2020": [(r"2020, No\.240 -\d+-", range(2, 20))],
    "perpres-161-2024": [(r"SK No \d+ ?A", (1, 2, 3, 4, 11))],
}


@cache
def preprocessed(name: str) -> tuple[dict, ...]:
    elements = PyMuPDFLoader().load(str(SAMPLES / f"{name}.pdf"))
    return tuple(mark_repeated_page_furniture(presplit_at_annex_headings(presplit_at_article_boundaries(elements))))


@pytest.mark.parametrize("name", RUNNING_LINES)
def test_running_lines_are_boilerplate_on_every_page_they_stand_on(name: str) -> None:
    elements = preprocessed(name)
    for line, pages in RUNNING_LINES[name]:
        occurrences = [e for e in elements if re.fullmatch(line, e["text"])]
        assert {e["metadata"]["page_number"] for e in occurrences} == set(pages), line
        assert all(is_page_boilerplate_element(e) for e in occurrences), line


@pytest.mark.parametrize("name", RUNNING_LINES)
def test_body_text_stays_content(name: str) -> None:
    elements = preprocessed(name)
    boilerplate = [e["text"] for e in elements if is_page_boilerplate_element(e)]
    assert not [text for text in boilerplate if len(text) > 60 and not text.startswith("[image_")]
    articles = [e["text"] for e in elements if re.fullmatch(r"Pasal \d+", e["text"])]
    assert articles and not set(articles) & set(boilerplate)
    content = collect_content_texts(list(elements))
    assert len(content) + len(boilerplate) == len(elements)


def test_dashed_page_numbers_of_the_scanned_regulation_are_boilerplate() -> None:
    numbers = [e for e in preprocessed("perpres-161-2024") if re.fullmatch(r"-\s*\d+\s*-", e["text"])]
    assert numbers and all(is_page_boilerplate_element(e) for e in numbers)
