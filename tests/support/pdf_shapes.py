"""PDFs of hostile shapes, written by hand where no PDF library would write them: page trees that lie about
their count, nest 20,000 levels deep or loop, cross-reference tables whose offsets are all wrong, and
content streams that inflate a thousandfold."""

from __future__ import annotations

import base64
import zlib
from pathlib import Path

import pymupdf

_FONT = 3
_CATALOG = b"<< /Type /Catalog /Pages 2 0 R >>"
_HELVETICA = b"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"


def write_raw_pdf(path: Path, objects: dict[int, bytes], wrong_offsets: bool = False, trailer: bytes = b"") -> Path:
    """A PDF of the numbered object bodies, object 1 its catalog; its table's offsets all wrong if asked, and
    `trailer`'s entries added to its trailer."""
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
    out += b"trailer\n<< /Size %d /Root 1 0 R %s>>\nstartxref\n%d\n%%%%EOF\n" % (size, trailer, table)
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


def write_kid_named_twice(path: Path, first: str = "page A", second: str = "page B") -> Path:
    """Two pages under a node whose `/Kids` names the first one twice before the second: `[A A B]`, `/Count 3`."""
    objects = {1: _CATALOG, _FONT: _HELVETICA, 2: b"<< /Type /Pages /Kids [10 0 R 10 0 R 12 0 R] /Count 3 >>"}
    objects.update({10: page_object(2, 11), 11: text_stream(first), 12: page_object(2, 13), 13: text_stream(second)})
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


def _content_page(body: bytes, filters: str, extra: str = "") -> dict[int, bytes]:
    """Catalog, one page and its content stream object 5 holding `body` under `filters`."""
    return {
        1: _CATALOG,
        2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        _FONT: _HELVETICA,
        4: page_object(2, 5),
        5: b"<< /Length %d /Filter %s %s >>\nstream\n%s\nendstream" % (len(body), filters.encode(), extra.encode(), body),
    }


def _spaces_content(text: str, megabytes: float) -> bytes:
    return b"BT /F1 12 Tf 20 200 Td (" + text.encode("latin-1") + b") Tj ET\n" + b" " * int(megabytes * 1024**2)


def _deflated(data: bytes) -> bytes:
    compressor = zlib.compressobj(9)
    return compressor.compress(data) + compressor.flush()


def write_encoded_stream(path: Path, encoding: str, megabytes: float, text: str = "text before the spaces") -> Path:
    """A page whose content stream is `text` and `megabytes` MiB of spaces, in one of the encodings that a
    pre-scan of the first filter's name misses: its stages encoded in turn, or its filter named indirectly;
    or whose decoding took time that grows with the square of it (blanks inside ASCII85, a wrong checksum)."""
    content = _spaces_content(text, megabytes)
    if encoding == "hex-flate":
        return write_raw_pdf(path, _content_page(_deflated(content).hex().encode() + b">", "[/ASCIIHexDecode /FlateDecode]"))
    if encoding == "a85-flate":
        return write_raw_pdf(path, _content_page(base64.a85encode(_deflated(content)) + b"~>", "[/ASCII85Decode /FlateDecode]"))
    if encoding == "a85-blanks":
        encoded = base64.a85encode(_deflated(content))
        middle = len(encoded) // 5 // 2 * 5
        blanks = b" " * int(1000 * megabytes)
        return write_raw_pdf(path, _content_page(encoded[:middle] + blanks + encoded[middle:] + b"~>", "[/ASCII85Decode /FlateDecode]"))
    if encoding == "flate-runlength":
        return write_raw_pdf(path, _content_page(_deflated(run_length_encoded(content)), "[/FlateDecode /RunLengthDecode]"))
    if encoding == "indirect-filter":
        objects = _content_page(_deflated(content), "9 0 R")
        objects[9] = b"[/FlateDecode]"
        return write_raw_pdf(path, objects)
    if encoding == "labelled-image":
        return write_raw_pdf(path, _content_page(_deflated(content), "/FlateDecode", "/Subtype /Image"))
    if encoding == "flate-flate-short-params":
        return write_raw_pdf(path, _content_page(_deflated(_deflated(content)), "[/FlateDecode /FlateDecode]", "/DecodeParms [null]"))
    if encoding == "a85-form-feed":
        encoded = base64.a85encode(_deflated(content))
        return write_raw_pdf(path, _content_page(encoded[:10] + b"\x0c" + encoded[10:] + b"~>", "[/ASCII85Decode /FlateDecode]"))
    if encoding == "wrong-checksum":
        data = bytearray(_deflated(content))
        data[-1] ^= 0xFF
        return write_raw_pdf(path, _content_page(bytes(data), "/FlateDecode"))
    raise ValueError(f"unknown encoding {encoding!r}")


