"""Bounds and errors of the loaders that read a PDF through pdfminer (pdfminer.six and pdfplumber).

pdfminer inflates each stream whole, in memory: a few hundred kilobytes of compressed spaces become
hundreds of megabytes. Before pdfminer opens a file, its streams are inflated here piece by piece, and
counted without being kept, against a budget per stream and per document.
"""

from __future__ import annotations

import io
import re
import zlib
from collections.abc import Iterable, Iterator
from contextlib import contextmanager
from typing import Any

import pymupdf
from pdfminer.lzw import LZWDecoder
from pdfplumber.utils.exceptions import PdfminerException

import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger, not to stdout)
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.utils.setting_checks import check_count

# Content streams of real pages stay within a few megabytes; a picture is not inflated by these loaders.
DEFAULT_MAX_STREAM_BYTES = 64 * 1024**2
DEFAULT_MAX_DOCUMENT_STREAM_BYTES = 1024**3

_FLATE = frozenset({"FlateDecode", "Fl"})
_LZW = frozenset({"LZWDecode", "LZW"})
_NAME = re.compile(r"/([^\s/\[\]<>()]+)")
_PIECE = 1024**2


class PDFMinerGuardedLoader(BaseLoader):
    """A loader that reads PDFs through pdfminer, with the inflation budget checked before each load.

    `max_stream_bytes` bounds the inflated bytes of one stream and `max_document_stream_bytes` those of
    all the streams of one file; past either, `PDFTooLargeError` names the file and the limit.
    """

    def __init__(
        self,
        max_stream_bytes: int = DEFAULT_MAX_STREAM_BYTES,
        max_document_stream_bytes: int = DEFAULT_MAX_DOCUMENT_STREAM_BYTES,
    ) -> None:
        for name, value in (
            ("max_stream_bytes", max_stream_bytes),
            ("max_document_stream_bytes", max_document_stream_bytes),
        ):
            check_count(name, value, 1)
        self.max_stream_bytes = max_stream_bytes
        self.max_document_stream_bytes = max_document_stream_bytes

    def _check_inflation(self, source: str) -> None:
        check_inflated_streams(source, self.max_stream_bytes, self.max_document_stream_bytes, type(self).__name__)

    @contextmanager
    def _reading(self, source: str) -> Iterator[None]:
        """The budget checked first; within the block, pdfminer's failures on a broken page tree become the
        loader's own error."""
        self._check_inflation(source)
        try:
            yield
        except (RecursionError, PdfminerException) as error:
            # pdfplumber raises its own error while handling pdfminer's.
            if not isinstance(error, RecursionError) and not isinstance(error.__context__, RecursionError):
                raise
            raise UnreadablePDFError(
                f"Cannot read {source!r}: its page tree or objects nest deeper than pdfminer follows. "
                "Save the file again with a PDF program, or load it with PyMuPDFLoader.",
                component=type(self).__name__,
                error=error,
            ) from None


def check_pages_reached(source: str, pages: int, component: str) -> None:
    """UnreadablePDFError when pdfminer reached no page of a PDF in which MuPDF, after its repair, finds some:
    an empty result from such a file would pass for a document without text."""
    if pages:
        return
    try:
        with pymupdf.open(source, filetype="pdf") as document:
            found = document.page_count
    except (pymupdf.FileDataError, RuntimeError):
        return
    if found:
        raise UnreadablePDFError(
            f"Cannot read {source!r}: pdfminer reaches none of its {found} page(s), so its cross-reference "
            "table is probably broken. Save the file again with a PDF program (which rebuilds the table), "
            "or load it with PyMuPDFLoader.",
            component=component,
        )


