"""The four sample regulations loaded, tagged and chunked as the regulation road does it."""

from __future__ import annotations

import copy
from collections import Counter
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key

from .conftest import parsed_sample

ARTICLE_COUNTS = {"uu-8-2019": 132, "pp-1-2021": 38, "uu-10-2020": 32}
OUTSIDE_CHUNKS = {"unknown", "enactment_tail"}


def chunked(name: str) -> tuple[list[dict[str, Any]], list[dict[str, Any]]]:
    parsed = list(parsed_sample(name))
    before = copy.deepcopy(parsed)
    chunks = IDRegulationChunker().chunk(parsed)
    assert parsed == before
    return parsed, chunks


def pieces(chunks: list[dict[str, Any]]) -> Counter[str]:
    """Every element text that stands in a chunk, as often as it stands there."""
    return Counter(piece for chunk in chunks for piece in chunk["text"].split("\n\n"))


def chunked_texts(parsed: list[dict[str, Any]]) -> Counter[str]:
    """The texts that belong in chunks: of every element but page furniture and the enactment tail."""
    return Counter(
        text
        for element in parsed
        if element["metadata"][Key.STRUCTURE] not in OUTSIDE_CHUNKS and (text := (element["text"] or "").strip())
    )


@pytest.mark.parametrize(("name", "articles"), ARTICLE_COUNTS.items())
def test_one_front_matter_chunk_then_one_body_chunk_per_article(name: str, articles: int) -> None:
    parsed, chunks = chunked(name)
    meta = [chunk["metadata"] for chunk in chunks]
    assert [(m["section_type"], m["article"], m["sub_chunk_index"]) for m in meta] == [
        ("front_matter", None, None),
        *(("body", str(number), None) for number in range(1, articles + 1)),
    ]
    assert len({m["chunk_id"] for m in meta}) == len(meta)
    headers = {e["metadata"][Key.ARTICLE_NUMBER]: e["metadata"] for e in parsed if e["metadata"][Key.STRUCTURE] == "article_header"}
    for m in meta[1:]:
        header = headers[m["article"]]
        assert (m["chapter"], m["part"], m["paragraph"]) == (
            header[Key.CHAPTER_NUMBER], header[Key.PART_NUMBER], header[Key.PARAGRAPH_NUMBER]
        )
        assert [clause["clause"] for clause in m["clauses"]] == [str(n) for n in range(1, len(m["clauses"]) + 1)]


@pytest.mark.parametrize("name", [*ARTICLE_COUNTS, "perpres-161-2024"])
def test_every_content_element_stands_in_exactly_one_chunk(name: str) -> None:
    parsed, chunks = chunked(name)
    assert pieces(chunks) == chunked_texts(parsed)


def test_an_article_that_opens_a_chapter_starts_with_its_headings() -> None:
    _, chunks = chunked("uu-8-2019")
    assert chunks[1]["text"].startswith("BAB I\n\nKETENTUAN UMUM\n\nPasal 1\n\n")


def test_uu_8_2019_article_5_clauses_and_citations() -> None:
    _, chunks = chunked("uu-8-2019")
    (article,) = [c["metadata"] for c in chunks if c["metadata"]["article"] == "5"]
    assert [clause["clause"] for clause in article["clauses"]] == ["1", "2", "3", "4"]
    # A reference may run over two elements; its raw text keeps the blank line between them.
    citations = [(" ".join(c["raw"].split()), c["article"], c["clause"], c["source_clause"]) for c in article["citations"]]
    assert citations == [
        ("Pasal 4 ayat (2)", "4", "2", "1"),
        ("ayat (1)", None, "1", "2"),
        ("ayat (1)", None, "1", "3"),
        ("ayat (3)", None, "3", "4"),
    ]


def test_the_ocr_regulation_gives_one_body_chunk_per_article_header() -> None:
    parsed, chunks = chunked("perpres-161-2024")
    headers = [e["metadata"][Key.ARTICLE_NUMBER] for e in parsed if e["metadata"][Key.STRUCTURE] == "article_header"]
    body = [c["metadata"]["article"] for c in chunks if c["metadata"]["section_type"] == "body"]
    assert body == headers
