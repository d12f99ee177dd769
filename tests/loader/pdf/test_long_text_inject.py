"""A long document, its objects in object streams, reads through the text-inject loader within the
reading budget that its settings give."""

from __future__ import annotations

from pathlib import Path

import pymupdf

from kavo_ferrant.loader.pdf import TextInjectPDFPlumberLoader

XS, YS = [72, 192, 312, 432], [450, 470, 490, 510]


def write_long_report(path: Path, pages: int) -> Path:
    """`pages` pages of thirty lines of text above a ruled table of three rows."""
    document = pymupdf.open()
    for number in range(1, pages + 1):
        page = document.new_page()
        for line in range(30):
            page.insert_text((72, 60 + 12 * line), f"Page {number} line {line}: words of a long report")
        for x in XS:
            page.draw_line((x, YS[0]), (x, YS[-1]))
        for y in YS:
            page.draw_line((XS[0], y), (XS[-1], y))
        for row in range(3):
            for column in range(3):
                page.insert_text((XS[column] + 3, YS[row] + 14), f"p{number}r{row}c{column}")
    document.save(path, use_objstms=1, garbage=3)
    return path


def test_a_long_document_reads_within_the_budget_of_its_settings(tmp_path):
    pages = 120
    path = write_long_report(tmp_path / "report.pdf", pages)
    # Each pass decodes within the document budget it is given, and the reading ends within the default limits.
    tables = TextInjectPDFPlumberLoader(max_document_stream_bytes=64 * 1024**2).load(str(path))
    assert [table["metadata"]["page_number"] for table in tables] == list(range(1, pages + 1))
    assert tables[-1]["metadata"]["raw_table"] == [[f"p{pages}r{row}c{column}" for column in range(3)] for row in range(3)]