def check_inflated_streams(source: str, max_stream_bytes: int, max_document_bytes: int, component: str) -> None:
    """PDFTooLargeError when a stream of the PDF at `source` inflates past `max_stream_bytes`, or all of them
    past `max_document_bytes`. Pictures are left out: the pdfminer loaders never inflate them."""
    try:
        document = pymupdf.open(source, filetype="pdf")
    except (pymupdf.FileDataError, RuntimeError):
        return  # pdfminer reports a file it cannot open in its own words
    total = 0
    with document, _quiet_mupdf():
        for xref in range(1, document.xref_length()):
            filters = _counted_filters(document, xref)
            if not filters:
                continue
            remaining = max_document_bytes - total
            size = _inflated_size(document.xref_stream_raw(xref), filters, min(max_stream_bytes, remaining) + 1)
            if size > max_stream_bytes:
                what = f"object {xref} inflates to more than {max_stream_bytes} bytes"
                raise _too_large(source, what, "max_stream_bytes", component)
            total += size
            if total > max_document_bytes:
                raise _too_large(
                    source,
                    f"its streams inflate to more than {max_document_bytes} bytes",
                    "max_document_stream_bytes",
                    component,
                )


@contextmanager
def _quiet_mupdf() -> Iterator[None]:
    # Every object number is visited, the holes of a sparse table too, each of which MuPDF would report.
    shown = pymupdf.TOOLS.mupdf_display_errors()
    pymupdf.TOOLS.mupdf_display_errors(False)
    try:
        yield
    finally:
        pymupdf.TOOLS.mupdf_display_errors(shown)


def _counted_filters(document: pymupdf.Document, xref: int) -> list[str]:
    """The leading Flate and LZW filters of a stream that is not a picture (none for other objects)."""
    try:
        if not document.xref_is_stream(xref) or document.xref_get_key(xref, "Subtype")[1] == "/Image":
            return []
        filters = _NAME.findall(document.xref_get_key(xref, "Filter")[1])
    except pymupdf.mupdf.FzErrorBase:  # an object missing from the file
        return []
    counted: list[str] = []
    for name in filters:
        if name not in _FLATE and name not in _LZW:
            break
        counted.append(name)
    return counted


def _inflated_size(raw: bytes, filters: list[str], budget: int) -> int:
    """The bytes that the filters make of `raw`, counted up to `budget` (a larger result stops there)."""
    pieces: Iterable[bytes] = (raw,)
    for name in filters[:-1]:
        # A middle stage is kept, but never beyond the budget: pdfminer holds each stage whole as well.
        kept = _take(_decoded(pieces, name), budget)
        if len(kept) >= budget:
            return budget
        pieces = (kept,)
    size = 0
    for piece in _decoded(pieces, filters[-1]):
        size += len(piece)
        if size >= budget:
            return budget
    return size


def _take(pieces: Iterable[bytes], budget: int) -> bytes:
    kept = bytearray()
    for piece in pieces:
        kept += piece
        if len(kept) >= budget:
            break
    return bytes(kept)


def _decoded(pieces: Iterable[bytes], name: str) -> Iterator[bytes]:
    if name in _LZW:
        # pdfminer's own decoder, which stops at corrupt data as pdfminer does.
        yield from LZWDecoder(io.BytesIO(b"".join(pieces))).run()
        return
    inflater = zlib.decompressobj()
    try:
        for data in pieces:
            while data and not inflater.eof:
                piece = inflater.decompress(data, _PIECE)
                if piece:
                    yield piece
                data = inflater.unconsumed_tail
        if tail := inflater.flush():
            yield tail
    except zlib.error:
        return  # damaged data: pdfminer recovers what it can, which is no more than came out so far


def _too_large(source: str, what: str, setting: str, component: str) -> PDFTooLargeError:
    return PDFTooLargeError(
        f"Refusing to read {source!r}: {what}, the limit of {setting}. "
        "The file may be a decompression bomb; check where it came from, or raise the limit.",
        component=component,
    )


def loader_settings(loader: Any) -> dict[str, int]:
    """The budget settings of a guarded loader, to hand to another it runs."""
    return {
        "max_stream_bytes": loader.max_stream_bytes,
        "max_document_stream_bytes": loader.max_document_stream_bytes,
    }
