"""The bounds of a PyMuPDF reading: the decoded size of the streams MuPDF draws the pages from, and the
reading worker's memory and processor time.

MuPDF decodes a content stream whole before it draws it, and builds its text page from all of it: a
stream of a few kilobytes that inflates a thousandfold costs gigabytes of the process that reads it.
Before each page is drawn, the streams it draws (its content, the forms it and its annotations'
appearances show) are counted against the per-stream and per-document budgets of decoded bytes that
the pdfminer loaders have. A file whose drawn streams stay small enough that even the densest text in
them keeps within the reading's memory bound is read in the host, at full speed; once they grow past
that, or a stream is in a filter that only MuPDF decodes, the reading starts again in the reading worker
that the pdfminer loaders use, under the same memory and processor bounds.
Past any of them, `PDFTooLargeError` names the file and the setting.
"""

from __future__ import annotations

import math
import re
import zlib
from collections.abc import Callable, Iterator
from dataclasses import dataclass, field
from typing import Any

import pymupdf

from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.pdf.pdf_miner_streams import DecodingBudget
from kavo_ferrant.loader.pdf.pdf_miner_guard import _limit_text, _workers
from kavo_ferrant.loader.pdf.pdf_miner_guard import reading_limits as guarded_reading_limits
from kavo_ferrant.utils.limited_worker import CallFailed, LimitReached, Limits, WorkerDied

_REFERENCE = re.compile(r"(\d+)\s+\d+\s+R\b")
# MuPDF's words for an allocation that the worker's memory bound refused.
_ALLOCATION_FAILED = re.compile(r"\b(?:m|re|c)alloc \(\d+ bytes\) failed|out of memory")
_FLATE = ("/FlateDecode", "/Fl")
# The filter entry of a stream's dictionary: a name, an array of names, or a reference.
_FILTER = re.compile(r"/Filter\s*(\[[^\]]*\]|/[^\s/\[\]<>()]+|\d+\s+\d+\s+R)")
_LENGTH = re.compile(r"/Length\s+(\d+)\b(?!\s+\d+\s+R)")
_PIECE = 1 << 20
# Deflate gives at most about 1,032 bytes for one; a stream of several stages is decoded by MuPDF at any length.
_MOST_INFLATION = 1032
# What MuPDF holds for each decoded byte of the densest text it draws (streams of short shows of text):
# 14 to 29 bytes, measured on such streams of 3 to 50 MiB.
_MUPDF_BYTES_PER_DRAWN_BYTE = 32


def reading_limits(source: str, max_reading_seconds: float | None, max_reading_memory_bytes: int | None) -> Limits:
    """The worker's bounds for reading the file: those of a pdfminer reading of one pass."""
    return guarded_reading_limits(source, 1, max_reading_seconds, max_reading_memory_bytes)


def host_reading_bytes(source: str, max_reading_memory_bytes: int | None) -> int:
    """The most decoded bytes of drawn streams that a reading in the host may take on."""
    return reading_limits(source, None, max_reading_memory_bytes).memory_bytes // _MUPDF_BYTES_PER_DRAWN_BYTE


def read_in_worker(read: Callable[..., Any], arguments: tuple[Any, ...], source: str, component: str, limits: Limits) -> Any:
    """`read(*arguments)` run in the reading worker within `limits`, its failures the loader's errors."""
    try:
        return _workers.run(_allocations_as_memory, (read, arguments), limits)
    except LimitReached as reached:
        raise PDFTooLargeError(f"Refusing to read {source!r}: {_reached_text(reached, limits)}", component=component) from None
    except WorkerDied as died:
        raise UnreadablePDFError(
            f"Cannot read {source!r}: PyMuPDF's reading of it failed ({died}). Save the file again with a PDF "
            "program, or load it with PDFMinerLoader.",
            component=component,
        ) from None
    except CallFailed as failed:
        raise UnreadablePDFError(
            f"Cannot read {source!r}: its reading raised {failed}, an error that cannot be sent back from the "
            "reading worker.",
            component=component,
            error=failed,
        ) from None


def _reached_text(reached: LimitReached, limits: Limits) -> str:
    if reached.limit != "processor":
        return _limit_text(reached, limits)
    return (
        f"its reading took {reached.seconds:.1f} processor seconds, past the limit of max_reading_seconds. If "
        f"the file is a genuine document, load it with max_reading_seconds={10 * max(6, math.ceil(reached.seconds))} "
        "(or more); otherwise check where it came from."
    )


