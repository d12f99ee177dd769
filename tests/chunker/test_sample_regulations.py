"""The structured element chunker on real regulations after loading and parsing."""

from __future__ import annotations

import copy
import hashlib
from dataclasses import dataclass
from pathlib import Path

import pytest

from kavo_ferrant.chunker.structured_element import StructuredElementChunker
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
from kavo_ferrant.parser.document import PDFParser

REGULATIONS = Path(__file__).resolve().parent.parent / "fixtures" / "regulations"
DOCUMENTS = ["perpres-161-2024.pdf", "pp-1-2021.pdf", "uu-10-2020.pdf", "uu-8-2019.pdf"]
CHUNK_SIZE = 1800
BASE_ID_SETTINGS = "-StructuredElementChunker-1800-360-4000-0-markdown-True"
DROPPED = {"header", "footer", "footnote", "image"}
BODY = {"paragraph", "title", *(f"heading {level}" for level in range(1, 7))}
PATH_KEYS = ("title", *(f"heading {level}" for level in range(1, 7)))


@dataclass
class Chunked:
    parsed: list[dict]
    parsed_before: list[dict]
    chunks: list[dict]


@pytest.fixture(scope="module", params=DOCUMENTS, ids=[name.removesuffix(".pdf") for name in DOCUMENTS])
def chunked(request: pytest.FixtureRequest) -> Chunked:
    loaded = PyMuPDFLoader().load(str(REGULATIONS / request.param))
    # The gazette header sits two points lower on even pages than on odd ones.
    parsed = PDFParser().parse(loaded, header_footer_tolerance=2)
    parsed_before = copy.deepcopy(parsed)
    return Chunked(parsed, parsed_before, StructuredElementChunker().chunk(parsed))


def normalised(text: str) -> str:
    return " ".join(text.split())


def place(metadata: dict) -> tuple[int, tuple[float, ...]]:
    return metadata["page_number"], tuple(metadata["coordinates"])


def chunk_places(chunk: dict) -> list[tuple[int, tuple[float, ...]]]:
    """Where the chunk's source elements stand, in document order."""
    return [place(position) for position in chunk["metadata"].get("position", [])]


def path_key(structure: str) -> str:
    return "title" if structure in ("title", "heading") else structure


def test_chunks_form_one_chain_under_the_digest_of_the_input(chunked: Chunked) -> None:
    chunks = chunked.chunks
    file_id = hashlib.sha256("\n".join(e["text"] for e in chunked.parsed).encode("utf-8")).hexdigest()
    base_id = file_id + BASE_ID_SETTINGS
    ids = [f"{base_id}-{position}" for position in range(1, len(chunks) + 1)]

    assert len(chunks) > 1
    assert [c["metadata"]["file_id"] for c in chunks] == [file_id] * len(chunks)
    assert [c["metadata"]["chunk_id"] for c in chunks] == ids
    assert [c["metadata"]["previous_chunk"] for c in chunks] == [None, *ids[:-1]]
    assert [c["metadata"]["next_chunk"] for c in chunks] == [*ids[1:], None]
    assert [c["metadata"]["order"] for c in chunks] == [float(n) for n in range(1, len(chunks) + 1)]
    assert {(c["metadata"]["parent_chunk"], c["metadata"]["children_chunk"]) for c in chunks} == {(None, None)}


def test_every_body_text_lands_in_a_chunk_and_running_lines_in_none(chunked: Chunked) -> None:
    chunk_texts = [normalised(c["text"]) for c in chunked.chunks]
    body = [e for e in chunked.parsed if e["structure"] in BODY]
    # Shorter than a piece, so no body element can be cut in two.
    assert max(len(e["text"]) for e in body) < CHUNK_SIZE
    lost = [e["text"] for e in body if not any(normalised(e["text"]) in text for text in chunk_texts)]
    assert lost == []

    cited = {p for c in chunked.chunks for p in chunk_places(c)}
    kept = {place(e["metadata"]) for e in chunked.parsed if e["structure"] not in DROPPED}
    dropped = {place(e["metadata"]) for e in chunked.parsed if e["structure"] in DROPPED}
    assert cited == kept
    assert cited.isdisjoint(dropped)
    assert {c["structure"] for c in chunked.chunks} == {"uncategorized"}


def test_chunk_sizes_stay_within_the_splitter_size_plus_the_heading_lines(chunked: Chunked) -> None:
    for chunk in chunked.chunks:
        metadata = chunk["metadata"]
        heading_lines = sum(len(metadata[key]) + 1 for key in PATH_KEYS if key in metadata)
        # The path lines and their blank line go in front; a moved full stop may end the chunk.
        assert 0 < len(chunk["text"]) <= CHUNK_SIZE + heading_lines + 2, chunk["metadata"]["order"]


def test_heading_paths_follow_the_headings_of_the_document(chunked: Chunked) -> None:
    headings = [e for e in chunked.parsed if path_key(e["structure"]) in PATH_KEYS]
    heading_at = {place(e["metadata"]): e for e in headings}
    heading_texts = {e["text"].split("\n")[0] for e in headings}
    first_heading = place(headings[0]["metadata"])
    opened = False
    for chunk in chunked.chunks:
        metadata = chunk["metadata"]
        path = {key: metadata[key] for key in PATH_KEYS if key in metadata}
        opened = opened or first_heading in chunk_places(chunk)
        assert bool(path) == opened, chunk["metadata"]["order"]
        assert set(path.values()) <= heading_texts
        cited_headings = [heading_at[p] for p in chunk_places(chunk) if p in heading_at]
        if cited_headings:
            last = cited_headings[-1]
            assert path[path_key(last["structure"])] == last["text"].split("\n")[0]


def test_chunking_is_deterministic_and_leaves_the_input_alone(chunked: Chunked) -> None:
    assert chunked.parsed == chunked.parsed_before
    assert StructuredElementChunker().chunk(copy.deepcopy(chunked.parsed_before)) == chunked.chunks
