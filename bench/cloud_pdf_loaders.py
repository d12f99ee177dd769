"""The cloud PDF and OCR loaders over large answers at hand (`raw_output`), against the floor of
building the same records.

Targets, each in one run against a floor measured in the same run:
- the vision OCR layout and general-document loaders over a generated 2,000-page answer (100,000
  regions, 2,000 tables), and the document-analysis loader over a generated 500-page result
  (250,000 words, 25,000 paragraphs, 1,000 tables): within 1.5 times the floor of building the same
  `Element` records with the same metadata from precomputed values and converting them to dicts;
- the document-analysis loader's figure crops: within 1.2 times PyMuPDF's own
  `get_pixmap(clip=...)` of the same rectangles, encoded to PNG as the figures carry them.
"""

from __future__ import annotations

import gc
import sys
import tempfile
from pathlib import Path
from typing import Any

import pymupdf
from _figures import best_of, report

from kavo_ferrant.loader.pdf import (
    AzureAIDocumentIntelligenceLoader,
    MORVAVisionOCRLayoutLoader,
    MORVAVisionOCRLoader,
    MORVAVisionOCRRawLoader,
)
from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc

BENCHMARK = "cloud_pdf_loaders"
ROUNDS = 3
LOADER_TARGET = 1.5
CROP_TARGET = 1.2

OCR_PAGES, OCR_REGIONS, OCR_TABLES = 2_000, 100_000, 2_000
AZURE_PAGES, AZURE_WORDS, AZURE_PARAGRAPHS, AZURE_TABLES = 500, 250_000, 25_000, 1_000
FIGURES = 400
BASE = {"source": "scan.pdf", "source_type": "pdf", "loaded_datetime": "2026-01-01 00:00:00"}


def ocr_box(left: float, top: float, right: float, bottom: float) -> list[list[float]]:
    return [[left, top], [right, top], [right, bottom], [left, bottom]]


def ocr_grid(row_count: int = 4, column_count: int = 3) -> dict[str, Any]:
    cells = [
        {"row_index": r, "row_span": 1, "column_index": c, "column_span": 1, "value": f"r{r}c{c}", "confidence_text": 0.9}
        for r in range(row_count)
        for c in range(column_count)
    ]
    return {"row_count": row_count, "column_count": column_count, "cells": cells}


def ocr_layout_answer() -> dict[str, Any]:
    """49 text regions and one table region a page; each text region with eight words."""
    texts_per_page = OCR_REGIONS // OCR_PAGES - OCR_TABLES // OCR_PAGES
    elements = []
    for page in range(OCR_PAGES):
        for line in range(texts_per_page):
            top = 40.5 + 30 * line
            elements.append({
                "class_name": "content", "value": f"Pasal {line} halaman {page} ayat satu dua tiga empat",
                "page_index": page, "polygon": ocr_box(100.5, top, 1100.5, top + 24), "confidence": 0.93,
                "confidence_text": 0.91, "words": [{"value": "w", "confidence": 0.9 + i / 100} for i in range(8)],
            })
        elements.append({
            "class_name": "table", "value": "", "page_index": page, "polygon": ocr_box(100, 1600, 1100, 1800),
            "confidence": 0.88, "tables": [{"status": "SUCCESS", "read": {"table": ocr_grid()}}],
        })
    return {"status": "SUCCESS", "read": {"elements": elements}}


def ocr_general_answer() -> dict[str, Any]:
    """50 texts a page; one table a page over the page's last two texts."""
    texts_per_page = OCR_REGIONS // OCR_PAGES
    all_texts, tables = [], []
    for page in range(OCR_PAGES):
        for line in range(texts_per_page):
            top = 40.5 + 30 * line
            all_texts.append({"value": f"Pasal {line} halaman {page}", "page_index": page, "polygon": ocr_box(100.5, top, 1100.5, top + 24)})
        grid = ocr_grid()
        top = 40 + 30 * (texts_per_page - 2)
        tables.append({**grid, "page_index": page, "polygon": ocr_box(90, top - 5, 1110, top + 60)})
    return {"status": "SUCCESS", "read": {"all_texts": all_texts, "tables": tables}}


def azure_result() -> dict[str, Any]:
    """50 paragraphs of ten words a page, two tables a page each over one paragraph."""
    words_per_paragraph = AZURE_WORDS // AZURE_PARAGRAPHS
    paragraphs_per_page = AZURE_PARAGRAPHS // AZURE_PAGES
    tables_per_page = AZURE_TABLES // AZURE_PAGES
    pages, paragraphs, tables = [], [], []
    offset = 0
    for page in range(1, AZURE_PAGES + 1):
        words = []
        for number in range(paragraphs_per_page):
            start = offset
            for _ in range(words_per_paragraph):
                words.append({"content": "kata", "span": {"offset": offset, "length": 4}, "confidence": 0.95})
                offset += 5
            top = 0.5 + 0.2 * number
            paragraphs.append({
                "content": " ".join(["kata"] * words_per_paragraph), "spans": [{"offset": start, "length": offset - 1 - start}],
                "boundingRegions": [{"pageNumber": page, "polygon": [1, top, 7, top, 7, top + 0.15, 1, top + 0.15]}],
                "role": "sectionHeading" if number == 0 else None,
            })
        pages.append({"pageNumber": page, "words": words})
        for table in range(tables_per_page):
            covered = paragraphs[-1 - 10 * table]
            top = covered["boundingRegions"][0]["polygon"][1] - 0.01
            first_word = covered["spans"][0]["offset"]
            cells = [
                {"rowIndex": r, "columnIndex": c, "content": "kata", "spans": [{"offset": first_word + 5 * (3 * r + c), "length": 4}]}
                for r in range(3) for c in range(3)
            ]
            tables.append({
                "rowCount": 3, "columnCount": 3, "cells": cells, "caption": {"content": f"Tabel {page}.{table}"},
                "boundingRegions": [{"pageNumber": page, "polygon": [0.9, top, 7.1, top, 7.1, top + 0.2, 0.9, top + 0.2]}],
            })
    for paragraph in paragraphs:
        if paragraph["role"] is None:
            del paragraph["role"]
    return {"content": "", "pages": pages, "paragraphs": paragraphs, "tables": tables}


