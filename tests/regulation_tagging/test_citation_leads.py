"""A line that ends where a citation goes on ("... sebagaimana dimaksud dalam" before "Pasal 44
Undang-Undang ...") keeps the cited article in the article it stands in, whether the pre-split's
article choice or the tagger reads the lead, through the parser and the chunker."""

from __future__ import annotations

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.parser.id_regulation.parser_utils import presplit_at_article_boundaries

from .test_article_sequence_choice import numbers, parse

LEAD_WORDS = ["dalam", "pada", "dimaksud", "dan", "atau", "serta", "tentang", "dengan", "oleh", "menurut", "ketentuan",
              "terhadap", "berdasarkan", "sesuai", "lihat"]  # fmt: skip
LEADS = [
    *(pytest.param(f"Setiap orang yang melanggar larangan itu {word}", id=word) for word in LEAD_WORDS),
    pytest.param("Setiap orang yang melanggar larangan itu,", id="comma"),
    pytest.param("Setiap orang yang melanggar larangan itu SERTA  ", id="upper-case-and-blanks"),
]
# The next number with a clause after it: read alone it outweighs the heading that follows it.
CITATION = "Pasal 3 (1) dan (2) Kitab Undang-Undang Hukum Pidana dipidana."
# A number far ahead, which no heading of the document contends for.
FAR_CITATION = "Pasal 44 Undang-Undang Nomor 5 Tahun 1974 dipidana."
THIRD = "Pasal 3 Isi ketiga yang hilang."


def body_chunks(lines: list[str]) -> dict[str, str]:
    chunks = IDRegulationChunker().chunk(parse(lines))
    return {c["metadata"]["article"]: c["text"] for c in chunks if c["metadata"]["section_type"] == "body"}


def article_cut(texts: list[str]) -> list[str]:
    elements = [{"text": text, "structure": "NarrativeText", "metadata": {}} for text in texts]
    return [piece["text"] for piece in presplit_at_article_boundaries(elements)]


@pytest.mark.parametrize("lead", LEADS)
def test_the_presplit_makes_no_cut_at_a_citation_after_a_lead(lead: str) -> None:
    texts = ["Pasal 1", "Isi pertama.", "Pasal 2", f"{lead}\n{CITATION}", THIRD]
    assert article_cut(texts) == texts


@pytest.mark.parametrize(
    ("lines", "cited"),
    [
        pytest.param(lambda lead: [f"{lead}\n{CITATION}"], CITATION, id="on-the-next-line"),
        pytest.param(lambda lead: [lead, CITATION], CITATION, id="in-the-next-block"),
        pytest.param(lambda lead: [lead, FAR_CITATION], FAR_CITATION, id="far-number-in-the-next-block"),
    ],
)
@pytest.mark.parametrize("lead", LEADS)
def test_a_citation_after_a_lead_stays_in_its_article(lead: str, lines, cited: str) -> None:
    chunks = body_chunks(["Pasal 1", "Isi pertama.", "Pasal 2", *lines(lead), THIRD, "Pasal 4", "Isi."])
    assert list(chunks) == numbers(4)
    assert cited in chunks["2"]
    assert chunks["3"] == THIRD


# The words that once led a citation for the article choice or for the tagger, but not for both.
@pytest.mark.parametrize("word", ["serta", "dimaksud", "tentang", "ketentuan", "berdasarkan", "sesuai", "lihat"])
def test_the_article_choice_and_the_tagger_read_the_same_leads(word: str) -> None:
    # The choice weighs the lead inside a block; the tagger the lead that ends the block before.
    chunks = body_chunks(["Pasal 1", "Isi pertama.", "Pasal 2", f"Isi kedua {word}\n{CITATION}", THIRD,
                          f"Isi ketiga {word}", FAR_CITATION, "Pasal 4", "Isi."])  # fmt: skip
    assert list(chunks) == numbers(4)
    assert CITATION in chunks["2"]
    assert chunks["3"].startswith(THIRD) and FAR_CITATION in chunks["3"]
