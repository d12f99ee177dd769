"""PyMuPDFLoader against PyMuPDF's own text dictionary, and the merge by coordinates at scale.

Prints ratios against floors measured in the same run:
- loading the sample regulations with PyMuPDFLoader, against opening them and calling
  page.get_text("dict") on every page (target: at most 1.5 times the floor, over all samples);
- merging 1,000 tables into the 20,000 text elements that PyMuPDFLoader reads from 200 pages,
  against that loader's time on the same pages (target: under a tenth of it).
"""

from __future__ import annotations

import sys
import tempfile
import time
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pymupdf

from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.loader.pdf.pdf_loader_utils import merge_loaded_elements_by_coordinates
from kavo_ferrant.model.element import TABLE, Element

SAMPLES = sorted((Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "regulations").glob("*.pdf"))
LOAD_TARGET = 1.5
MERGE_TARGET = 0.1
REPEATS = 5
MERGE_PAGES = 200
TEXTS_PER_PAGE = 100
TABLES_PER_PAGE = 5
LINE_TOP = 30
LINE_PITCH = 8


def best_of(operation: Callable[[], object], repeats: int = REPEATS) -> float:
    """The shortest of several runs: the one least disturbed by the machine."""
    timings = []
    for _ in range(repeats):
        start = time.perf_counter()
        operation()
        timings.append(time.perf_counter() - start)
    return min(timings)


def text_dictionaries(path: Path) -> None:
    with pymupdf.open(path, filetype="pdf") as document:
        for page in document:
            page.get_text("dict")


def write_lined_pages(path: Path) -> None:
    """200 pages of 100 short lines, each of which PyMuPDF reads as a block of its own."""
    document = pymupdf.open()
    for page_number in range(1, MERGE_PAGES + 1):
        page = document.new_page()
        for line in range(TEXTS_PER_PAGE):
            page.insert_text((72, LINE_TOP + line * LINE_PITCH), f"line {line} of page {page_number}", fontsize=5)
    document.save(path)
    document.close()


def tables_over_lines() -> list[Element]:
    """Per page, 5 tables that each cover 20 of the lines."""
    lines_per_table = TEXTS_PER_PAGE // TABLES_PER_PAGE
    metadata = {"source": "lined.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
    tables = []
    for page_number in range(1, MERGE_PAGES + 1):
        for table in range(TABLES_PER_PAGE):
            top = LINE_TOP + table * lines_per_table * LINE_PITCH - LINE_PITCH + 2  # above the ascenders
            bottom = top + lines_per_table * LINE_PITCH
            tables.append(Element(text=f"table {table}", structure=TABLE, metadata={
                **metadata, "page_number": page_number, "coordinates": [60, 560, bottom, top],
            }))
    return tables


def time_merge(loaded: list[dict[str, Any]]) -> float:
    timings = []
    for _ in range(REPEATS):
        texts, tables = Element.from_list_dict(loaded), tables_over_lines()
        start = time.perf_counter()
        merged = merge_loaded_elements_by_coordinates(tables, texts)
        timings.append(time.perf_counter() - start)
        if len(merged) != MERGE_PAGES * TABLES_PER_PAGE:
            sys.exit(f"the merge gave {len(merged)} elements, expected one per table: the input is wrong")
    return min(timings)


def compare_loader_with_text_dictionaries(loader: PyMuPDFLoader) -> float:
    print(f"{'document':<24}{'pages':>6}{'floor s':>10}{'loader s':>10}{'ratio':>8}")
    floor_total = loader_total = 0.0
    for path in SAMPLES:
        floor = best_of(lambda: text_dictionaries(path))
        loaded = best_of(lambda: loader.load(str(path)))
        with pymupdf.open(path) as document:
            pages = document.page_count
        floor_total += floor
        loader_total += loaded
        print(f"{path.name:<24}{pages:>6}{floor:>10.3f}{loaded:>10.3f}{loaded / floor:>8.2f}")
    ratio = loader_total / floor_total
    print(f"{'all samples':<24}{'':>6}{floor_total:>10.3f}{loader_total:>10.3f}{ratio:>8.2f}   target <= {LOAD_TARGET}")
    return ratio


def compare_merge_with_loader(loader: PyMuPDFLoader) -> float:
    with tempfile.TemporaryDirectory() as folder:
        lined = str(Path(folder) / "lined.pdf")
        write_lined_pages(Path(lined))
        loaded = loader.load(lined)
        loader_time = best_of(lambda: loader.load(lined), repeats=3)
    if len(loaded) != MERGE_PAGES * TEXTS_PER_PAGE:
        sys.exit(f"the loader gave {len(loaded)} elements, expected {MERGE_PAGES * TEXTS_PER_PAGE}")
    merge = time_merge(loaded)
    ratio = merge / loader_time
    print(f"merge of {len(loaded)} texts and {MERGE_PAGES * TABLES_PER_PAGE} tables over {MERGE_PAGES} pages: "
          f"{merge:.3f} s; PyMuPDFLoader on those pages: {loader_time:.3f} s; ratio {ratio:.3f}   target < {MERGE_TARGET}")
    return ratio


def main() -> None:
    loader = PyMuPDFLoader()
    load_ratio = compare_loader_with_text_dictionaries(loader)
    merge_ratio = compare_merge_with_loader(loader)
    missed = [name for name, met in (("load", load_ratio <= LOAD_TARGET), ("merge", merge_ratio < MERGE_TARGET)) if not met]
    if missed:
        sys.exit(f"missed the target of: {', '.join(missed)}")


if __name__ == "__main__":
    main()
