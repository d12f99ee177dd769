"""The bounds of a PyMuPDF reading: the worker's memory, processor time and wall time, and the decoded size
of the streams MuPDF draws the pages from.

What MuPDF takes to draw a page has no bound that can be read off the file beforehand: a form drawn ten
times at each of six levels, a picture's cell tiled across a page, a stream inside a field's appearance,
a page tree that names the same kid ten times over. So every reading of a file runs in a warm reader
(`warm_worker`: a process started once with MuPDF loaded) that the system holds to the reading's memory
and processor limits, ended at its wall bound by the host, and started again after a reading that
overran. The file travels to it as the descriptor the door opened, read no further than its size then.
Within the reading, the streams each page runs as content (its own, and the forms, tiling patterns'
cells, soft masks' groups and Type 3 glyphs that its resources and its annotations' appearances hold, at
any depth) are counted, each once, against the per-stream and per-document settings of decoded bytes that
the pdfminer loaders have; a stream the count cannot look at is left to the reading's own limits.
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
from kavo_ferrant.utils.worker_calls import in_child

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

# The readers start with MuPDF alone: the modules a reading's function brings are imported with its call, and
# what they take is not counted as the reader's growth (see `warm_worker`).
_readers = WarmWorkers(preload=("kavo_ferrant.loader.pdf.pymupdf_bounds",))


def reading_limits(source: str, settings: object | None, size: int | None = None) -> Limits:
    """The worker's bounds for a MuPDF reading of the file (of `size` bytes where given), from the
    `max_reading_seconds` and `max_reading_memory_bytes` of `settings` (the loader, validator or router that
    reads; None, or a setting it lacks, for the default): the processor time of a pdfminer reading of one pass;
    the memory the setting gives, else that of a pdfminer reading with MuPDF's own base, which holds its store
    of decoded pictures and fonts and the address space its allocator reserves."""
    max_reading_seconds = getattr(settings, "max_reading_seconds", None)
    max_reading_memory_bytes = getattr(settings, "max_reading_memory_bytes", None)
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


def mupdf_page_count(source: str, component: str, settings: object | None = None) -> int | None:
    """The pages MuPDF finds in the file, after its repair; None where it cannot open it. Counted in the warm
    reader within the bounds of `settings`, or, within a reading's worker, under that reading's own bounds."""
    if in_child():
        with opened_file(source) as file:
            return _page_count_of(file.read())
    return read_in_worker(_page_count_of, (), source, component, reading_limits(source, settings))


def _page_count_of(data: bytes) -> int | None:
    try:
        with pymupdf.open(stream=data, filetype="pdf") as document:
            # An HTML page or a picture that MuPDF opens as what it holds has no page of a PDF.
            return int(document.page_count) if document.is_pdf else None
    except (RuntimeError, ValueError, pymupdf.mupdf.FzErrorBase):
        return None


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


def _raise_allocation_failure(error: BaseException) -> None:
    if _ALLOCATION_FAILED.search(str(error)):
        raise MemoryError(str(error)) from error


def _guarded(streams: Iterator[int]) -> Iterator[int]:
    """`streams` up to an object that MuPDF fails on: MuPDF draws what it can of it, within the reading's
    limits."""
    try:
        yield from streams
    except _STREAM_FAILURES as error:
        _raise_allocation_failure(error)


_mupdf = pymupdf.mupdf


class _DrawnStreams:
    """The streams that a document's pages run as content, each found once: a page's contents, and the
    forms, tiling patterns' cells, soft masks' groups and Type 3 glyphs that its resources (its own or
    inherited) hold at any depth, its annotations' normal appearances and what their resources hold.

    Every object is looked at once per document in each part it plays (a stream once whatever draws it;
    a dictionary once as resources, once as a graphics state, ...: a part taken first must not hide
    another), and a page's resources inherited from its tree are found through each node once, so the
    walk is linear in the file whatever its pages share."""

    def __init__(self) -> None:
        self.seen: set[tuple[str, int]] = set()
        self.nodes_walked: set[int] = set()

    def new_streams(self, page: pymupdf.Page) -> Iterator[int]:
        """The object numbers of the streams `page` runs that no page before it ran."""
        page_object = _mupdf.pdf_page_from_fz_page(page.this).obj()
        pending: list[Any] = []
        try:
            self._take_page_resources(page_object, pending)
        except _STREAM_FAILURES as error:
            _raise_allocation_failure(error)
        yield from _guarded(self._streams_of(_mupdf.pdf_dict_gets(page_object, "Contents"), pending))
        annotations = _mupdf.pdf_dict_gets(page_object, "Annots")
        for index in range(_mupdf.pdf_array_len(annotations)):
            yield from _guarded(self._appearance(_mupdf.pdf_array_get(annotations, index), pending))
        while pending:
            resources = pending.pop()
            for category, streams in _RESOURCE_STREAMS:
                entries = _mupdf.pdf_dict_gets(resources, category)
                for index in range(_mupdf.pdf_dict_len(entries)):
                    yield from _guarded(streams(self, _mupdf.pdf_dict_get_val(entries, index), pending))

    def _take_page_resources(self, page_object: Any, pending: list[Any]) -> None:
        """The page's resources, its own or its nearest ancestor's, to `pending` unless a page before took
        them: a node walked before has had them taken (or leads round to itself)."""
        node = page_object
        while _mupdf.pdf_is_dict(node):
            number = _mupdf.pdf_to_num(node)  # 0 for a node written into the one below it
            if number:
                if number in self.nodes_walked:
                    return
                self.nodes_walked.add(number)
            resources = _mupdf.pdf_dict_gets(node, "Resources")
            if _mupdf.pdf_is_dict(resources):
                self._take(resources, pending)
                return
            node = _mupdf.pdf_dict_gets(node, "Parent")

    def _appearance(self, annotation: Any, pending: list[Any]) -> Iterator[int]:
        yield from self._held_streams(annotation, pending, ("annotation", "AP"), ("appearance", "N"))

    def _form(self, entry: Any, pending: list[Any]) -> Iterator[int]:
        if _mupdf.pdf_to_name(_mupdf.pdf_dict_gets(entry, "Subtype")) == "Form":
            yield from self._streams_of(entry, pending)

    def _tiling_pattern(self, entry: Any, pending: list[Any]) -> Iterator[int]:
        if _mupdf.pdf_to_int(_mupdf.pdf_dict_gets(entry, "PatternType")) == 1:
            yield from self._streams_of(entry, pending)

    def _soft_mask_group(self, entry: Any, pending: list[Any]) -> Iterator[int]:
        yield from self._held_streams(entry, pending, ("graphics state", "SMask"), ("mask", "G"))

    def _type3_glyphs(self, entry: Any, pending: list[Any]) -> Iterator[int]:
        if not self._first_look(entry, "font") or _mupdf.pdf_to_name(_mupdf.pdf_dict_gets(entry, "Subtype")) != "Type3":
            return
        self._take(_mupdf.pdf_dict_gets(entry, "Resources"), pending)
        glyphs = _mupdf.pdf_dict_gets(entry, "CharProcs")
        if self._first_look(glyphs, "glyphs"):
            for index in range(_mupdf.pdf_dict_len(glyphs)):
                yield from self._streams_of(_mupdf.pdf_dict_get_val(glyphs, index), pending)

    def _held_streams(self, value: Any, pending: list[Any], *path: tuple[str, str]) -> Iterator[int]:
        """The streams at the end of `path` from `value`: the part each dictionary on the way plays, and
        the key of the next."""
        for part, key in path:
            if not self._first_look(value, part):
                return
            value = _mupdf.pdf_dict_gets(value, key)
        yield from self._streams_of(value, pending)

    def _streams_of(self, value: Any, pending: list[Any]) -> Iterator[int]:
        """The streams not looked at before among `value` (a stream, an array of them, or an appearance's
        dictionary of states), and their resources: whatever part a stream is met in first, one drawn as a
        form elsewhere runs what they hold."""
        if _mupdf.pdf_is_stream(value):
            values = [value]
        elif _mupdf.pdf_is_array(value):
            values = [_mupdf.pdf_array_get(value, index) for index in range(_mupdf.pdf_array_len(value))]
        elif _mupdf.pdf_is_dict(value) and self._first_look(value, "states"):
            values = [_mupdf.pdf_dict_get_val(value, index) for index in range(_mupdf.pdf_dict_len(value))]
        else:
            return
        for stream in values:
            if _mupdf.pdf_is_stream(stream) and self._first_look(stream, "stream"):
                yield _mupdf.pdf_to_num(stream)
                self._take(_mupdf.pdf_dict_gets(stream, "Resources"), pending)

    def _take(self, resources: Any, pending: list[Any]) -> None:
        if _mupdf.pdf_is_dict(resources) and self._first_look(resources, "resources"):
            pending.append(resources)

    def _first_look(self, value: Any, part: str) -> bool:
        """Whether `value` is met in `part` for the first time: an object not looked at so before, or a
        direct value, which is met with the one object that holds it."""
        if not _mupdf.pdf_is_indirect(value):
            return True
        key = (part, _mupdf.pdf_to_num(value))
        if key in self.seen:
            return False
        self.seen.add(key)
        return True


# What each kind of resource runs as content.
_RESOURCE_STREAMS: tuple[tuple[str, Callable[[_DrawnStreams, Any, list[Any]], Iterator[int]]], ...] = (
    ("XObject", _DrawnStreams._form),
    ("Pattern", _DrawnStreams._tiling_pattern),
    ("ExtGState", _DrawnStreams._soft_mask_group),
    ("Font", _DrawnStreams._type3_glyphs),
)


@dataclass
class StreamBudget:
    """The decoded bytes of the streams one file's pages are drawn from, each stream counted once."""

    source: str
    component: str
    max_stream_bytes: int
    max_document_bytes: int
    decoded: int = 0
    drawn: _DrawnStreams = field(default_factory=_DrawnStreams)

    def check_page(self, page: pymupdf.Page) -> None:
        """Refuse the file before the page is drawn where the streams it draws decode past a budget."""
        document = page.parent
        for xref in self.drawn.new_streams(page):
            limit = min(self.max_stream_bytes, self.max_document_bytes - self.decoded) + 1
            try:
                size = _decoded_size(document, xref, limit)
            except _STREAM_FAILURES as error:
                _raise_allocation_failure(error)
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