def _allocations_as_memory(read: Callable[..., Any], arguments: tuple[Any, ...]) -> Any:
    """The reading; an allocation that MuPDF could not make within the worker's bound is its memory limit,
    not the file's damage."""
    try:
        return read(*arguments)
    except Exception as error:
        chain: BaseException | None = error
        while chain is not None:
            if _ALLOCATION_FAILED.search(str(chain)):
                raise MemoryError(str(chain)) from error
            chain = chain.__cause__ or chain.__context__
        raise


@dataclass
class StreamBudget:
    """The decoded bytes of the streams one file's pages are drawn from, each stream counted once."""

    source: str
    component: str
    max_stream_bytes: int
    max_document_bytes: int
    decoded: int = 0
    counted: set[int] = field(default_factory=set)

    def check_page(self, page: pymupdf.Page, may_decode: bool) -> bool:
        """Refuse the file before the page is drawn where the streams it draws decode past a budget; whether
        every stream was measured (see `_decoded_size`)."""
        document = page.parent
        measured = True
        for xref in _drawn_streams(page):
            if xref in self.counted:
                continue
            self.counted.add(xref)
            limit = min(self.max_stream_bytes, self.max_document_bytes - self.decoded) + 1
            size = _decoded_size(document, xref, limit, may_decode)
            if size is None:
                measured = False
                continue
            if size > self.max_stream_bytes:
                self._refuse(f"object {xref} decodes to more than {self.max_stream_bytes} bytes", "max_stream_bytes")
            self.decoded += size
            if self.decoded > self.max_document_bytes:
                self._refuse(f"its streams decode to more than {self.max_document_bytes} bytes", "max_document_stream_bytes")
        return measured

    def _refuse(self, what: str, setting: str) -> None:
        # The pdfminer loaders' words for the same refusal.
        DecodingBudget(self.source, self.component, self.max_stream_bytes, self.max_document_bytes, 0).refuse(what, setting)


def _drawn_streams(page: pymupdf.Page) -> list[int]:
    """The page's content streams, the forms its resources hold, and its annotations' normal appearances."""
    document = page.parent
    streams = list(page.get_contents())
    streams.extend(entry[0] for entry in page.get_xobjects())
    for xref, _, _ in page.annot_xrefs():
        kind, value = document.xref_get_key(xref, "AP/N")
        if kind in ("xref", "dict"):
            streams.extend(int(number) for number in _REFERENCE.findall(value))
    objects = document.xref_length()
    return [xref for xref in streams if 0 < xref < objects]


def _decoded_size(document: pymupdf.Document, xref: int, limit: int, may_decode: bool) -> int | None:
    """The stream's decoded size, or a size past `limit` once it decodes past it; None for a stream in other
    filters than Flate where `may_decode` is false. A stream of one Flate stage too short to decode past the
    limit is decoded by MuPDF; a longer one, or one of several stages, is inflated piece by piece, so that a
    bomb costs no more than a piece. Outside the worker, nothing else is decoded."""
    # One look at the stream's dictionary: a look per key costs more than the decoding of most streams.
    dictionary = document.xref_object(xref, compressed=True)
    filters = _FILTER.search(dictionary)
    if filters is None:
        return len(document.xref_stream_raw(xref) or b"")
    stages = 0 if "/DecodeParms" in dictionary else _flate_stages(filters.group(1))
    if not stages:
        return len(document.xref_stream(xref) or b"") if may_decode else None
    length = _LENGTH.search(dictionary)
    if stages == 1 and length is not None and int(length.group(1)) * _MOST_INFLATION <= limit:
        return len(document.xref_stream(xref) or b"")
    return _inflated_size(document.xref_stream_raw(xref) or b"", stages, limit)


def _flate_stages(filters: str) -> int:
    """How many Flate stages the filter names, or 0 where it names another filter (or an object)."""
    names = re.findall(r"/[^\s/\[\]<>()]+|\d+\s+\d+\s+R", filters)
    return len(names) if names and all(name in _FLATE for name in names) else 0


def _inflated_size(data: bytes, stages: int, limit: int) -> int:
    """The size of `data` inflated `stages` times, counted piece by piece up to a size past `limit`."""
    inflaters = [zlib.decompressobj() for _ in range(stages)]
    size = 0
    try:
        for piece in _inflated_pieces(data, inflaters):
            size += len(piece)
            if size > limit:
                return size
    except zlib.error:
        pass  # MuPDF draws what a damaged stream gave before the damage
    return size


def _inflated_pieces(data: bytes, inflaters: list[Any]) -> Iterator[bytes]:
    inflater, rest = inflaters[0], inflaters[1:]
    piece = inflater.decompress(data, _PIECE)
    while piece:
        if rest:
            yield from _inflated_pieces(piece, rest)
        else:
            yield piece
        piece = inflater.decompress(inflater.unconsumed_tail, _PIECE)
