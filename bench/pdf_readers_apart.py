"""What reading PDFs apart and whole costs: tabula outside the host, form fields, the text-inject loader.

Prints, against floors measured in the same run:
- TabulaLoader's cost per page (a Java runtime in a child) on 17 and 200 pages, against
  tabula's reading of the same pages on a runtime kept warm in one process, as the loader read them
  before (target: within 1.5 times on 200 pages; the child's start is paid once per host);
- TabulaLoader per file on 1 and on 20 one-page documents in one host (the runtime kept for the host's
  readings: target, a file of the 20 under half the first file's cost, which includes the runtime's start);
- the pdfminer loaders' walk over form fields: 10 times the fields (on 10 times the pages) in under 15
  times the time;
- TextInjectPDFPlumberLoader on a long document against PDFMinerWordLoader and PDFPlumberLoader on
  it, its two parts (target: within 1.2 times their sum).

Run: `.venv/bin/python bench/pdf_readers_apart.py` (or `make bench`).
"""

from __future__ import annotations

import json
import subprocess
import sys
import tempfile
import textwrap
import time
from pathlib import Path

import pymupdf

from _figures import best_of, growth, report

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "loader" / "pdf"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
from pdf_load import write_table_pages  # noqa: E402 - the table pages of the tabula scaling figure
from test_long_text_inject import write_long_report  # noqa: E402 - the long document the test reads

from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TabulaLoader
from kavo_ferrant.loader.pdf import TextInjectPDFPlumberLoader

BENCHMARK = "pdf_readers_apart"
TABULA_PAGES = (17, 200)
TABULA_TARGET = 1.5
TABULA_FILES = 20
TABULA_FILES_TARGET = 0.5
FIELDS_PER_PAGE = 25
FIELDS = 100
INJECT_PAGES = 60
INJECT_TARGET = 1.2

# tabula's reading on a runtime kept in the process, the way the loader read before it moved out: the
# runtime started and warmed on one document, the pages of the next timed.
_IN_PROCESS = textwrap.dedent(
    """
    import json, sys, time
    import jpype, jpype.imports
    from tabula.backend import jar_path
    from tabula.util import TabulaOption
    from kavo_ferrant.loader.pdf import tabula_process
    jpype.startJVM("-Xmx1g", "-Djava.awt.headless=true", classpath=[jar_path()], convertStrings=False)
    arguments = TabulaOption(pages="all", guess=True, format="JSON", multiple_tables=True).build_option_list()
    list(tabula_process.read_pages(sys.argv[1], arguments))
    start = time.perf_counter()
    pages = list(tabula_process.read_pages(sys.argv[2], arguments))
    print(json.dumps([sum(len(tables) for _, tables in pages), time.perf_counter() - start]))
    """
)


def tabula_in_process(warm_up: Path, path: Path) -> tuple[int, float]:
    done = subprocess.run([sys.executable, "-c", _IN_PROCESS, str(warm_up), str(path)], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"tabula in one process failed: {done.stderr[-2000:]}")
    tables, seconds = json.loads(done.stdout.splitlines()[-1])
    return tables, seconds


def compare_tabula(folder: Path) -> bool:
    warm_up = folder / "one.pdf"
    write_table_pages(warm_up, 1)
    met = True
    for pages in TABULA_PAGES:
        path = folder / f"tables-{pages}.pdf"
        write_table_pages(path, pages)
        tables, before = tabula_in_process(warm_up, path)
        start = time.perf_counter()
        read = TabulaLoader().load(str(path))
        after = time.perf_counter() - start
        if tables != pages or len(read) != pages:
            sys.exit(f"tabula found {tables} and TabulaLoader {len(read)} tables on {pages} pages, expected {pages}")
        ratio = after / before
        print(f"tabula on {pages} pages: {before / pages * 1e3:.1f} ms a page in the process, "
              f"{after / pages * 1e3:.1f} ms a page in the host's child ({ratio:.2f} x)")
        if pages == TABULA_PAGES[-1]:
            print(f"  target <= {TABULA_TARGET}")
            met &= report(BENCHMARK, f"TabulaLoader in a child / in the process, {pages} pages", ratio, "<=", TABULA_TARGET)
    return met


