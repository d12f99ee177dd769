"""The engine's cut of a text run against the splitter's own split_text, through the chunker."""

from __future__ import annotations

import logging
import re
import subprocess
import sys

import pytest
from langchain_text_splitters import RecursiveCharacterTextSplitter, TextSplitter
from limited_child import cpu_capped

from kavo_ferrant.chunker.structured_element import StructuredElementChunker

BASE = {"source": "notes.pdf", "source_type": "pdf", "loaded_datetime": "2024-05-06 07:08:09"}
SPLITTER_LOGGER = "langchain_text_splitters.base"


def element(text: str, structure: str = "paragraph") -> dict:
    return {"text": text, "structure": structure, "metadata": {**BASE, "page_number": 1, "coordinates": [0, 0, 1, 1]}}


class OwnSplit(RecursiveCharacterTextSplitter):
    """The same splitter, whose cut the chunker leaves to split_text."""


DOCUMENTS = {
    "headed-sections": [
        element("Scope", "title"),
        *[element(f"Clause {n}. The party shall pay, within ten days, the sum due! Or else?") for n in range(12)],
        element("Terms", "heading 2"),
        element("Short."),
    ],
    "one-long-word": [element("x" * 250), element("tail")],
    "unicode-spaces": [
        element("\u3000lead\xa0and\u2028trail\x1c " * 6),
        element("\u00e9t\u00e9 \u5b57 \U0001f600 " * 9),
    ],
    "repeated-text": [element("same words again " * 4) for _ in range(6)],
    "blank-and-empty": [element(""), element("   "), element("\n\n"), element("word")],
    "one-long-element": [element("Pasal 1 ayat (2) huruf a. " * 120)],
    "long-element-among-short": [
        element("Scope", "title"),
        element("first"),
        element(("the same clause, again and again. " * 40 + "\n\n") * 3),
        element("the same clause"),
        element("Next", "heading 1"),
        element("again and again."),
    ],
    "blanks-and-dots": [
        element(" . .\n .. . .\n\n. " * 8),
        element(" \n."),
        element(".. . .\n " * 12),
        element(" . "),
    ],
}
SPLITTERS = {
    "default-separators": {"separators": ["\n#", "\n\n", "\n", ". ", "! ", "? ", ", ", " ", ""]},
    "no-empty-separator": {"separators": ["\n\n", " "]},
    "separator-absent": {"separators": ["@@"]},
    "empty-separator-first": {"separators": ["", " "]},
    "whole-overlap": {"separators": ["\n\n", " ", ""], "chunk_overlap": 40},
    "separator-at-end": {"separators": ["\n\n", " ", ""], "keep_separator": "end"},
    "dropped-separator": {"separators": ["\n\n", " ", ""], "keep_separator": False},
    "regex-separator": {"separators": [r"\s+", ""], "is_separator_regex": True},
    "unstripped": {"separators": ["\n\n", " ", ""], "strip_whitespace": False},
    "byte-length": {"separators": ["\n\n", " ", ""], "length_function": lambda text: len(text.encode("utf-8"))},
}


def chunk_with(splitter: RecursiveCharacterTextSplitter, elements: list[dict], caplog) -> tuple[list[dict], list[str]]:
    caplog.clear()
    with caplog.at_level(logging.WARNING, logger=SPLITTER_LOGGER):
        chunks = StructuredElementChunker(text_splitter=splitter).chunk(elements)
    return chunks, [record.getMessage() for record in caplog.records if record.name == SPLITTER_LOGGER]


# Cuts with a piece whose text also stands right beside the place it was cut from. The splitter's own
# split_text hands the chunker bare texts, which it places by search, and the search takes the equal text
# beside; the engine places each piece where it cut it. Texts and warnings agree all the same.
PLACED_BESIDE_BY_SEARCH = {("blank-and-empty", "no-empty-separator", 1), ("headed-sections", "words", 9)}


def assert_cut_alike(engine: tuple[list[dict], list[str]], own: tuple[list[dict], list[str]], case: tuple) -> None:
    if case in PLACED_BESIDE_BY_SEARCH:
        assert ([chunk["text"] for chunk in engine[0]], engine[1]) == ([chunk["text"] for chunk in own[0]], own[1])
    else:
        assert engine == own


@pytest.mark.parametrize("splitter", SPLITTERS)
@pytest.mark.parametrize("document", DOCUMENTS)
@pytest.mark.parametrize("chunk_size", [1, 7, 40, 120])
def test_chunks_and_warnings_are_those_of_the_splitters_own_cut(document, splitter, chunk_size, caplog):
    settings = {"chunk_overlap": 0, **SPLITTERS[splitter]}
    settings["chunk_overlap"] = min(settings["chunk_overlap"], chunk_size)
    engine = chunk_with(RecursiveCharacterTextSplitter(chunk_size=chunk_size, **settings), DOCUMENTS[document], caplog)
    own = chunk_with(OwnSplit(chunk_size=chunk_size, **settings), DOCUMENTS[document], caplog)
    assert_cut_alike(engine, own, (document, splitter, chunk_size))


OVERLAP_SEPARATORS = {"default": ["\n#", "\n\n", "\n", ". ", " ", ""], "words": [" ", ""], "characters": [""]}


