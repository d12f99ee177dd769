"""The local PDF chain: PyMuPDF blocks, then ruled tables, then page elements."""

from __future__ import annotations

from kavo_ferrant.loader.pdf.pdf_page_loader import PDFPageLoader
from kavo_ferrant.loader.pdf.pdf_plumber_loader import PDFPlumberLoader
from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader


def test_the_table_replaces_the_blocks_it_covers(sales_pdf) -> None:
    blocks = PyMuPDFLoader().load(sales_pdf.path)
    with_tables = PDFPlumberLoader().load(sales_pdf.path, blocks)
    with_pages = PDFPageLoader().load(sales_pdf.path, with_tables)

    row_blocks = [" ".join(row) for row in sales_pdf.rows]
    assert [block["text"] for block in blocks][2:] == row_blocks
    assert [(e["structure"], e["text"]) for e in with_tables] == [
        ("uncategorized", "Annual Report"),
        ("uncategorized", "Revenue grew in every quarter of the year."),
        ("table", sales_pdf.markdown),
    ]
    assert [e["structure"] for e in with_pages] == ["page", "uncategorized", "uncategorized", "table"]
    assert with_pages[3]["metadata"]["raw_table"] == sales_pdf.rows
