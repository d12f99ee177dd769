"""pdfminer's stream decoding and operand stack, bounded while a guarded loader reads a file.

pdfminer decodes a stream whole, stage by stage, when it first reads it, and keeps the result: a few
hundred kilobytes of compressed spaces become hundreds of megabytes, some of its decoders take time
that grows with the square of their input, and its predictors take about a second per megabyte. Within
`decoding_budget`, `PDFStream.decode` runs every filter of a stream in pdfminer's order through decoders
that count their output as it comes, and stops at the budget with `PDFTooLargeError`. A reference that
leads back to itself, a predictor row wider than its stream, and a page that runs one stream many times
are refused with `UnreadablePDFError` before they cost anything. Outside it, pdfminer reads as it always does.
"""

from __future__ import annotations

import zlib
from base64 import a85decode
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from contextvars import ContextVar
from dataclasses import dataclass
from io import BytesIO
from typing import Any

from pdfminer import settings
from pdfminer.ascii85 import asciihexdecode
from pdfminer.ccitt import CCITTFaxDecoder
from pdfminer.lzw import LZWDecoder
from pdfminer.pdfexceptions import PDFException, PDFNotImplementedError, PDFValueError
from pdfminer.pdfinterp import PDFPageInterpreter
from pdfminer.pdftypes import (
    LITERAL_CRYPT,
    PDFObjRef,
    LITERALS_ASCII85_DECODE,
    LITERALS_ASCIIHEX_DECODE,
    LITERALS_CCITTFAX_DECODE,
    LITERALS_DCT_DECODE,
    LITERALS_FLATE_DECODE,
    LITERALS_JBIG2_DECODE,
    LITERALS_JPX_DECODE,
    LITERALS_LZW_DECODE,
    LITERALS_RUNLENGTH_DECODE,
    PDFStream,
    int_value,
    resolve1,
)
from pdfminer.utils import apply_png_predictor, apply_tiff_predictor

from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError

_PIECE = 1024**2
# pdfminer keeps what a damaged Flate stream gave when zlib fails within its last three bytes (the checksum).
_CHECKSUM_TAIL = 3
# PDF's white space, and the vertical tab that ASCII85 decoders skip as well.
_WHITESPACE = b"\x00\t\n\x0b\x0c\r "
# No operator takes more than a few dozen operands; a longer run is cut to its end, which is all an
# operator can take, so that neither its memory nor the copy pdfminer makes of it at every operator grows.
_OPERAND_RUN = 4096
_OPERANDS_KEPT = 1024
# A page may draw one content stream again; a page that names one many times runs it each time.
_MAX_CONTENT_REPEATS = 4
# pdfminer's fax decoder holds two rows of one byte a pixel, and builds each from a list of one pointer a pixel.
_FAX_BYTES_PER_PIXEL = 10


@dataclass
class DecodingBudget:
    """The bytes one file's streams may decode to, each stage counted, and the bytes its predictors may undo."""

    source: str
    component: str
    max_stream_bytes: int
    max_document_bytes: int
    max_predictor_bytes: int
    decoded: int = 0
    predicted: int = 0
    refusal: BaseFerrantError | None = None
    # The last error a stream's decoding raised, and the stream's object number.
    damage: tuple[BaseException, int | None] | None = None

    def stage_limit(self) -> int:
        """The most bytes the next stage of a stream may give."""
        return min(self.max_stream_bytes, self.max_document_bytes - self.decoded)

    def count(self, size: int, stream: PDFStream) -> None:
        if size > self.max_stream_bytes:
            self.refuse(f"object {stream.objid} decodes to more than {self.max_stream_bytes} bytes", "max_stream_bytes")
        self.decoded += size
        if self.decoded > self.max_document_bytes:
            self.refuse(
                f"its streams decode to more than {self.max_document_bytes} bytes", "max_document_stream_bytes"
            )

    def count_predicted(self, size: int, stream: PDFStream) -> None:
        self.predicted += size
        if self.predicted > self.max_predictor_bytes:
            self.refuse(
                f"its predictors (object {stream.objid}) undo more than {self.max_predictor_bytes} bytes",
                "max_predictor_bytes",
            )

    def refuse(self, what: str, setting: str) -> None:
        self.fail(
            PDFTooLargeError(
                f"Refusing to read {self.source!r}: {what}, the limit of {setting}. "
                "The file may be a decompression bomb; check where it came from, or raise the limit.",
                component=self.component,
            )
        )

    def refuse_unreadable(self, what: str) -> None:
        self.fail(
            UnreadablePDFError(
                f"Cannot read {self.source!r}: {what}. Save the file again with a PDF program, "
                "or load it with PyMuPDFLoader.",
                component=self.component,
            )
        )

    def fail(self, error: BaseFerrantError) -> None:
        self.refusal = error
        raise error

    def damaged(self, error: BaseException) -> UnreadablePDFError | None:
        """The loader's error for `error` when a stream's decoding raised it, also as a cause of another."""
        if self.damage is None or isinstance(error, BaseFerrantError):
            return None
        cause, objid = self.damage
        chain: BaseException | None = error
        while chain is not None and chain is not cause:
            chain = chain.__cause__ or chain.__context__
        if chain is None:
            return None
        return UnreadablePDFError(
            f"Cannot read {self.source!r}: {_name(objid)} cannot be decoded ({type(cause).__name__}: "
            f"{cause}). Save the file again with a PDF program, or load it with PyMuPDFLoader.",
            component=self.component,
            error=cause,
        )


