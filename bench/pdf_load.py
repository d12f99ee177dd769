"""PyMuPDFLoader against PyMuPDF's own text dictionary, and the merge by coordinates at scale.

Prints ratios against floors measured in the same run:
- loading the sample regulations with PyMuPDFLoader, against opening them and calling
  page.get_text("dict") on every page (target: at most 1.5 times the floor);
- merging 20,000 text elements and 1,000 tables over 200 pages, against PyMuPDFLoader on
  200 pages of the same samples (target: under a tenth of the loader's time).
"""

from __future__ import annotations

import itertools
import sys
import tempfile
import time
from collections.abc import Callable
from pathlib import Path

import pymupdf

from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.loader.pdf.pdf_loader_utils import merge_loaded_elements_by_coordinates
from kavo_ferrant.model.element import TABLE, UNCATEGORIZED_TEXT, Element

SAMPLES = sorted((Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "regulations").glob("*.pdf"))
LOAD_TARGET = 1.5
MERGE_TARGET = 0.1
REPEATS = 5
MERGE_PAGES = 200
TEXTS_PER_PAGE = 100
TABLES_PER_PAGE = 5


def best_of(operation: Callable[[], object], repeats: int = REPEATS) -> float:
    """The shortest of several runs: the one least disturbed by the machine."""
    timings = []
    for _ in range(repeats):
        start = time.perf_counter()
        operation()
        timings.append(time.perf_counter() - start)
    return min(timings)


def text_dictionaries(path: Path, page_limit: int | None = None) -> None:
    with pymupdf.open(path, filetype="pdf") as document:
        for page in itertools.islice(document, page_limit):
            page.get_text("dict")


def merge_inputs() -> tuple[list[Element], list[Element]]:
    """Per page, a grid of 100 text lines and 5 tables that each cover 20 of them."""
    metadata = {"source": "bench.pdf", "source_type": "pdf", "loaded_datetime": "2024-01-01 00:00:00"}
    texts, tables = [], []
    for page in range(1, MERGE_PAGES + 1):
        for line in range(TEXTS_PER_PAGE):
            top = 40 + line * 7
            texts.append(Element(text=f"line {line} of page {page}", structure=UNCATEGORIZED_TEXT, metadata={
                **metadata, "page_number": page, "coordinates": [72, 520, top + 6, top],
                "font_size": 10 + line % 3, "font_family": "Helvetica", "font_color": "#000000", "links": [],
            }))
        for table in range(TABLES_PER_PAGE):
            top = 39 + table * 140
            tables.append(Element(text=f"table {table}", structure=TABLE, metadata={
                **metadata, "page_number": page, "coordinates": [70, 530, top + 140, top],
            }))
    return texts, tables


def time_merge() -> float:
    timings = []
    for _ in range(REPEATS):
        texts, tables = merge_inputs()
        start = time.perf_counter()
        merged = merge_loaded_elements_by_coordinates(tables, texts)
        timings.append(time.perf_counter() - start)
    expected = MERGE_PAGES * TABLES_PER_PAGE
    if len(merged) != expected:
        sys.exit(f"merge gave {len(merged)} elements, expected {expected}: the benchmark's input is wrong")
    return min(timings)


def write_sample_pages(count: int, folder: Path) -> Path:
    """A PDF of the samples' pages, taken in turn, until it holds `count` pages."""
    combined = pymupdf.open()
    for path in itertools.cycle(SAMPLES):
        with pymupdf.open(path, filetype="pdf") as document:
            combined.insert_pdf(document, to_page=min(document.page_count, count - combined.page_count) - 1)
        if combined.page_count == count:
            break
    target = folder / f"samples-{count}-pages.pdf"
    combined.save(target)
    combined.close()
    return target


def main() -> None:
    loader = PyMuPDFLoader()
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
    load_ratio = loader_total / floor_total
    print(f"{'all samples':<24}{'':>6}{floor_total:>10.3f}{loader_total:>10.3f}{load_ratio:>8.2f}"
          f"   target <= {LOAD_TARGET}")

    with tempfile.TemporaryDirectory() as folder:
        pages_file = str(write_sample_pages(MERGE_PAGES, Path(folder)))
        loader_on_pages = best_of(lambda: loader.load(pages_file), repeats=3)
    merge = time_merge()
    merge_ratio = merge / loader_on_pages
    print(f"merge of {MERGE_PAGES * TEXTS_PER_PAGE} texts and {MERGE_PAGES * TABLES_PER_PAGE} tables "
          f"over {MERGE_PAGES} pages: {merge:.3f} s; loader on {MERGE_PAGES} pages: {loader_on_pages:.3f} s; "
          f"ratio {merge_ratio:.3f}   target < {MERGE_TARGET}")

    failed = [name for name, ok in (("load", load_ratio <= LOAD_TARGET), ("merge", merge_ratio < MERGE_TARGET)) if not ok]
    if failed:
        sys.exit(f"missed the target of: {', '.join(failed)}")


if __name__ == "__main__":
    main()
