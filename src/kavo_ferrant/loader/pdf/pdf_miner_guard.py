"""Bounds and errors of the loaders that read a PDF through pdfminer (pdfminer.six and pdfplumber).

pdfminer decodes each stream whole, in memory: a few hundred kilobytes of compressed spaces become
hundreds of megabytes. While a guarded loader reads a file, pdfminer's own decoding counts every stage of
every stream it reads against a budget per stream and per document, and the bytes its predictors undo
against a budget of their own (see `pdf_miner_streams`).
"""

from __future__ import annotations

from collections.abc import Iterator
from contextlib import contextmanager
from typing import Any

import pymupdf
from pdfplumber.utils.exceptions import PdfminerException

import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger, not to stdout)
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import UnreadablePDFError
from kavo_ferrant.loader.pdf.pdf_miner_streams import DecodingBudget, decoding_budget
from kavo_ferrant.utils.setting_checks import check_count

# Content streams of real pages stay within a few megabytes; a picture is not decoded by these loaders.
DEFAULT_MAX_STREAM_BYTES = 64 * 1024**2
DEFAULT_MAX_DOCUMENT_STREAM_BYTES = 1024**3
# pdfminer undoes a predictor at about a second per megabyte; the cross-reference streams of a file of a
# million objects hold about six.
DEFAULT_MAX_PREDICTOR_BYTES = 8 * 1024**2

_SETTINGS = ("max_stream_bytes", "max_document_stream_bytes", "max_predictor_bytes")


class PDFMinerGuardedLoader(BaseLoader):
    """A loader that reads PDFs through pdfminer, its decoding bounded while it reads.

    `max_stream_bytes` bounds the decoded bytes of each stage of one stream, `max_document_stream_bytes`
    those of all the stages of all the streams of one file, and `max_predictor_bytes` the bytes that
    predictors undo in one file; past any of them, `PDFTooLargeError` names the file and the limit.
    """

    def __init__(
        self,
        max_stream_bytes: int = DEFAULT_MAX_STREAM_BYTES,
        max_document_stream_bytes: int = DEFAULT_MAX_DOCUMENT_STREAM_BYTES,
        max_predictor_bytes: int = DEFAULT_MAX_PREDICTOR_BYTES,
    ) -> None:
        for name, value in zip(_SETTINGS, (max_stream_bytes, max_document_stream_bytes, max_predictor_bytes)):
            check_count(name, value, 1)
        self.max_stream_bytes = max_stream_bytes
        self.max_document_stream_bytes = max_document_stream_bytes
        self.max_predictor_bytes = max_predictor_bytes

    @contextmanager
    def _reading(self, source: str) -> Iterator[None]:
        """Within the block, pdfminer decodes within the budget, and its failures on a broken page tree
        become the loader's own error. A refusal is raised even where pdfminer or pdfplumber caught it."""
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
                self._raise_unreachable(source, error)
                raise
        if budget.refusal is not None:
            raise budget.refusal

    def _raise_unreachable(self, source: str, error: Exception) -> None:
        if isinstance(error, (RecursionError, PdfminerException)):
            # pdfplumber raises its own error while handling pdfminer's.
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


def loader_settings(loader: Any) -> dict[str, int]:
    """The budget settings of a guarded loader, to hand to another it runs."""
    return {name: getattr(loader, name) for name in _SETTINGS}
