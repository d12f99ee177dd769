"""The bounds of a PyMuPDF reading: the worker's memory, processor time and wall time, and the decoded size
of the streams MuPDF draws the pages from.

What MuPDF takes to draw a page has no bound that can be read off the file beforehand: a form drawn ten
times at each of six levels, a picture's cell tiled across a page, a stream inside a field's appearance,
a page tree that names the same kid ten times over. So every reading of a file runs in a warm reader
(`warm_worker`: a process started once with MuPDF loaded) that the system holds to the reading's memory
and processor limits, ended at its wall bound by the host, and started again after a reading that
overran. The file travels to it as the descriptor the door opened, read no further than its size then.
Within the reading, the streams each page draws (its content, its forms, its annotations' appearances)
are counted, each once, against the per-stream and per-document settings of decoded bytes that the
pdfminer loaders have; a stream the count cannot look at is left to the reading's own limits.
Past any bound, `PDFTooLargeError` names the file and the setting.
"""

from __future__ import annotations

import math
import re
import zlib
from collections.abc import Callable, Iterable, Iterator
from contextlib import contextmanager
from dataclasses import dataclass, field, replace
from typing import Any

import pymupdf

from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.loader_sources import opened_file
from kavo_ferrant.loader.pdf.pdf_miner_guard import _limit_text
from kavo_ferrant.loader.pdf.pdf_miner_guard import reading_limits as guarded_reading_limits
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc
from kavo_ferrant.utils.pymupdf_messages import _MessageRecords
from kavo_ferrant.utils.warm_worker import CallFailed, LimitReached, Limits, WarmWorkers, WorkerDied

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
# What MuPDF's errors on a stream it cannot decode, or an object it cannot find, are.
_STREAM_FAILURES = (RuntimeError, ValueError, pymupdf.mupdf.FzErrorBase)

# What a MuPDF reading takes beyond a pdfminer one: its store of decoded pictures and fonts, and the address
# space its allocator reserves (a law of 17 pages with its pictures takes about 500 MB). Near its bound MuPDF
# evicts and retries on every allocation, so a reading given too little crawls rather than fails.
MUPDF_READING_MEMORY_BYTES = 640 * 1024**2

_readers = WarmWorkers(preload=("kavo_ferrant.loader.pdf.pymupdf_bounds",))


def reading_limits(
    source: str, max_reading_seconds: float | None, max_reading_memory_bytes: int | None, size: int | None = None
) -> Limits:
    """The worker's bounds for reading the file (of `size` bytes where given): the processor time of a
    pdfminer reading of one pass; the memory of one with MuPDF's own base, which holds its store of decoded
    pictures and fonts and the address space its allocator reserves."""
    limits = guarded_reading_limits(source, 1, max_reading_seconds, max_reading_memory_bytes, size)
    if max_reading_memory_bytes is not None:
        return limits
    return replace(limits, memory_bytes=limits.memory_bytes + MUPDF_READING_MEMORY_BYTES)


def read_in_worker(
    read: Callable[..., Any], arguments: tuple[Any, ...], source: str, component: str, limits: Limits,
    data: bytes | None = None,
) -> Any:
    """`read(data, *arguments)` run in a warm reader within `limits`, `data` the bytes of the file at
    `source` (which travels as the descriptor the door opened) unless they are given (then sent with the
    call); its failures the loader's errors. MuPDF's messages reach the host's own routing where it set one;
    else they come as this library's records."""
    routed = not isinstance(getattr(pymupdf, "_g_out_message", None), _MessageRecords)
    try:
        with _failures_of_reading(source, component, limits):
            result, messages = _readers.run(_read_file, (source, read, arguments, routed, data), limits)
    except Exception as error:
        _pass_on(getattr(error, "mupdf_messages", ()))
        raise
    _pass_on(messages)
    return result


@contextmanager
def _failures_of_reading(source: str, component: str, limits: Limits) -> Iterator[None]:
    try:
        yield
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


def _pass_on(messages: Iterable[str]) -> None:
    for message in messages:
        pymupdf.message(message)


