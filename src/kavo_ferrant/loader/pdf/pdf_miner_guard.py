"""Bounds and errors of the loaders that read a PDF through pdfminer (pdfminer.six and pdfplumber).

pdfminer is pure Python, and what it does per byte, per row, per reference or per token has no bound of
its own. A guarded loader therefore reads each file in a worker process whose memory and processor time
the operating system bounds, and gets the elements back. Within the worker, pdfminer's own decoding
counts every stage of every stream it reads against a budget per stream and per document, and the bytes
its predictors undo against a budget of their own, and plain faults (reference loops, rows wider than
their stream) are refused before they cost anything (see `pdf_miner_streams`).
"""

from __future__ import annotations

import math
import os
from abc import abstractmethod
from collections.abc import Iterator
from contextlib import contextmanager
from typing import Any

import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger, not to stdout)
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.loader_sources import file_size
from kavo_ferrant.utils.limited_worker import (
    CallFailed,
    LimitedWorkers,
    LimitReached,
    Limits,
    WorkerDied,
    grant_processor_seconds,
)
from kavo_ferrant.utils.setting_checks import check_count, check_reading_limits

# Content streams of real pages stay within a few megabytes; a picture is not decoded by these loaders.
DEFAULT_MAX_STREAM_BYTES = 64 * 1024**2
DEFAULT_MAX_DOCUMENT_STREAM_BYTES = 1024**3
# pdfminer undoes a predictor at about a second per megabyte; the cross-reference streams of a file of a
# million objects hold about six.
DEFAULT_MAX_PREDICTOR_BYTES = 8 * 1024**2

# The reading's own limits by default. Its processor time starts at a few seconds and grows with every page
# read, up to a bound scaled by the file's size: a hostile page ends within seconds, and a long document
# reads on. The ten shared laws take at most 0.15 s a page and 34 s a megabyte in one pdfminer pass, and
# 30 MB of memory beside the worker's own.
_BASE_READING_SECONDS = 5
_READING_SECONDS_PER_PAGE = 2
_READING_SECONDS_PER_BYTE_AND_PASS = 100 / 1_000_000
_BASE_READING_MEMORY_BYTES = 384 * 1024**2
_READING_MEMORY_PER_BYTE = 64

# What the refusal offers: room enough for the densest real pages measured, about 35 s for one page.
_SECONDS_ROOM = 60
_SECONDS_ROOM_FACTOR = 10
_MEMORY_ROOM = 4

_SETTINGS = ("max_stream_bytes", "max_document_stream_bytes", "max_predictor_bytes")

# The server holds what its children read with; the PyMuPDF reader, which takes this module's bounds, does not
# import pdfminer's decoding or pdfplumber.
_workers = LimitedWorkers(preload=(
    "kavo_ferrant.loader.pdf.pdf_miner_streams",
    "kavo_ferrant.loader.pdf.pdf_miner_loader",
    "kavo_ferrant.loader.pdf.pdf_miner_word_loader",
    "kavo_ferrant.loader.pdf.pdf_plumber_loader",
    "kavo_ferrant.loader.pdf.text_inject_pdf_plumber_loader",
))


