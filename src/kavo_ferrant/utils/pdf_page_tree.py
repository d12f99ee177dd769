"""The pages that a PDF's page tree reaches, counted by walking its kids rather than read from its `/Count`.

The count a page tree states can lie: a `/Count` of 1 over 100,000 pages passes a page limit, and a reader
that walks the kids (pdfminer) then reads every page, while one that trusts the count (MuPDF) loses pages
without a word.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field

import pymupdf

_REFERENCE = re.compile(r"(\d+)\s+\d+\s+R\b")


@dataclass
class _PageTree:
    """The inner nodes of a page tree in the order a depth-first walk meets them, with their parents and the
    pages each holds directly or below."""

    nodes: list[int] = field(default_factory=list)
    parents: dict[int, int | None] = field(default_factory=dict)
    pages: dict[int, int] = field(default_factory=dict)
    total: int = 0


def reachable_page_count(document: pymupdf.Document, limit: int | None = None) -> int:
    """The leaves (`/Type /Page`) that the page tree reaches through its kids, each object once.

    Walks with a stack, so neither depth nor cycles matter; stops once more than `limit` pages are found.
    """
    if not document.is_pdf:
        return document.page_count
    return _walk(document, limit).total


def correct_page_counts(document: pymupdf.Document) -> tuple[int, int]:
    """The page count the document states and the pages its tree reaches; where the tree reaches more, the
    `/Count` of every inner node is set, in memory, to what it holds, so that MuPDF loads every page."""
    stated = document.page_count
    if not document.is_pdf:
        return stated, stated
    tree = _walk(document, None)
    if tree.total > stated:
        for node in reversed(tree.nodes):
            parent = tree.parents[node]
            if parent is not None:
                tree.pages[parent] += tree.pages[node]
        for node in tree.nodes:
            document.xref_set_key(node, "Count", str(tree.pages[node]))
    return stated, tree.total


def _walk(document: pymupdf.Document, limit: int | None) -> _PageTree:
    tree = _PageTree()
    kind, value = document.xref_get_key(document.pdf_catalog(), "Pages")
    if kind != "xref":
        return tree
    objects = document.xref_length()
    pending: list[tuple[int, int | None]] = [(xref, None) for xref in _references(value)]
    seen: set[int] = set()
    while pending and (limit is None or tree.total <= limit):
        xref, parent = pending.pop()
        if xref in seen or not 0 < xref < objects:
            continue
        seen.add(xref)
        if _key(document, xref, "Type")[1] == "/Page":
            tree.total += 1
            if parent is not None:
                tree.pages[parent] += 1
            continue
        kind, kids = _key(document, xref, "Kids")
        if kind != "array":
            continue
        tree.nodes.append(xref)
        tree.parents[xref] = parent
        tree.pages[xref] = 0
        # Reversed onto the stack, so pages are met in document order.
        pending.extend((kid, xref) for kid in reversed(_references(kids)))
    return tree


def _key(document: pymupdf.Document, xref: int, key: str) -> tuple[str, str]:
    try:
        return document.xref_get_key(xref, key)
    except pymupdf.mupdf.FzErrorBase:  # a kid missing from the file is no page, as for MuPDF
        return "null", "null"


def _references(text: str) -> list[int]:
    return [int(number) for number in _REFERENCE.findall(text)]