def _name(stream: PDFStream | int | None) -> str:
    objid = stream.objid if isinstance(stream, PDFStream) else stream
    return "a stream without an object number" if objid is None else f"object {objid}"


_active: ContextVar[DecodingBudget | None] = ContextVar("kavo_ferrant_pdfminer_budget", default=None)


@contextmanager
def decoding_budget(budget: DecodingBudget) -> Iterator[DecodingBudget]:
    """Within the block, pdfminer's decoding in this context counts against `budget`."""
    token = _active.set(budget)
    try:
        yield budget
    finally:
        _active.reset(token)


class _Output:
    """Decoded pieces, counted as they come; past the limit the stream's budget refuses it."""

    def __init__(self, budget: DecodingBudget, stream: PDFStream) -> None:
        self.budget, self.stream = budget, stream
        self.limit = budget.stage_limit()
        self.pieces: list[bytes] = []
        self.size = 0

    def add(self, piece: bytes) -> None:
        self.size += len(piece)
        if self.size > self.limit:
            self.budget.count(self.size, self.stream)
        if piece:
            self.pieces.append(piece)

    def check(self, size: int) -> None:
        """Refuse a stage whose size is known before it is decoded."""
        if size > self.limit:
            self.budget.count(size, self.stream)

    def result(self) -> bytes:
        data = b"".join(self.pieces)
        self.budget.count(len(data), self.stream)
        return data


def _inflate(data: bytes, _: Any, out: _Output) -> bytes:
    """zlib's result; for damaged data, pdfminer's recovery (what came out before the error when the error
    lies in the checksum, else nothing), in time linear in the data instead of a byte at a time."""
    inflater = zlib.decompressobj()
    head = max(0, len(data) - _CHECKSUM_TAIL)
    try:
        _feed(inflater, data[:head], out)
    except zlib.error as error:
        if settings.STRICT:
            raise PDFException(f"Invalid zlib bytes: {error!r}") from error
        return b""
    try:
        for index in range(head, len(data)):
            _feed(inflater, data[index : index + 1], out)
    except zlib.error as error:
        if settings.STRICT:
            raise PDFException(f"Invalid zlib bytes: {error!r}") from error
    if settings.STRICT and not inflater.eof:
        raise PDFException("Invalid zlib bytes: incomplete or truncated stream")
    return out.result()


def _feed(inflater: Any, data: bytes, out: _Output) -> None:
    # Pieces of a bounded size, so that a result past the limit is refused before it is held whole.
    while data and not inflater.eof:
        out.add(inflater.decompress(data, _PIECE))
        data = inflater.unconsumed_tail
    while not inflater.eof and (piece := inflater.decompress(b"", _PIECE)):
        out.add(piece)


def _lzw(data: bytes, _: Any, out: _Output) -> bytes:
    for piece in LZWDecoder(BytesIO(data)).run():
        out.add(piece)
    return out.result()


