"""What the DOCX loader takes from docx2python beyond its public entry point: the step at which
docx2python turns each content part into a tree, where the loader prepares the tree first, and
the parsed tree of the body. Every such name is used here and looked up at import."""

from __future__ import annotations

import contextlib
import contextvars
import importlib
from collections.abc import Callable, Iterator
from typing import Any

from lxml import etree

from kavo_ferrant.loader.office_package.reader_internals import ReaderInternals

_READER_MODULE = "docx2python.docx_reader"
_INTERNALS = ReaderInternals(
    "docx2python",
    "3.7.1",
    {_READER_MODULE: ("merge_elems", "DocxReader.file_of_type", "File.root_element")},
)
_preparing: contextvars.ContextVar[Callable[[etree._Element], None] | None] = contextvars.ContextVar("docx2python_preparing", default=None)


def require(component: str) -> None:
    """Refuse to load with a docx2python that lacks a name used here."""
    _INTERNALS.require(component)


@contextlib.contextmanager
def content_parts_prepared(prepare: Callable[[etree._Element], None]) -> Iterator[None]:
    """While the block runs in this context, every content part docx2python reads goes through
    `prepare` before docx2python merges its runs."""
    token = _preparing.set(prepare)
    try:
        yield
    finally:
        _preparing.reset(token)


def body_root(content: Any, component: str) -> etree._Element:
    """The parsed tree of the document's body."""
    return _INTERNALS.attribute(content, "docx_reader", component).file_of_type("officeDocument").root_element


_RELATIONSHIPS_NAMESPACE = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"


def _prepare_and_merge_elems(file: Any, tree: etree._Element) -> None:
    """Prepare a content part for the loader, then merge its runs as docx2python would.

    docx2python 3.7.1 merges runs with `elem.nsmap['r']`, a KeyError on a part that never
    declares the relationships prefix (several writers leave it out where no part of theirs
    links anything); declaring it first lets such parts load.
    """
    prepare = _preparing.get()
    if prepare is not None:
        prepare(tree)
    if "r" not in tree.nsmap:
        declared = {prefix for element in tree.iter(etree.Element) for prefix in element.nsmap}
        etree.cleanup_namespaces(tree, top_nsmap={"r": _RELATIONSHIPS_NAMESPACE}, keep_ns_prefixes=[*declared, "r"])
    _merge_elems(file, tree)


# docx2python calls merge_elems once per content part; the patch holds for the whole process,
# changes nothing for a part that declares the prefix, and moves elements only for this loader.
if not _INTERNALS.missing:
    _reader_module: Any = importlib.import_module(_READER_MODULE)
    # The library's own function, however often this module is loaded.
    _merge_elems = getattr(_reader_module.merge_elems, "__wrapped__", _reader_module.merge_elems)
    _prepare_and_merge_elems.__wrapped__ = _merge_elems  # type: ignore[attr-defined]
    _reader_module.merge_elems = _prepare_and_merge_elems