class PDFMinerGuardedLoader(BaseLoader):
    """A loader that reads PDFs through pdfminer in a worker process, its decoding bounded while it reads.

    `max_reading_seconds` bounds the processor time of reading one file and `max_reading_memory_bytes` the
    memory the reading adds to the worker's own. By default the reading may take 5 s, and 2 s more for each
    page read, up to 5 s and 100 s a megabyte of file for each pdfminer pass the loader makes; and 384 MiB
    and 64 bytes for each byte of the file. `max_stream_bytes`
    bounds the decoded bytes of each stage of one stream, `max_document_stream_bytes` those of all the
    stages of all the streams of one file, and `max_predictor_bytes` the bytes that predictors undo in one
    file. Past any of them, `PDFTooLargeError` names the file and the limit.
    """

    file_error = UnreadablePDFError

    # How many times the loader has pdfminer read a file; the time a reading may take grows with it.
    _PDFMINER_PASSES = 1

    def __init__(
        self,
        max_stream_bytes: int = DEFAULT_MAX_STREAM_BYTES,
        max_document_stream_bytes: int = DEFAULT_MAX_DOCUMENT_STREAM_BYTES,
        max_predictor_bytes: int = DEFAULT_MAX_PREDICTOR_BYTES,
        max_reading_seconds: float | None = None,
        max_reading_memory_bytes: int | None = None,
    ) -> None:
        for name, value in zip(_SETTINGS, (max_stream_bytes, max_document_stream_bytes, max_predictor_bytes)):
            check_count(name, value, 1)
        check_reading_limits(max_reading_seconds, max_reading_memory_bytes)
        self.max_stream_bytes = max_stream_bytes
        self.max_document_stream_bytes = max_document_stream_bytes
        self.max_predictor_bytes = max_predictor_bytes
        self.max_reading_seconds = max_reading_seconds
        self.max_reading_memory_bytes = max_reading_memory_bytes

    def _read_in_worker(self, source: str, *arguments: Any) -> Any:
        """What `self._read(source, *arguments)` gives, run in a worker within the reading's limits."""
        limits = self._limits(source)
        try:
            return _workers.run(self._read, (source, *arguments), limits)
        except LimitReached as reached:
            raise PDFTooLargeError(
                f"Refusing to read {source!r}: {_limit_text(reached, limits)}",
                component=type(self).__name__,
            ) from None
        except WorkerDied as died:
            raise UnreadablePDFError(
                f"Cannot read {source!r}: pdfminer's reading of it failed ({died}). Save the file again with a "
                "PDF program, or load it with PyMuPDFLoader.",
                component=type(self).__name__,
            ) from None
        except CallFailed as failed:
            raise UnreadablePDFError(
                f"Cannot read {source!r}: its reading raised {failed}, an error that cannot be sent back from "
                "the reading worker. Make the error picklable to see it here, or load the file with PyMuPDFLoader.",
                component=type(self).__name__,
                error=failed,
            ) from None

    @abstractmethod
    def _read(self, source: str, *arguments: Any) -> Any:
        """The loader's reading of the file, as the worker runs it."""

    def _limits(self, source: str) -> Limits:
        return reading_limits(source, self._PDFMINER_PASSES, self.max_reading_seconds, self.max_reading_memory_bytes)

    @contextmanager
    def _reading(self, source: str) -> Iterator[None]:
        """Within the block, pdfminer decodes within the budget, and its failures on a broken page tree
        become the loader's own error. A refusal is raised even where pdfminer or pdfplumber caught it."""
        from kavo_ferrant.loader.pdf.pdf_miner_streams import DecodingBudget, decoding_budget

        budget = DecodingBudget(
            source,
            type(self).__name__,
            self.max_stream_bytes,
            self.max_document_stream_bytes,
            self.max_predictor_bytes,
        )
        with decoding_budget(budget):
            try:
                yield
            except Exception as error:
                if budget.refusal is not None:
                    raise budget.refusal from None
                damaged = budget.damaged(error)
                if damaged is not None:
                    raise damaged from error
                self._raise_unreachable(source, error)
                raise
        if budget.refusal is not None:
            raise budget.refusal

    def _raise_unreachable(self, source: str, error: Exception) -> None:
        from pdfplumber.utils.exceptions import MalformedPDFException, PdfminerException

        if isinstance(error, (RecursionError, PdfminerException, MalformedPDFException)):
            # pdfplumber raises its own errors while handling pdfminer's, or its own recursion's.
            if not isinstance(error, RecursionError) and not isinstance(error.__context__, RecursionError):
                return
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
    from kavo_ferrant.loader.pdf.pymupdf_bounds import mupdf_page_count

    found = mupdf_page_count(source, component)
    if found:
        raise UnreadablePDFError(
            f"Cannot read {source!r}: pdfminer reaches none of its {found} page(s), so its cross-reference "
            "table is probably broken. Save the file again with a PDF program (which rebuilds the table), "
            "or load it with PyMuPDFLoader.",
            component=component,
        )


def page_read() -> None:
    """A page is read: the reading may take a little longer (see `PDFMinerGuardedLoader`)."""
    grant_processor_seconds(_READING_SECONDS_PER_PAGE)


def reading_limits(
    source: str, passes: int, max_reading_seconds: float | None, max_reading_memory_bytes: int | None,
    size: int | None = None,
) -> Limits:
    """The worker's bounds for reading the file at `source` (of `size` bytes where given) in `passes` passes,
    the settings' where they are given, else the defaults that `PDFMinerGuardedLoader` states."""
    if size is None:
        size = file_size(source)
    memory = max_reading_memory_bytes
    if memory is None:
        memory = _BASE_READING_MEMORY_BYTES + _READING_MEMORY_PER_BYTE * size
    if max_reading_seconds is not None:
        seconds = math.ceil(max_reading_seconds)
        return Limits(memory, seconds, seconds)
    most = _BASE_READING_SECONDS + passes * _READING_SECONDS_PER_BYTE_AND_PASS * size
    return Limits(memory, _BASE_READING_SECONDS, math.ceil(most))


def _limit_text(reached: LimitReached, limits: Limits) -> str:
    """What limit the reading reached and a setting that gives it room, for a genuine document."""
    if reached.limit == "memory":
        return (
            f"its reading needed more than {limits.memory_bytes} bytes of memory, the limit of "
            f"max_reading_memory_bytes. If the file is a genuine document, load it with "
            f"max_reading_memory_bytes={_MEMORY_ROOM * limits.memory_bytes} (or more); otherwise check where "
            "it came from."
        )
    if reached.limit == "time":
        return (
            f"its reading did not end within {reached.seconds:.0f} seconds, the wait that max_reading_seconds "
            f"allows ({limits.max_processor_seconds} s of processor time), and it had stopped using the processor. "
            "It may wait on something other than the file's content; if the machine is only very busy, raise "
            "max_reading_seconds."
        )
    room = max(_SECONDS_ROOM, _SECONDS_ROOM_FACTOR * math.ceil(reached.seconds))
    return (
        f"its reading took {reached.seconds:.1f} processor seconds, past the limit of max_reading_seconds. "
        f"pdfminer's layout analysis of a dense page (a large table) can take a minute: if the file is a genuine "
        f"document, load it with max_reading_seconds={room} (or more); otherwise check where it came from."
    )


def loader_settings(loader: Any) -> dict[str, int]:
    """The budget settings of a guarded loader, to hand to another it runs."""
    return {name: getattr(loader, name) for name in _SETTINGS}