def _ascii85(data: bytes, _: Any, out: _Output) -> bytes:
    """pdfminer's ASCII85 decoding, its markers stripped without a pattern search from every blank."""
    data = _strip_a85_end(_strip_a85_start(data))
    zeros = data.count(b"z")
    digits = len(data.translate(None, _WHITESPACE)) - zeros
    out.check(4 * zeros + 4 * (digits // 5) + max(0, digits % 5 - 1))
    out.add(a85decode(data, ignorechars=_WHITESPACE))
    return out.result()


def _strip_a85_start(data: bytes) -> bytes:
    # The start marker "<~" or "~" with the blanks around it.
    start = data.lstrip(_WHITESPACE)
    if start.startswith(b"<"):
        start = start[1:].lstrip(_WHITESPACE)
    if not start.startswith(b"~"):
        return data
    return start[1:].lstrip(_WHITESPACE)


def _strip_a85_end(data: bytes) -> bytes:
    # The end marker "~" or "~>" with the blanks around it.
    end = data.rstrip(_WHITESPACE)
    if end.endswith(b">"):
        end = end[:-1].rstrip(_WHITESPACE)
    if not end.endswith(b"~"):
        return data
    return end[:-1].rstrip(_WHITESPACE)


def _ascii_hex(data: bytes, _: Any, out: _Output) -> bytes:
    out.add(asciihexdecode(data))
    return out.result()


def _run_length(data: bytes, _: Any, out: _Output) -> bytes:
    """RunLength decoding into one buffer, a run at a time; a run cut short by the end of the data keeps
    what it holds."""
    decoded = bytearray()
    position, end = 0, len(data)
    while position < end and (length := data[position]) != 128:
        if length < 128:
            decoded += data[position + 1 : position + 2 + length]
            position += 2 + length
        else:
            decoded += data[position + 1 : position + 2] * (257 - length)
            position += 2
        if len(decoded) > out.limit:
            out.check(len(decoded))
    out.add(bytes(decoded))
    return out.result()


class _BoundedFaxDecoder(CCITTFaxDecoder):
    def __init__(self, out: _Output, width: int, bytealign: bool, reversed: bool) -> None:
        super().__init__(width, bytealign=bytealign, reversed=reversed)
        self.out = out

    def output_line(self, y: int, bits: Any) -> None:
        row = bytearray((len(bits) + 7) // 8)
        for index, bit in enumerate(bits):
            if bit != self.reversed:
                row[index // 8] |= 128 >> (index % 8)
        self.out.add(bytes(row))

    def close(self) -> bytes:
        return self.out.result()


def _ccitt_fax(data: bytes, params: Any, out: _Output) -> bytes:
    if params.get("K") != -1:
        raise PDFValueError(params.get("K"))
    columns = params.get("Columns")
    if isinstance(columns, int) and _FAX_BYTES_PER_PIXEL * columns > out.limit:
        out.budget.refuse(
            f"the fax rows of {_name(out.stream)} are {columns} pixels wide and need "
            f"{_FAX_BYTES_PER_PIXEL * columns} bytes to decode, more than {out.limit}",
            "max_stream_bytes",
        )
    decoder = _BoundedFaxDecoder(out, columns, bool(params.get("EncodedByteAlign")), bool(params.get("BlackIs1")))
    decoder.feedbytes(data)
    return decoder.close()


def _kept(data: bytes, _: Any, out: _Output) -> bytes:
    return data  # pictures stay encoded, as pdfminer leaves them


def _crypt(data: bytes, _: Any, out: _Output) -> bytes:
    raise PDFNotImplementedError("/Crypt filter is unsupported")


_Decoder = Callable[[bytes, Any, _Output], bytes]
_DECODERS: dict[Any, _Decoder] = {
    **dict.fromkeys(LITERALS_FLATE_DECODE, _inflate),
    **dict.fromkeys(LITERALS_LZW_DECODE, _lzw),
    **dict.fromkeys(LITERALS_ASCII85_DECODE, _ascii85),
    **dict.fromkeys(LITERALS_ASCIIHEX_DECODE, _ascii_hex),
    **dict.fromkeys(LITERALS_RUNLENGTH_DECODE, _run_length),
    **dict.fromkeys(LITERALS_CCITTFAX_DECODE, _ccitt_fax),
    **dict.fromkeys((*LITERALS_DCT_DECODE, *LITERALS_JBIG2_DECODE, *LITERALS_JPX_DECODE), _kept),
    LITERAL_CRYPT: _crypt,
}


def _predicted(data: bytes, params: Any, budget: DecodingBudget, stream: PDFStream) -> bytes:
    """pdfminer's predictors, the bytes they undo counted first."""
    if not params or "Predictor" not in params:
        return data
    predictor = int_value(params["Predictor"])
    if predictor == 1:
        return data
    if predictor != 2 and predictor < 10:
        raise PDFNotImplementedError(f"Unsupported predictor: {predictor!r}")
    colors = int_value(params.get("Colors", 1))
    columns = int_value(params.get("Columns", 1))
    bits = int_value(params.get("BitsPerComponent", 8))
    # A PNG row opens with its filter byte.
    row = colors * columns * bits // 8 + (predictor >= 10)
    if data and row > len(data):
        budget.refuse_unreadable(
            f"the predictor rows of {_name(stream)} are {row} bytes wide, wider than the "
            f"{len(data)} bytes of the stream could fill"
        )
    # pdfminer's PNG predictor holds a list of one item a column besides the rows.
    budget.count_predicted(len(data) + columns, stream)
    if predictor == 2:
        return apply_tiff_predictor(colors, columns, bits, data)
    return apply_png_predictor(predictor, colors, columns, bits, data)


_pdfminer_decode = PDFStream.decode


def _decode(stream: PDFStream) -> None:
    budget = _active.get()
    if budget is None:
        _pdfminer_decode(stream)
        return
    if budget.refusal is not None:  # refused once, the file is not read on behind a caught error
        raise budget.refusal
    assert stream.data is None and stream.rawdata is not None, (stream.data, stream.rawdata)
    data = stream.rawdata
    if stream.decipher:
        assert stream.objid is not None and stream.genno is not None
        data = stream.decipher(stream.objid, stream.genno, data, stream.attrs)
    try:
        for name, params in _filters(stream):
            decoder = _DECODERS.get(name)
            if decoder is None:
                raise PDFNotImplementedError(f"Unsupported filter: {name!r}")
            data = _predicted(decoder(data, params, _Output(budget, stream)), params, budget, stream)
    except Exception as error:
        budget.damage = (error, stream.objid)
        raise
    stream.data = data
    stream.rawdata = None


def _filters(stream: PDFStream) -> list[tuple[Any, Any]]:
    """pdfminer's pairs of filters and parameters, with no parameters for the filters past a shorter list of
    them (pdfminer drops those filters)."""
    pairs = stream.get_filters()
    filters = resolve1(stream.get_any(("F", "Filter"), []))
    if isinstance(filters, list) and len(pairs) < len(filters):
        pairs += [(resolve1(name), None) for name in filters[len(pairs) :]]
    return pairs


_pdfminer_push = PDFPageInterpreter.push


def _push(interpreter: PDFPageInterpreter, obj: Any) -> None:
    _pdfminer_push(interpreter, obj)
    if len(interpreter.argstack) > _OPERAND_RUN and _active.get() is not None:
        del interpreter.argstack[:-_OPERANDS_KEPT]


_pdfminer_resolve = PDFObjRef.resolve


def _resolve(reference: PDFObjRef, default: object = None) -> Any:
    """pdfminer's object for the reference, references to references followed here, each object once."""
    found = _pdfminer_resolve(reference, default)
    if not isinstance(found, PDFObjRef):
        return found
    budget = _active.get()
    if budget is None:
        return found
    met = {reference.objid}
    while isinstance(found, PDFObjRef):
        if found.objid in met:
            budget.refuse_unreadable(f"a reference loop at object {found.objid}")
        met.add(found.objid)
        found = _pdfminer_resolve(found, default)
    return found


_pdfminer_render_contents = PDFPageInterpreter.render_contents


def _render_contents(interpreter: PDFPageInterpreter, resources: Any, streams: Any, **matrix: Any) -> None:
    budget = _active.get()
    if budget is not None and isinstance(streams, list):
        check_content_repeats(streams, budget)
    _pdfminer_render_contents(interpreter, resources, streams, **matrix)


def check_content_repeats(streams: list[Any], budget: DecodingBudget) -> None:
    """Refuse a page that names one content stream more than a few times: pdfminer runs it each time."""
    counts: dict[int, int] = {}
    for stream in streams:
        objid = getattr(stream, "objid", None)
        if objid is None:
            continue
        counts[objid] = counts.get(objid, 0) + 1
        if counts[objid] > _MAX_CONTENT_REPEATS:
            budget.refuse_unreadable(f"a page names its content stream {objid} more than {_MAX_CONTENT_REPEATS} times")


PDFStream.decode = _decode  # type: ignore[method-assign]
PDFPageInterpreter.push = _push  # type: ignore[method-assign]
PDFObjRef.resolve = _resolve  # type: ignore[method-assign]
PDFPageInterpreter.render_contents = _render_contents  # type: ignore[method-assign]
