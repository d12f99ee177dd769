"""Every character of a regulation's content reaches a chunk: the pre-split keeps every character of
the loaded text, and the chunker every element but page furniture and the enactment tail (a bare
article heading repeated at a page break stands once), on the shared laws and on random documents
made of regulation shapes; the tail holds no more than signatures, gazette lines and an attestation."""

from __future__ import annotations

import re
from collections import Counter
from pathlib import Path
from typing import Any

import pytest

from kavo_ferrant.chunker.id_regulation import IDRegulationChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
from kavo_ferrant.utils.id_regulation_constants import RegulationParserMetadataKey as Key
from tests.regulation_random import random_document

FIXTURES = Path(__file__).parents[2] / "fixtures"
LAWS = sorted(FIXTURES.glob("regulations*/*.pdf"))
OUTSIDE_CHUNKS = {"unknown", "enactment_tail"}
BARE_HEADING = re.compile(r"(?:Pasal|PASAL)\s*\d+[A-Z]?\s*\.?")
# The closing formula, two signature blocks, the gazette and supplement lines and a copy's attestation.
TAIL_WORDS = 150


def characters(texts: list[str]) -> Counter[str]:
    return Counter(c for text in texts for c in text if not c.isspace())


def pieces(texts: list[str]) -> Counter[str]:
    return Counter(piece for text in texts for raw in text.split("\n\n") if (piece := raw.strip()))


def assert_no_text_lost(loaded: list[dict[str, Any]]) -> None:
    parsed = VIVarizareruVeveza().parse(loaded)
    assert characters([e["text"] or "" for e in parsed]) == characters([e["text"] or "" for e in loaded])
    tail = [e["text"] or "" for e in parsed if e["metadata"][Key.STRUCTURE] == "enactment_tail"]
    assert sum(len(text.split()) for text in tail) <= TAIL_WORDS
    chunks = IDRegulationChunker().chunk(parsed)
    content = pieces([e["text"] or "" for e in parsed if e["metadata"][Key.STRUCTURE] not in OUTSIDE_CHUNKS])
    chunked = pieces([chunk["text"] for chunk in chunks])
    assert not chunked - content
    lost = content - chunked
    if lost:
        joined = " ".join(" ".join(chunk["text"].split()) for chunk in chunks).casefold()
        lost = [p for p in lost if not (BARE_HEADING.fullmatch(p) and " ".join(p.split()).rstrip(" .").casefold() in joined)]
    assert list(lost) == []


@pytest.mark.parametrize("path", LAWS, ids=[f"{path.parent.name}/{path.stem}" for path in LAWS])
def test_every_character_of_a_shared_law_reaches_a_chunk(path: Path) -> None:
    assert_no_text_lost(PyMuPDFLoader().load(str(path)))


@pytest.mark.parametrize("batch", range(4))
def test_every_character_of_a_random_document_reaches_a_chunk(batch: int) -> None:
    for seed in range(batch * 100, batch * 100 + 100):
        assert_no_text_lost(random_document(seed))