def floor_of(elements: list[dict[str, Any]], built: list[dict[str, Any]]) -> float:
    """Build every record the loader built from its precomputed values, then dump the output ones."""
    values = [(e["text"], e["structure"], e["metadata"]) for e in built]
    kept = len(elements)

    @paused_cyclic_gc()
    def build() -> None:
        records = [Element(text=t, structure=s, metadata=ElementMetadata(**m)) for t, s, m in values]
        Element.to_list_dict(records[:kept])

    return best_of(build, ROUNDS)


def collector_share(load: Any, loader_time: float) -> float:
    """The share of the loader's time that the cyclic collector takes once it runs again."""
    gc.disable()
    try:
        return 1 - best_of(load, ROUNDS) / loader_time
    finally:
        gc.enable()


def compare(label: str, load: Any, built: list[dict[str, Any]]) -> bool:
    elements = load()
    loader_time = best_of(load, ROUNDS)
    floor = floor_of(elements, built)
    ratio = loader_time / floor
    print(f"{label}: {len(built):,} records built, {len(elements):,} out; loader {loader_time:.3f} s "
          f"(collector {collector_share(load, loader_time):.0%}), floor {floor:.3f} s, ratio {ratio:.2f}   "
          f"target <= {LOADER_TARGET}")
    return report(BENCHMARK, f"{label} / building its records", ratio, "<=", LOADER_TARGET)


def vision_ocr() -> list[bool]:
    raw = MORVAVisionOCRRawLoader()
    layout_answer, general_answer = ocr_layout_answer(), ocr_general_answer()
    layout = MORVAVisionOCRLayoutLoader(raw)
    general = MORVAVisionOCRLoader(raw)
    layout_built = layout.load("scan.pdf", raw_output=layout_answer)
    base = ElementMetadata(**BASE)
    general_built = Element.to_list_dict(general._extract_text(general_answer["read"], base) + general._extract_tables(general_answer["read"], base))
    return [
        compare("vision OCR layout loader, 2,000 pages", lambda: layout.load("scan.pdf", raw_output=layout_answer), layout_built),
        compare("vision OCR general loader, 2,000 pages", lambda: general.load("scan.pdf", raw_output=general_answer), general_built),
    ]


def document_analysis() -> bool:
    result = azure_result()
    loader = AzureAIDocumentIntelligenceLoader()
    base = ElementMetadata(**BASE)
    spans = loader._build_scored_word_spans(result)
    built = Element.to_list_dict(loader._extract_texts(result, base, spans, "paragraph") + loader._extract_tables(result, base, spans))
    return compare("document-analysis loader, 500 pages", lambda: loader.load("scan.pdf", raw_output=result), built)


def figure_crops() -> bool:
    with tempfile.TemporaryDirectory() as folder:
        path = str(Path(folder) / "figures.pdf")
        document = pymupdf.open()
        for number in range(FIGURES // 4):
            page = document.new_page(width=612, height=792)
            for corner in range(4):
                rect = pymupdf.Rect(36 + 280 * (corner % 2), 36 + 360 * (corner // 2), 296 + 280 * (corner % 2), 376 + 360 * (corner // 2))
                page.draw_rect(rect, color=(0, 0, 1), fill=(0.9, 0.9, (number % 10) / 10))
                page.insert_text(rect.tl + (20, 40), f"Gambar {number}.{corner}", fontsize=18)
        document.save(path)
        document.close()
        figures = []
        for index in range(FIGURES):
            corner = index % 4
            left, top = (36 + 280 * (corner % 2)) / 72, (36 + 360 * (corner // 2)) / 72
            polygon = [left, top, left + 260 / 72, top, left + 260 / 72, top + 340 / 72, left, top + 340 / 72]
            figures.append({"boundingRegions": [{"pageNumber": index // 4 + 1, "polygon": polygon}], "elements": [f"/paragraphs/{index}"]})
        result = {"pages": [], "figures": figures}
        loader = AzureAIDocumentIntelligenceLoader()
        rects = [loader._polygon_to_rect(f["boundingRegions"][0]["polygon"]) for f in figures]

        def crops() -> None:
            with pymupdf.open(path) as pdf:
                for index, rect in enumerate(rects):
                    pdf[index // 4].get_pixmap(clip=rect).tobytes()

        figures_out = loader.load(path, raw_output=result)
        assert len(figures_out) == FIGURES
        loader_time = best_of(lambda: loader.load(path, raw_output=result), ROUNDS)
        floor = best_of(crops, ROUNDS)
    ratio = loader_time / floor
    print(f"figure crops: {FIGURES} figures; loader {loader_time:.3f} s, get_pixmap(clip) to PNG {floor:.3f} s, "
          f"ratio {ratio:.2f}   target <= {CROP_TARGET}")
    return report(BENCHMARK, "document-analysis figure crops / get_pixmap(clip)", ratio, "<=", CROP_TARGET)


def main() -> None:
    results = vision_ocr() + [document_analysis(), figure_crops()]
    if not all(results):
        sys.exit("missed a target")


if __name__ == "__main__":
    main()