@pytest.mark.parametrize("separators", OVERLAP_SEPARATORS)
@pytest.mark.parametrize("document", DOCUMENTS)
@pytest.mark.parametrize("chunk_size", [2, 9, 60])
def test_an_overlap_of_one_less_than_the_size_cuts_as_the_splitter_does(document, separators, chunk_size, caplog):
    settings = {"chunk_size": chunk_size, "chunk_overlap": chunk_size - 1, "separators": OVERLAP_SEPARATORS[separators]}
    engine = chunk_with(RecursiveCharacterTextSplitter(**settings), DOCUMENTS[document], caplog)
    own = chunk_with(OwnSplit(**settings), DOCUMENTS[document], caplog)
    assert_cut_alike(engine, own, (document, separators, chunk_size))


def numbered(text: str, page: int) -> dict:
    return {"text": text, "structure": "paragraph", "metadata": {**BASE, "page_number": page, "coordinates": [0, 0, 1, 1]}}


CLAUSES = [numbered(f"Clause {n}. The party shall pay the sum due. Or else?", n + 1) for n in range(8)]


@pytest.mark.parametrize("separators", [[" ", ""], ["\n\n", "\n", ". ", " ", ""]], ids=["words", "default"])
def test_a_piece_repeated_in_the_next_element_is_given_the_element_it_was_cut_from(separators):
    # Each clause differs from the next in its number only: a piece that holds the number came from that clause.
    splitter = RecursiveCharacterTextSplitter(chunk_size=9, chunk_overlap=8, separators=separators)
    chunks = StructuredElementChunker(text_splitter=splitter).chunk(CLAUSES)
    numbered_pieces = [(chunk, re.search(r"(\d)\.", chunk["text"])) for chunk in chunks]
    pages = [(chunk["text"], [place["page_number"] for place in chunk["metadata"]["position"]]) for chunk, _ in numbered_pieces]
    expected = [(chunk["text"], [int(number.group(1)) + 1]) for chunk, number in numbered_pieces if number]
    assert [entry for entry in pages if re.search(r"\d\.", entry[0])] == expected


def test_a_long_text_of_blanks_and_dots_is_cut_in_linear_time():
    # A child with a CPU cap: placing each stripped piece by a search through the whole text took minutes here.
    script = """
import random
from langchain_text_splitters import RecursiveCharacterTextSplitter
from kavo_ferrant.chunker.structured_element import StructuredElementChunker
rng = random.Random(5)
text = "".join(rng.choice("  \\n.") for _ in range(1_000_000))
element = {"text": text, "structure": "paragraph",
           "metadata": {"source": "a.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}}
splitter = RecursiveCharacterTextSplitter(chunk_size=20, chunk_overlap=19)
chunks = StructuredElementChunker(text_splitter=splitter).chunk([element])
assert len(chunks) > 50_000
"""
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=300, preexec_fn=cpu_capped(40))
    assert done.returncode == 0, done.stderr


def test_a_split_text_set_on_the_splitter_is_used():
    splitter = RecursiveCharacterTextSplitter(chunk_size=50, chunk_overlap=0)
    splitter.split_text = lambda text: ["Scope"]
    chunks = StructuredElementChunker(text_splitter=splitter).chunk([element("Scope"), element("Other text.")])
    assert [chunk["text"] for chunk in chunks] == ["Scope"]


TEXT = "alpha beta gamma. delta epsilon, zeta eta theta"
STOCK_SETTINGS = {"chunk_size": 20, "chunk_overlap": 0}


def first_split_only(docs: list[str], separator: str) -> str | None:
    return docs[0].strip() or None


REPLACED_METHODS = {
    "class-split_text": ("class", RecursiveCharacterTextSplitter, "split_text", lambda self, text: ["delta epsilon"]),
    "base-class-_merge_splits": ("class", TextSplitter, "_merge_splits", lambda self, splits, separator: list(splits)),
    "instance-_split_text": ("instance", None, "_split_text", lambda text, separators: ["alpha beta", "eta theta"]),
    "instance-_merge_splits": ("instance", None, "_merge_splits", lambda splits, separator: [s.strip() for s in splits]),
    "instance-_join_docs": ("instance", None, "_join_docs", first_split_only),
}


@pytest.mark.parametrize("where, owner, name, method", REPLACED_METHODS.values(), ids=REPLACED_METHODS.keys())
def test_a_splitter_with_a_replaced_method_cuts_with_it(where, owner, name, method, monkeypatch):
    stock = RecursiveCharacterTextSplitter(**STOCK_SETTINGS).split_text(TEXT + "\n\n")
    splitter = RecursiveCharacterTextSplitter(**STOCK_SETTINGS)
    if where == "class":
        monkeypatch.setattr(owner, name, method)
    else:
        setattr(splitter, name, method)
    expected = splitter.split_text(TEXT + "\n\n")
    assert expected != stock
    chunks = StructuredElementChunker(text_splitter=splitter).chunk([element(TEXT)])
    assert [chunk["text"] for chunk in chunks] == expected


@pytest.mark.parametrize(
    "chunk_size, chunk_overlap", [(2**64, 0), (2**70, 2**64), (2**64 - 1, 2**64 - 2), (5, 2**64)],
    ids=["size-2**64", "both-past-2**64", "just-below", "overlap-set-past-the-size"],
)
def test_sizes_past_the_machine_word_cut_as_the_splitter_does(chunk_size, chunk_overlap, caplog):
    settings = {"chunk_size": chunk_size, "chunk_overlap": min(chunk_overlap, chunk_size)}
    engine_splitter, own_splitter = RecursiveCharacterTextSplitter(**settings), OwnSplit(**settings)
    engine_splitter._chunk_overlap = own_splitter._chunk_overlap = chunk_overlap
    elements = DOCUMENTS["headed-sections"]
    engine = chunk_with(engine_splitter, elements, caplog)
    assert engine == chunk_with(own_splitter, elements, caplog)
