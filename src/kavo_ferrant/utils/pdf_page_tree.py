"""The pages of a PDF as a reader that walks its page tree finds them, rather than read from its `/Count`.

The count a page tree states can lie: a `/Count` of 1 over 100,000 pages passes a page limit, and a reader
that walks the kids (pdfminer) then reads every page, while one that trusts the count (MuPDF) loses pages
without a word. pdfminer follows `/Kids` arrays stored as objects of their own, takes a node's `/type` where
it has no `/Type`, and when the tree yields no page, reads every page object of the file.
"""

from __future__ import annotations

import re
from dataclasses import dataclass, field

import pymupdf

_REFERENCE = re.compile(r"(\d+)\s+\d+\s+R\b")


class ReferenceLoopError(ValueError):
    """A reference in the page tree leads, through the objects it names, back to itself."""

    def __init__(self, objid: int) -> None:
        super().__init__(f"a reference loop at object {objid}")
        self.objid = objid


@dataclass
class _PageTree:
    """The inner nodes of a page tree in the order a depth-first walk meets them, with their parents and the
    pages each holds directly or below."""

    nodes: list[int] = field(default_factory=list)
    parents: dict[int, int | None] = field(default_factory=dict)
    pages: dict[int, int] = field(default_factory=dict)
    total: int = 0
    # The kids each inner node reaches first, in order; whether a kid was named again, and whether one
    # leads back to a node above it (MuPDF refuses such a tree).
    kept: dict[int, list[int]] = field(default_factory=dict)
    repeated: bool = False
    cyclic: bool = False


def reachable_page_count(document: pymupdf.Document, limit: int | None = None) -> int:
    """The leaves (`/Type /Page`) that the page tree reaches through its kids, each object once; when it
    reaches none, the page objects of the file.

    Walks with a stack, so neither depth nor cycles of kids matter; stops once more than `limit` pages are
    found. A `/Kids` reference that leads back to itself is a `ReferenceLoopError`.
    """
    if not document.is_pdf:
        return document.page_count
    return _walk(document, limit).total or page_object_count(document, limit)


def page_object_count(document: pymupdf.Document, limit: int | None = None) -> int:
    """The objects of the file that are pages (`/Type /Page` dictionaries), in the tree or not; stops once
    more than `limit` are found."""
    count = 0
    for xref in range(1, document.xref_length()):
        if limit is not None and count > limit:
            break
        if _key(document, xref, "Type")[1] == "/Page" and not document.xref_is_stream(xref):
            count += 1
    return count


def correct_page_counts(document: pymupdf.Document) -> tuple[int, int]:
    """The page count the document states and the pages its tree reaches, each page object once; where
    they differ, the `/Count` of every inner node is set, in memory, to what it holds, so that MuPDF loads
    every page. A tree that names a kid again (ten times at each of six levels states a million pages over
    one) keeps, in memory, each kid where it is first named."""
    stated = document.page_count
    if not document.is_pdf:
        return stated, stated
    try:
        tree = _walk(document, None)
    except ReferenceLoopError:
        return stated, stated  # MuPDF refuses such a tree itself
    if tree.repeated and not tree.cyclic:
        for node in tree.nodes:
            document.xref_set_key(node, "Kids", "[" + " ".join(f"{kid} 0 R" for kid in tree.kept[node]) + "]")
    if tree.total > stated or (tree.repeated and not tree.cyclic):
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
    # An inner node's number comes off the stack again, negated, once its kids are walked: a kid met again
    # before that lies above itself.
    pending: list[tuple[int, int | None]] = [(xref, None) for xref in _references(value)]
    seen: set[int] = set()
    walked: set[int] = set()
    while pending and (limit is None or tree.total <= limit):
        xref, parent = pending.pop()
        if xref < 0:
            walked.add(-xref)
            continue
        if xref in seen or not 0 < xref < objects:
            if xref in seen:
                tree.repeated = True
                tree.cyclic |= xref not in walked
            continue
        seen.add(xref)
        if parent is not None:
            tree.kept[parent].append(xref)
        if _node_type(document, xref) == "/Page":
            walked.add(xref)
            tree.total += 1
            if parent is not None:
                tree.pages[parent] += 1
            continue
        kids = _kids(document, xref)
        if kids is None:
            walked.add(xref)
            continue
        tree.nodes.append(xref)
        tree.parents[xref] = parent
        tree.pages[xref] = 0
        tree.kept[xref] = []
        pending.append((-xref, None))
        # Reversed onto the stack, so pages are met in document order.
        pending.extend((kid, xref) for kid in reversed(_references(kids)))
    return tree


def _node_type(document: pymupdf.Document, xref: int) -> str:
    kind, value = _key(document, xref, "Type")
    return _key(document, xref, "type")[1] if kind == "null" else value


def _kids(document: pymupdf.Document, xref: int) -> str | None:
    """The node's `/Kids` array, followed through the objects that hold it; None for a node without one."""
    kind, value = _key(document, xref, "Kids")
    followed: set[int] = set()
    while kind == "xref":
        references = _references(value)
        held = references[0] if references else 0
        if held in followed:
            raise ReferenceLoopError(held)
        if not 0 < held < document.xref_length():
            return None
        followed.add(held)
        value = _object(document, held)
        kind = "xref" if _REFERENCE.fullmatch(value) else "array" if value.startswith("[") else "other"
    return value if kind == "array" else None


def _object(document: pymupdf.Document, xref: int) -> str:
    try:
        return document.xref_object(xref, compressed=True).strip()
    except pymupdf.mupdf.FzErrorBase:
        return "null"


def _key(document: pymupdf.Document, xref: int, key: str) -> tuple[str, str]:
    try:
        return document.xref_get_key(xref, key)
    except pymupdf.mupdf.FzErrorBase:  # a kid missing from the file is no page, as for MuPDF
        return "null", "null"


def _references(text: str) -> list[int]:
    return [int(number) for number in _REFERENCE.findall(text)]
