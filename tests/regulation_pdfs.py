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
    pitch = _PAGE_TEXT_HEIGHT // per_page
    document = fitz.open()
    for start in range(0, len(blocks), per_page):
        page = document.new_page()
        for row, text in enumerate(blocks[start : start + per_page]):
            font = {} if all(ord(character) < 256 for character in text) else _UNICODE_FONT
            top = 50 + row * pitch
            # PyMuPDF writes nothing of a text that does not fit its box.
            if page.insert_textbox(fitz.Rect(60, top, 540, top + pitch - 5), text, fontsize=9, **font) < 0:
                raise ValueError(f"block {start + row} does not fit {per_page} to a page: {text[:40]!r}")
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
