"""The engine's cut of a text run against the splitter's own split_text, through the chunker."""

from __future__ import annotations

import logging

import pytest
from langchain_text_splitters import RecursiveCharacterTextSplitter, TextSplitter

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


@pytest.mark.parametrize("settings", SPLITTERS.values(), ids=SPLITTERS.keys())
@pytest.mark.parametrize("elements", DOCUMENTS.values(), ids=DOCUMENTS.keys())
@pytest.mark.parametrize("chunk_size", [1, 7, 40, 120])
def test_chunks_and_warnings_are_those_of_the_splitters_own_cut(elements, settings, chunk_size, caplog):
    settings = {"chunk_overlap": 0, **settings}
    settings["chunk_overlap"] = min(settings["chunk_overlap"], chunk_size)
    engine = chunk_with(RecursiveCharacterTextSplitter(chunk_size=chunk_size, **settings), elements, caplog)
    own = chunk_with(OwnSplit(chunk_size=chunk_size, **settings), elements, caplog)
    assert engine == own


@pytest.mark.parametrize(
    "separators", [["\n#", "\n\n", "\n", ". ", " ", ""], [" ", ""], [""]], ids=["default", "words", "characters"]
)
@pytest.mark.parametrize("elements", DOCUMENTS.values(), ids=DOCUMENTS.keys())
@pytest.mark.parametrize("chunk_size", [2, 9, 60])
def test_an_overlap_of_one_less_than_the_size_cuts_as_the_splitter_does(elements, separators, chunk_size, caplog):
    settings = {"chunk_size": chunk_size, "chunk_overlap": chunk_size - 1, "separators": separators}
    engine = chunk_with(RecursiveCharacterTextSplitter(**settings), elements, caplog)
    own = chunk_with(OwnSplit(**settings), elements, caplog)
    assert engine == own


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
