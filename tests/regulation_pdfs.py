"""Small regulation PDFs for the tests: one text block for each entry, in the order given; and what the
regulation road makes of one."""

from __future__ import annotations

from pathlib import Path
from typing import Any

import fitz

# The base fonts write Latin-1 only; an ellipsis or a dash needs a font of its own (Debian's fonts-dejavu-core).
_UNICODE_FONT = {"fontname": "dejavu", "fontfile": "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"}
_PAGE_TEXT_HEIGHT = 750


def blocks_pdf(path: Path, blocks: list[str], per_page: int = 15) -> str:
    """One text block for each entry, `per_page` to a page (fewer give each block more lines)."""
    return pages_pdf(path, [blocks[start : start + per_page] for start in range(0, len(blocks), per_page)], per_page)


def pages_pdf(path: Path, pages: list[list[str]], per_page: int = 15) -> str:
    """A page for each list of blocks, each block in a box of a `per_page`-th of the page's height, the last
    one in the rest of the page."""
    pitch = _PAGE_TEXT_HEIGHT // per_page
    document = fitz.open()
    for number, blocks in enumerate(pages):
        page = document.new_page()
        for row, text in enumerate(blocks):
            font = {} if all(ord(character) < 256 for character in text) else _UNICODE_FONT
            top = 50 + row * pitch
            bottom = top + pitch - 5 if row < len(blocks) - 1 else 50 + _PAGE_TEXT_HEIGHT
            # PyMuPDF writes nothing of a text that does not fit its box.
            if page.insert_textbox(fitz.Rect(60, top, 540, bottom), text, fontsize=9, **font) < 0:
                raise ValueError(f"block {row} of page {number + 1} does not fit {per_page} to a page: {text[:40]!r}")
    document.save(str(path))
    return str(path)


def route_and_read(path: str) -> tuple[dict[str, Any], dict[str, Any]]:
    """The regulation router's decision for the PDF, and the first element's metadata as the parser tags the
    full load."""
    from kavo_ferrant.loader.pdf.pymupdf_loader import PyMuPDFLoader
    from kavo_ferrant.parser.id_regulation.id_regulation_parser import VIVarizareruVeveza
    from kavo_ferrant.xrn_router.id_regulation import IDRegulationLoaderRouter

    decision = IDRegulationLoaderRouter().route(path)["route_decision"]
    metadata = VIVarizareruVeveza().parse(PyMuPDFLoader().load(path))[0]["metadata"]
    return decision, metadata
