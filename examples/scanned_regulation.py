"""A scanned regulation read through the vision OCR layout loader, beside the PDF's own text layer.

The OCR service is the local stand-in (Tesseract behind it), started here on 127.0.0.1 with
made-up credentials.
"""

from __future__ import annotations

import sys
from pathlib import Path

import pymupdf

from kavo_ferrant.loader.pdf import MORVAVisionOCRLayoutLoader, MORVAVisionOCRRawLoader

ROOT = Path(__file__).resolve().parent.parent
SCAN = ROOT / "tests" / "fixtures" / "regulations" / "perpres-161-2024.pdf"
CREDENTIALS = {"username": "demo-user", "password": "demo-password-made-up", "api_key": "demo-key-made-up"}
LINES = 12


def show_scanned_regulation(scan: Path = SCAN) -> None:
    sys.path.insert(0, str(ROOT / "services"))
    from vision_ocr_standin import LAYOUT_PATH, VisionOCRStandin

    service = VisionOCRStandin(**CREDENTIALS).start()
    try:
        raw = MORVAVisionOCRRawLoader(**CREDENTIALS, endpoint=service.endpoint(LAYOUT_PATH))
        elements = MORVAVisionOCRLayoutLoader(raw).load(str(scan))
    finally:
        service.stop()
    read = [line for e in elements if e["metadata"]["page_number"] == 1 for line in e["text"].splitlines()]
    with pymupdf.open(scan) as document:
        layer = [line for line in document[0].get_text().splitlines() if line.strip()]
    pages = max(e["metadata"]["page_number"] for e in elements)
    print(f"scanned regulation: {scan.name} read by the layout OCR loader into {len(elements)} regions on {pages} pages")
    print(f"  {'OCR reading of page 1':<44} text layer of page 1")
    for ocr_line, layer_line in zip(read[:LINES], layer[:LINES]):
        print(f"  {ocr_line[:42]:<44} {layer_line[:42]}")


if __name__ == "__main__":
    show_scanned_regulation()