# A fresh host reads one document, then TABULA_FILES more: the first pays for the runtime's start.
_ONE_HOST = textwrap.dedent(
    """
    import json, sys, time
    from kavo_ferrant.loader.pdf import TabulaLoader
    first, *rest = sys.argv[1:]
    start = time.perf_counter()
    found = len(TabulaLoader().load(first))
    one = time.perf_counter() - start
    start = time.perf_counter()
    found += sum(len(TabulaLoader().load(path)) for path in rest)
    print(json.dumps([found, one, (time.perf_counter() - start) / len(rest)]))
    """
)


def tabula_per_file(folder: Path) -> bool:
    paths = [folder / f"page-{number}.pdf" for number in range(TABULA_FILES + 1)]
    for path in paths:
        write_table_pages(path, 1)
    done = subprocess.run([sys.executable, "-c", _ONE_HOST, *map(str, paths)], capture_output=True, text=True)
    if done.returncode != 0:
        sys.exit(f"tabula in one host failed: {done.stderr[-2000:]}")
    found, first, each = json.loads(done.stdout.splitlines()[-1])
    if found != len(paths):
        sys.exit(f"TabulaLoader found {found} tables in {len(paths)} one-table documents")
    ratio = each / first
    print(f"TabulaLoader in one host: the first document {first * 1e3:.0f} ms, each of {TABULA_FILES} more "
          f"{each * 1e3:.0f} ms ({ratio:.2f} x)   target <= {TABULA_FILES_TARGET}")
    return report(BENCHMARK, f"TabulaLoader, a file of {TABULA_FILES} / the first file in a host", ratio, "<=",
                  TABULA_FILES_TARGET)


def write_form(path: Path, fields: int) -> Path:
    """Filled text fields, FIELDS_PER_PAGE a page."""
    document = pymupdf.open()
    for number in range(fields):
        if number % FIELDS_PER_PAGE == 0:
            page = document.new_page()
        row = number % FIELDS_PER_PAGE
        widget = pymupdf.Widget()
        widget.field_type, widget.field_name = pymupdf.PDF_WIDGET_TYPE_TEXT, f"field{number}"
        widget.field_value = f"value of field {number}"
        widget.rect = pymupdf.Rect(72, 40 + 30 * row, 400, 60 + 30 * row)
        page.add_widget(widget)
    document.save(path)
    return path


def field_walk_growth(folder: Path) -> bool:
    def make(fields: int):
        path = str(write_form(folder / f"form-{fields}.pdf", fields))
        loader = PDFMinerLoader()
        return lambda: loader._read(path, None)

    return growth(BENCHMARK, "form-field walk (PDFMinerLoader)", make, FIELDS, rounds=3)


def compare_text_inject(folder: Path) -> bool:
    path = str(write_long_report(folder / "report.pdf", INJECT_PAGES))
    words = best_of(lambda: PDFMinerWordLoader().load(path), 2)
    tables = best_of(lambda: PDFPlumberLoader().load(path), 2)
    injected = best_of(lambda: TextInjectPDFPlumberLoader().load(path), 2)
    ratio = injected / (words + tables)
    print(f"TextInjectPDFPlumberLoader on {INJECT_PAGES} pages: {injected:.1f} s; its parts {words:.1f} s + "
          f"{tables:.1f} s; {ratio:.2f} x their sum   target <= {INJECT_TARGET}")
    return report(BENCHMARK, "TextInjectPDFPlumberLoader / its two parts", ratio, "<=", INJECT_TARGET)


def main() -> None:
    with tempfile.TemporaryDirectory() as name:
        folder = Path(name)
        results = [compare_tabula(folder), tabula_per_file(folder), field_walk_growth(folder), compare_text_inject(folder)]
    if not all(results):
        sys.exit("missed a target")


if __name__ == "__main__":
    main()