def run_length_encoded(data: bytes) -> bytes:
    """RunLength runs of the data: its trailing spaces in runs of 128, the rest in literal runs."""
    spaces = len(data) - len(data.rstrip(b" "))
    runs = _literal_runs(data[: len(data) - spaces]) + b"\x81 " * (spaces // 128)
    return runs + _literal_runs(b" " * (spaces % 128)) + b"\x80"


def _literal_runs(data: bytes) -> bytes:
    return b"".join(bytes((len(data[start : start + 128]) - 1,)) + data[start : start + 128] for start in range(0, len(data), 128))


def write_predicted_stream(path: Path, megabytes: float, text: str = "text before the rows") -> Path:
    """A page whose content stream is `text` and `megabytes` MiB of spaces in PNG-predicted rows (Paeth)."""
    content = _spaces_content(text, megabytes)
    columns = 1024
    content += b" " * (-len(content) % columns)
    rows = b"".join(b"\x00" + content[start : start + columns] for start in range(0, len(content), columns))
    params = f"/DecodeParms << /Predictor 14 /Columns {columns} >>"
    return write_raw_pdf(path, _content_page(_deflated(rows), "/FlateDecode", params))


def write_operand_run(path: Path, operands: int, operators: int) -> Path:
    """A page whose content stream shows a text, then `operands` numbers without an operator, then `operators`
    moves of the point, then another text."""
    after = b"BT /F1 12 Tf 20 100 Td (text after the operands) Tj ET"
    content = _spaces_content("text before the operands", 0) + b"1 " * operands + b"\n0 0 m" * operators + b"\n" + after
    return write_raw_pdf(path, _content_page(_deflated(content), "/FlateDecode"))


def write_pages_beyond_the_walk(path: Path, pages: int, shape: str, text: str = "one of many") -> Path:
    """`pages` pages sharing one content stream, stated as one, where a walk of `/Kids` arrays by `/Type`
    misses them: kept in an indirect `/Kids` array, typed with `/type`, or outside a tree of no kids."""
    objects = {1: _CATALOG, _FONT: _HELVETICA, 4: text_stream(text)}
    first = 10
    for index in range(pages):
        objects[first + index] = page_object(2, 4)
    kids = b" ".join(b"%d 0 R" % (first + index) for index in range(pages))
    if shape == "indirect-kids":
        objects[2] = b"<< /Type /Pages /Kids 5 0 R /Count 1 >>"
        objects[5] = b"[%s]" % kids
    elif shape == "lower-case-type":
        for index in range(pages):
            objects[first + index] = objects[first + index].replace(b"/Type /Page", b"/type /Page")
        objects[2] = b"<< /Type /Pages /Kids [%s] /Count 1 >>" % kids
    elif shape == "outside-the-tree":
        objects[2] = b"<< /Type /Pages /Kids [] /Count 0 >>"
    else:
        raise ValueError(f"unknown shape {shape!r}")
    return write_raw_pdf(path, objects)


_LOOP = {7: b"8 0 R", 8: b"7 0 R"}


def write_reference_loop(path: Path, where: str, text: str = "text beside the loop") -> Path:
    """A page where one reference leads, through objects 7 and 8, back to itself: as its `/Contents`, its
    `/Resources`, its font, the tree's `/Kids`, or its content stream's `/Length` or `/Filter`."""
    content = b"BT /F1 12 Tf 20 200 Td (" + text.encode("latin-1") + b") Tj ET"
    page = page_object(2, 5)
    objects = {1: _CATALOG, 2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>", _FONT: _HELVETICA, 5: text_stream(text), **_LOOP}
    if where == "contents":
        page = page.replace(b"/Contents 5 0 R", b"/Contents 7 0 R")
    elif where == "resources":
        page = page.replace(b"/Resources << /Font << /F1 3 0 R >> >>", b"/Resources 7 0 R")
    elif where == "font":
        page = page.replace(b"/F1 3 0 R", b"/F1 7 0 R")
    elif where == "kids":
        objects[2] = b"<< /Type /Pages /Kids 7 0 R /Count 1 >>"
    elif where == "length":
        objects[5] = b"<< /Length 7 0 R >>\nstream\n%s\nendstream" % content
    elif where == "filter":
        deflated = zlib.compress(content)
        objects[5] = b"<< /Length %d /Filter 7 0 R >>\nstream\n%s\nendstream" % (len(deflated), deflated)
    else:
        raise ValueError(f"unknown place {where!r}")
    objects[4] = page
    return write_raw_pdf(path, objects)


def write_repeated_contents(path: Path, body: bytes, times: int) -> Path:
    """One page whose `/Contents` names its one content stream, `body` deflated, `times` times."""
    objects = _content_page(_deflated(body), "/FlateDecode")
    objects[4] = page_object(2, 5).replace(b"/Contents 5 0 R", b"/Contents [%s]" % b" ".join([b"5 0 R"] * times))
    return write_raw_pdf(path, objects)


def write_predicted_xref_stream(path: Path, columns: int) -> Path:
    """A page behind a cross-reference stream whose PNG predictor rows are `columns` bytes wide."""
    out = bytearray(b"%PDF-1.7\n")
    objects = {1: _CATALOG, 2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>", _FONT: _HELVETICA, 4: page_object(2, 5), 5: text_stream("text behind the table")}
    for number, body in objects.items():
        out += b"%d 0 obj\n%s\nendobj\n" % (number, body)
    data = _deflated(b"\x02" + bytes(40))
    table = len(out)
    out += (
        b"6 0 obj\n<< /Type /XRef /Size 7 /W [1 2 1] /Root 1 0 R /Length %d /Filter /FlateDecode "
        b"/DecodeParms << /Predictor 12 /Columns %d >> >>\nstream\n%s\nendstream\nendobj\n" % (len(data), columns, data)
    )
    out += b"startxref\n%d\n%%%%EOF\n" % table
    path.write_bytes(bytes(out))
    return path


# Hostile content streams, each on one page beside a line of text: a file of a few kilobytes at most that
# takes pdfminer minutes or gigabytes. A fax row of all-white pixels is one bit: each 0xFF byte is 8 rows.
HOSTILE_STREAMS = {
    "png-predictor-300M-columns": lambda: (b"BT ET", "/FlateDecode", "/DecodeParms << /Predictor 12 /Columns 300000000 >>"),
    "png-predictor-500M-columns": lambda: (b"BT ET", "/FlateDecode", "/DecodeParms << /Predictor 12 /Columns 500000000 >>"),
    "bad-predictor-byte": lambda: (b"\x09" + b"BT ET" + bytes(3), "/FlateDecode", "/DecodeParms << /Predictor 12 /Columns 8 >>"),
    "fax-1G-columns": lambda: (b"\xff" * 64, "/CCITTFaxDecode", "/DecodeParms << /K -1 /Columns 1000000000 >>"),
    "fax-1M-columns-64-rows": lambda: (b"\xff" * 8, "/CCITTFaxDecode", "/DecodeParms << /K -1 /Columns 1000000 >>"),
    "fax-200k-columns-of-ones": lambda: (b"\xff" * 64, "/CCITTFaxDecode", "/DecodeParms << /K -1 /Columns 200000 >>"),
    "inline-image-32M": lambda: (b"BI /W 1 /H 1 /BPC 8 /CS /G ID " + b"x" * 32 * 1024**2 + b" EI", "/FlateDecode", ""),
    "inline-image-E-2M": lambda: (b"BI /W 1 /H 1 /BPC 8 /CS /G ID " + b"E " * 1024**2 + b"\nEI", "/FlateDecode", ""),
    "name-32M": lambda: (b"/" + b"n" * 32 * 1024**2 + b" Do", "/FlateDecode", ""),
    "hex-string-16M": lambda: (b"BT /F1 12 Tf <" + b"41" * 8 * 1024**2 + b"> Tj ET", "/FlateDecode", ""),
    "q-4M": lambda: (b"q" * 4 * 1024**2, "/FlateDecode", ""),
    "open-arrays-16M": lambda: (b"[" * 16 * 1024**2, "/FlateDecode", ""),
    "one-Tj-2M": lambda: (b"BT /F1 1 Tf (" + b"a" * 2 * 1024**2 + b") Tj ET", "/FlateDecode", ""),
}


def write_hostile_stream(path: Path, case: str, text: str = "text before the hostile stream") -> Path:
    """One page whose content stream is a line of text, then one of the `HOSTILE_STREAMS`, under its filter
    (deflated when the filter is Flate) and its parameters."""
    body, filters, extra = HOSTILE_STREAMS[case]()
    head = b"BT /F1 12 Tf 20 200 Td (" + text.encode("latin-1") + b") Tj ET\n"
    if filters == "/FlateDecode":
        data = _deflated(head + body) if "Predictor" not in extra else _deflated(body)
    else:
        data = body
    objects = _content_page(data, filters, extra)
    if filters != "/FlateDecode" or "Predictor" in extra:
        # The hostile stream is a second one, after the page's text.
        objects[6] = text_stream(text)
        objects[4] = page_object(2, 5).replace(b"/Contents 5 0 R", b"/Contents [6 0 R 5 0 R]")
    return write_raw_pdf(path, objects)


def write_certificate_encrypted(path: Path, text: str = "text for a certificate's holder") -> Path:
    """A page whose file is encrypted with the public-key security handler, for one recipient; no library
    writes one without a certificate, and no reader decrypts it without the recipient's key, so the content
    is left as it is."""
    encrypt = (
        b"<< /Filter /Adobe.PubSec /SubFilter /adbe.pkcs7.s5 /V 4 /Length 128 /CF << /DefaultCryptFilter "
        b"<< /CFM /AESV2 /Length 16 /Recipients [<3082010a02820101>] >> >> /StmF /DefaultCryptFilter "
        b"/StrF /DefaultCryptFilter >>"
    )
    objects = {1: _CATALOG, 2: b"<< /Type /Pages /Kids [10 0 R] /Count 1 >>", _FONT: _HELVETICA, 5: encrypt}
    objects.update({10: page_object(2, 11), 11: text_stream(text)})
    file_id = b"<0123456789abcdef0123456789abcdef>"
    return write_raw_pdf(path, objects, trailer=b"/Encrypt 5 0 R /ID [%s %s] " % (file_id, file_id))


def write_nested_forms(path: Path, depth: int, text: str = "text at the bottom of the forms") -> Path:
    """A page with a line of its own that draws a form, in which each form draws the next, `depth` forms
    deep, the last one drawing `text`."""
    first = 20
    page = page_object(2, 11).replace(b">> >> >>", b">> /XObject << /X0 %d 0 R >> >> >>" % first)
    objects = {1: _CATALOG, 2: b"<< /Type /Pages /Kids [10 0 R] /Count 1 >>", _FONT: _HELVETICA, 10: page}
    content = b"BT /F1 12 Tf 20 250 Td (a line of the page) Tj ET q /X0 Do Q"
    objects[11] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
    for level in range(depth):
        if level + 1 < depth:
            body, resources = b"q /X0 Do Q", b"/XObject << /X0 %d 0 R >>" % (first + level + 1)
        else:
            body, resources = b"BT /F1 12 Tf 20 100 Td (" + text.encode("latin-1") + b") Tj ET", b"/Font << /F1 3 0 R >>"
        objects[first + level] = (
            b"<< /Type /XObject /Subtype /Form /BBox [0 0 300 300] /Resources << %s >> /Length %d >>\nstream\n%s\nendstream"
            % (resources, len(body), body)
        )
    return write_raw_pdf(path, objects)


def write_text_bomb(path: Path, megabytes: int, where: str, text: str = "text beside the bomb") -> Path:
    """A page with a line of text and a stream of `megabytes` MiB of text operators, deflated to about a
    thousandth: the page's content (`where="content"`) or the appearance of a form field (`"appearance"`)."""
    compressor = zlib.compressobj(9)
    shows = b"(aaaaaaa) Tj " * (1024**2 // 13)
    data = compressor.compress(b"BT /F1 1 Tf 10 10 Td ")
    data += b"".join(compressor.compress(shows) for _ in range(megabytes)) + compressor.compress(b"ET") + compressor.flush()
    bomb = b"<< /Length %d /Filter /FlateDecode%s >>\nstream\n%s\nendstream"
    objects = {1: _CATALOG, 2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>", _FONT: _HELVETICA, 6: text_stream(text)}
    if where == "content":
        objects[4] = page_object(2, 6).replace(b"/Contents 6 0 R", b"/Contents [6 0 R 5 0 R]")
        objects[5] = bomb % (len(data), b"", data)
    elif where == "appearance":
        objects[1] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>"
        objects[4] = page_object(2, 6).replace(b">> >> >>", b">> >> /Annots [7 0 R] >>")
        objects[5] = bomb % (len(data), b" /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << /Font << /F1 3 0 R >> >>", data)
        objects[7] = b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [20 20 120 40] /AP << /N 5 0 R >> >>"
    else:
        raise ValueError(f"unknown place {where!r}")
    return write_raw_pdf(path, objects)


def _form(body: bytes, resources: bytes, bbox: bytes = b"[0 0 300 300]", extra: bytes = b"") -> bytes:
    return b"<< /Type /XObject /Subtype /Form /BBox %s /Resources << %s >>%s /Length %d >>\nstream\n%s\nendstream" % (
        bbox, resources, extra, len(body), body)


def write_direct_annotations(path: Path, text: str = "a page of text under its annotations") -> Path:
    """A page of text whose annotations are written into its `/Annots` array as dictionaries, not objects of
    their own: a link, a stamp with an appearance, and a strike-out over the text."""
    lines = b" ".join(b"BT /F1 12 Tf 20 %d Td (%s) Tj ET" % (260 - 16 * row, text.encode("latin-1")) for row in range(12))
    stamp = _form(b"BT /F1 10 Tf 2 6 Td (APPROVED) Tj ET", b"/Font << /F1 3 0 R >>", b"[0 0 80 20]")
    annotations = (
        b"[<< /Type /Annot /Subtype /Link /Rect [20 256 200 272] /Border [0 0 0] "
        b"/A << /S /URI /URI (https://example.org/law) >> >> "
        b"<< /Type /Annot /Subtype /Stamp /Rect [200 20 280 40] /Name /Approved /AP << /N 7 0 R >> >> "
        b"<< /Type /Annot /Subtype /StrikeOut /Rect [20 240 200 256] /QuadPoints [20 256 200 256 20 240 200 240] "
        b"/C [1 0 0] >>]"
    )
    objects = {
        1: _CATALOG,
        2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>",
        _FONT: _HELVETICA,
        4: page_object(2, 6).replace(b">> >> >>", b">> >> /Annots %s >>" % annotations),
        6: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(lines), lines),
        7: stamp,
    }
    return write_raw_pdf(path, objects)


def write_fanned_forms(path: Path, depth: int, times: int = 10, text: str = "text beside the forms") -> Path:
    """A page with a line of text that draws a form in which each form draws the next `times` times, `depth`
    levels deep, the last form a show of text: `times ** depth` shows from a few kilobytes."""
    first = 20
    page = page_object(2, 11).replace(b">> >> >>", b">> /XObject << /X0 %d 0 R >> >> >>" % first)
    objects = {1: _CATALOG, 2: b"<< /Type /Pages /Kids [10 0 R] /Count 1 >>", _FONT: _HELVETICA, 10: page}
    content = b"BT /F1 12 Tf 20 250 Td (" + text.encode("latin-1") + b") Tj ET q /X0 Do Q"
    objects[11] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content)
    for level in range(depth + 1):
        if level < depth:
            # Each copy a little further along a line and down, so that no two shows fall on one place.
            body = b" ".join(b"q 1 0 0 1 %.4f %.4f cm /X0 Do Q" % (step * 27 / 10**level, -step * 1.7 / 10**level) for step in range(times))
            resources = b"/XObject << /X0 %d 0 R >>" % (first + level + 1)
        else:
            body, resources = b"BT /F1 4 Tf 10 100 Td (deep) Tj ET", b"/Font << /F1 3 0 R >>"
        objects[first + level] = _form(body, resources)
    return write_raw_pdf(path, objects)


def _deflated_shows(megabytes: int) -> bytes:
    compressor = zlib.compressobj(9)
    shows = b"(aaaaaaa) Tj " * (1024**2 // 13)
    data = compressor.compress(b"BT /F1 1 Tf 10 10 Td ")
    return data + b"".join(compressor.compress(shows) for _ in range(megabytes)) + compressor.compress(b"ET") + compressor.flush()


def write_drawn_through_bomb(path: Path, megabytes: int, through: str, text: str = "text beside the bomb") -> Path:
    """A page with a line of text and a stream of `megabytes` MiB of text operators, deflated to about a
    thousandth, drawn through a form field's appearance (`through="appearance"`: the appearance draws it as
    a form of its own), as the cell of a tiling pattern that fills a rectangle of the page (`"pattern"`), as
    a form that the page draws (`"form"`) or that its page tree node's resources hold (`"inherited-form"`),
    as the group of a soft mask (`"soft-mask"`), or as a glyph of a Type 3 font (`"type3-glyph"`)."""
    data = _deflated_shows(megabytes)
    fonts = b"/Font << /F1 3 0 R >>"
    objects = {1: _CATALOG, 2: b"<< /Type /Pages /Kids [4 0 R] /Count 1 >>", _FONT: _HELVETICA, 6: text_stream(text)}
    form = b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << %s >> /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (
        fonts, len(data), data)
    shown = b"BT /F1 12 Tf 20 200 Td (" + text.encode("latin-1") + b") Tj ET "
    if through in ("form", "inherited-form", "soft-mask", "type3-glyph"):
        body = shown + {
            "form": b"q /B Do Q",
            "inherited-form": b"q /B Do Q",
            "soft-mask": b"q /M gs 20 20 100 100 re f Q",
            "type3-glyph": b"BT /G 12 Tf 20 100 Td (a) Tj ET",
        }[through]
        resources = {
            "form": b"/XObject << /B 5 0 R >>",
            "inherited-form": b"/XObject << /B 5 0 R >>",
            "soft-mask": b"/ExtGState << /M << /Type /ExtGState /SMask << /Type /Mask /S /Luminosity /G 5 0 R >> >> >>",
            "type3-glyph": b"/Font << /F1 3 0 R /G 8 0 R >>",
        }[through]
        objects[5] = form if through != "type3-glyph" else b"<< /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (len(data), data)
        objects[9] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body)
        page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 9 0 R%s >>"
        if through == "inherited-form":
            objects[2] = b"<< /Type /Pages /Kids [4 0 R] /Count 1 /Resources << %s %s >> >>" % (fonts, resources)
            objects[4] = page % b""
        else:
            objects[4] = page % (b" /Resources << %s %s >>" % (fonts, resources))
        if through == "type3-glyph":
            objects[8] = (b"<< /Type /Font /Subtype /Type3 /FontBBox [0 0 1000 1000] /FontMatrix [0.001 0 0 0.001 0 0] "
                          b"/CharProcs << /a 5 0 R >> /Encoding << /Type /Encoding /Differences [97 /a] >> "
                          b"/FirstChar 97 /LastChar 97 /Widths [1000] /Resources << %s >> >>" % fonts)
        return write_raw_pdf(path, objects)
    if through == "appearance":
        objects[1] = b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>"
        objects[4] = page_object(2, 6).replace(b">> >> >>", b">> >> /Annots [7 0 R] >>")
        objects[5] = b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << %s >> /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (
            fonts, len(data), data)
        objects[8] = _form(b"q /B Do Q", b"/XObject << /B 5 0 R >>", b"[0 0 100 20]")
        objects[7] = b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [20 20 120 40] /AP << /N 8 0 R >> >>"
    elif through == "pattern":
        objects[4] = page_object(2, 9).replace(b">> >> >>", b">> /Pattern << /P0 5 0 R >> >> >>")
        objects[5] = (
            b"<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100 "
            b"/Resources << %s >> /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream" % (fonts, len(data), data)
        )
        body = b"BT /F1 12 Tf 20 200 Td (" + text.encode("latin-1") + b") Tj ET /Pattern cs /P0 scn 20 20 100 100 re f"
        objects[9] = b"<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body)
    else:
        raise ValueError(f"unknown way {through!r}")
    return write_raw_pdf(path, objects)


def write_form_shared_by_pages(path: Path, megabytes: int, pages: int, text: str = "text beside the form") -> Path:
    """`pages` pages, each with a line of text, that draw one form of `megabytes` MiB of text operators, deflated
    to about a thousandth, from the resources of their page tree node, and again through a tiling pattern's
    cell and a form field's appearance."""
    data = _deflated_shows(megabytes)
    fonts = b"/Font << /F1 3 0 R >>"
    kids = b" ".join(b"%d 0 R" % (10 + page) for page in range(pages))
    body = b"BT /F1 12 Tf 20 200 Td (" + text.encode("latin-1") + b") Tj ET q /B Do Q /Pattern cs /P scn 20 20 50 50 re f"
    cell = b"q /B Do Q"
    objects = {
        1: b"<< /Type /Catalog /Pages 2 0 R /AcroForm << /Fields [7 0 R] >> >>",
        2: b"<< /Type /Pages /Kids [%s] /Count %d /Resources << %s /XObject << /B 5 0 R >> /Pattern << /P 8 0 R >> >> >>"
           % (kids, pages, fonts),
        _FONT: _HELVETICA,
        5: b"<< /Type /XObject /Subtype /Form /BBox [0 0 100 20] /Resources << %s >> /Length %d /Filter /FlateDecode >>\nstream\n%s\nendstream"
           % (fonts, len(data), data),
        6: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(body), body),
        7: b"<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /V (value) /Rect [20 20 120 40] /P 10 0 R /AP << /N 9 0 R >> >>",
        8: b"<< /Type /Pattern /PatternType 1 /PaintType 1 /TilingType 1 /BBox [0 0 100 100] /XStep 100 /YStep 100 "
           b"/Resources << /XObject << /B 5 0 R >> >> /Length %d >>\nstream\n%s\nendstream" % (len(cell), cell),
        9: _form(cell, b"/XObject << /B 5 0 R >>", b"[0 0 100 20]"),
    }
    for page in range(pages):
        annotations = b" /Annots [7 0 R]" if page == 0 else b""
        objects[10 + page] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] /Contents 6 0 R%s >>" % annotations
    return write_raw_pdf(path, objects)


def write_fanned_page_tree(path: Path, depth: int, times: int = 10, text: str = "the one page") -> Path:
    """A page tree `depth` nodes deep whose every node names the next one `times` times, the last naming one
    page, each node stating the pages it would hold so: `times ** depth` pages stated over one page object."""
    objects = {1: _CATALOG, _FONT: _HELVETICA}
    nodes = [2, *range(30, 30 + depth - 1)]
    for level, node in enumerate(nodes):
        kid = nodes[level + 1] if level + 1 < depth else 10
        kids = b" ".join(b"%d 0 R" % kid for _ in range(times))
        parent = b"" if level == 0 else b" /Parent %d 0 R" % nodes[level - 1]
        objects[node] = b"<< /Type /Pages /Kids [%s] /Count %d%s >>" % (kids, times ** (depth - level), parent)
    objects[10], objects[11] = page_object(nodes[-1], 11), text_stream(text)
    return write_raw_pdf(path, objects)