def _read_file(
    source: str, read: Callable[..., Any], arguments: tuple[Any, ...], kept_for_host: bool, data: bytes | None
) -> tuple[Any, list[str]]:
    """`read(data, *arguments)`, `data` where given, else the bytes of the file at `source` (up to its size
    when the door checked it), and MuPDF's messages where they are `kept_for_host` (else they are records of
    this library). An allocation that MuPDF could not make within the worker's bound is its memory limit,
    not the file's damage."""
    if data is None:
        with opened_file(source) as file:
            data = file.read()
    messages: list[str] = []
    try:
        # The elements are built in bulk, as in the host's load.
        with _messages_kept(messages, kept_for_host), paused_cyclic_gc():
            return read(data, *arguments), messages
    except Exception as error:
        error.mupdf_messages = messages  # type: ignore[attr-defined]
        chain: BaseException | None = error
        while chain is not None:
            if _ALLOCATION_FAILED.search(str(chain)):
                raise MemoryError(str(chain)) from error
            chain = chain.__cause__ or chain.__context__
        raise


class _KeptMessages:
    def __init__(self, messages: list[str]) -> None:
        self.messages = messages

    def write(self, text: str) -> None:
        text = text.rstrip("\n")
        if text:
            self.messages.append(text)

    def flush(self) -> None:
        """Nothing is buffered."""


@contextmanager
def _messages_kept(messages: list[str], kept: bool) -> Iterator[None]:
    if not kept:
        yield
        return
    previous = pymupdf._g_out_message
    pymupdf.set_messages(stream=_KeptMessages(messages))
    try:
        yield
    finally:
        pymupdf._g_out_message = previous


@dataclass
class StreamBudget:
    """The decoded bytes of the streams one file's pages are drawn from, each stream counted once."""

    source: str
    component: str
    max_stream_bytes: int
    max_document_bytes: int
    decoded: int = 0
    counted: set[int] = field(default_factory=set)

    def check_page(self, page: pymupdf.Page) -> None:
        """Refuse the file before the page is drawn where the streams it draws decode past a budget."""
        document = page.parent
        for xref in _drawn_streams(page):
            if xref in self.counted:
                continue
            self.counted.add(xref)
            limit = min(self.max_stream_bytes, self.max_document_bytes - self.decoded) + 1
            try:
                size = _decoded_size(document, xref, limit)
            except _STREAM_FAILURES as error:
                if _ALLOCATION_FAILED.search(str(error)):
                    raise MemoryError(str(error)) from error
                continue  # MuPDF draws what it can of it, within the reading's limits
            if size > self.max_stream_bytes:
                self._refuse(f"object {xref} decodes to more than {self.max_stream_bytes} bytes", "max_stream_bytes")
            self.decoded += size
            if self.decoded > self.max_document_bytes:
                self._refuse(f"its streams decode to more than {self.max_document_bytes} bytes", "max_document_stream_bytes")

    def _refuse(self, what: str, setting: str) -> None:
        # pdfminer's decoding stays out of the reader process until a refusal needs its words.
        from kavo_ferrant.loader.pdf.pdf_miner_streams import DecodingBudget

        # The pdfminer loaders' words for the same refusal.
        DecodingBudget(self.source, self.component, self.max_stream_bytes, self.max_document_bytes, 0).refuse(what, setting)


def _drawn_streams(page: pymupdf.Page) -> list[int]:
    """The page's content streams, the forms its resources hold, and the normal appearances of its
    annotations that are objects of their own (one written into the page's list has no number to look it
    up by)."""
    document = page.parent
    streams = list(page.get_contents())
    streams.extend(entry[0] for entry in page.get_xobjects())
    for xref, _, _ in page.annot_xrefs():
        if xref <= 0:
            continue
        try:
            kind, value = document.xref_get_key(xref, "AP/N")
        except _STREAM_FAILURES:
            continue
        if kind in ("xref", "dict"):
            streams.extend(int(number) for number in _REFERENCE.findall(value))
    objects = document.xref_length()
    return [xref for xref in streams if 0 < xref < objects]


def _decoded_size(document: pymupdf.Document, xref: int, limit: int) -> int:
    """The stream's decoded size, or a size past `limit` once it decodes past it. A stream of one Flate
    stage too short to decode past the limit, or in other filters, is decoded by MuPDF; a longer one, or one
    of several Flate stages, is inflated piece by piece, so that a bomb costs no more than a piece."""
    # One look at the stream's dictionary: a look per key costs more than the decoding of most streams.
    dictionary = document.xref_object(xref, compressed=True)
    filters = _FILTER.search(dictionary)
    if filters is None:
        return len(document.xref_stream_raw(xref) or b"")
    stages = 0 if "/DecodeParms" in dictionary else _flate_stages(filters.group(1))
    length = _LENGTH.search(dictionary)
    if not stages or (stages == 1 and length is not None and int(length.group(1)) * _MOST_INFLATION <= limit):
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
