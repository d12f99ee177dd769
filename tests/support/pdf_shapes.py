"""PDFs of hostile shapes, written by hand where no PDF library would write them: page trees that lie about
their count, nest 20,000 levels deep or loop, cross-reference tables whose offsets are all wrong, and
content streams that inflate a thousandfold."""

from __future__ import annotations

import zlib
from pathlib import Path

import pymupdf

_FONT = 3
_CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
_HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def write_raw_pdf(path: Path, objects: dict[int, bytes], wrong_offsets: bool = False) -> Path:
    """A PDF of the numbered object bodies, object 1 its catalog; its table's offsets all wrong if asked."""
    out = bytearray(b"%PDF-1.7\n")
    offsets: dict[int, int] = {}
    for number in sorted(objects):
        offsets[number] = len(out)
        out += b"%d 0 obj\n%s\nendobj\n" % (number, objects[number])
    table = len(out)
    size = max(objects) + 1
    out += b"xref\n0 %d\n0000000000 65535 f \n" % size
    for number in range(1, size):
        offset = 7 + number * 13 if wrong_offsets else offsets.get(number, 0)
        out += b"%010d 00000 n \n" % offset
    out += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (size, table)
    path.write_bytes(bytes(out))
    return path


def page_object(parent: int, content: int) -> bytes:
    return b"<< /Type /Page /Parent %d 0 R /MediaBox [0 0 300 300] /Contents %d 0 R /Resources << /Font << /F1 %d 0 R >> >> >>" % (
        parent,
        content,
        _FONT,
    )


def text_stream(text: str) -> bytes:
    data = b"BT /F1 12 Tf 20 200 Td (" + text.encode("latin-1") + b") Tj ET"
    return b"<< /Length %d >>\nstream\n%s\nendstream" % (len(data), data)


def write_pages_with_stated_count(path: Path, texts: list[str], count: int) -> Path:
    """One page per text under one page-tree node whose `/Count` states `count`."""
    objects = {1: _CATALOG, _FONT: _HELVETICA}
    kids = []
    for index, text in enumerate(texts):
        page, content = 10 + 2 * index, 11 + 2 * index
        objects[page], objects[content] = page_object(2, content), text_stream(text)
        kids.append(b"%d 0 R" % page)
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (b" ".join(kids), count)
    return write_raw_pdf(path, objects)


def write_pages_beside_a_missing_kid(path: Path) -> Path:
    """Two pages around a kid whose object the file lacks."""
    objects = {1: _CATALOG, _FONT: _HELVETICA, 2: b"<< /Type /Pages /Kids [10 0 R 5 0 R 12 0 R] /Count 3 >>"}
    objects.update({10: page_object(2, 11), 11: text_stream("one"), 12: page_object(2, 13), 13: text_stream("two")})
    return write_raw_pdf(path, objects)


def write_many_pages_stated_as_one(path: Path, pages: int) -> Path:
    """`pages` pages sharing one content stream, under a node that states a count of 1."""
    objects = {1: _CATALOG, _FONT: _HELVETICA, 4: text_stream("one of many")}
    first = 10
    for index in range(pages):
        objects[first + index] = page_object(2, 4)
    kids = b" ".join(b"%d 0 R" % (first + index) for index in range(pages))
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count 1 >>" % kids
    return write_raw_pdf(path, objects)


def write_deep_page_tree(path: Path, depth: int, text: str = "deep page text") -> Path:
    """One page below `depth` page-tree nodes, each the only kid of the one above."""
    objects = {1: _CATALOG, _FONT: _HELVETICA, 2: b"<< /Type /Pages /Kids [10 0 R] /Count 1 >>"}
    for level in range(depth):
        node = 10 + level
        objects[node] = b"<< /Type /Pages /Parent %d 0 R /Kids [%d 0 R] /Count 1 >>" % (node - 1 if level else 2, node + 1)
    page = 10 + depth
    objects[page], objects[page + 1] = page_object(page - 1, page + 1), text_stream(text)
    return write_raw_pdf(path, objects)


def write_cyclic_page_tree(path: Path, text: str = "first page text") -> Path:
    """A page, then a node whose only kid is the root of the tree."""
    objects = {
        1: _CATALOG,
        _FONT: _HELVETICA,
        2: b"<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 >>",
        4: page_object(2, 5),
        5: text_stream(text),
        6: b"<< /Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1 >>",
    }
    return write_raw_pdf(path, objects)


def write_wrong_offsets(path: Path, text: str = "text behind a broken table") -> Path:
    objects = {1: _CATALOG, _FONT: _HELVETICA, 2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>", 4: page_object(2, 5), 5: text_stream(text)}
    return write_raw_pdf(path, objects, wrong_offsets=True)


def write_space_bomb(path: Path, megabytes: int, flate_stages: int = 1, text: str = "text before the spaces") -> Path:
    """A page whose content stream is its text followed by `megabytes` MiB of spaces, deflated `flate_stages` times."""
    document = pymupdf.open()
    page = document.new_page()
    page.insert_text((72, 72), text)
    xref = page.get_contents()[0]
    compressor = zlib.compressobj(9)
    spaces = b" " * 1024**2
    data = compressor.compress(document.xref_stream(xref) + b"\n")
    data += b"".join(compressor.compress(spaces) for _ in range(megabytes)) + compressor.flush()
    for _ in range(flate_stages - 1):
        data = zlib.compress(data, 9)
    document.update_stream(xref, data, compress=False)
    document.xref_set_key(xref, "Filter", "[" + " ".join(["/FlateDecode"] * flate_stages) + "]")
    document.save(path)
    return path
