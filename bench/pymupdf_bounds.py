"""The PyMuPDF loaders' bounds: what they cost on the main road, what a bomb costs the host, and how the
passes they add grow.

Prints ratios against floors measured in the same run:
- PyMuPDFLoader on the ten UU laws against opening them and calling page.get_text("dict") on every page;
  the loader's ratio before the bounds was 1.31 on this machine, the median of three runs beside the
  new code's 1.32 (target: within 5 % of it), and the share of the stream count that the bounds add,
  against the same floor;
- the four bombs (a page's content or a form field's appearance inflating to 50 or 200 MiB), each loaded
  by PyMuPDFLoader in a process of its own whose own peak is read from the system (target: refused with
  PDFTooLargeError, peak under 300 MB; without the bounds, 1,456 MB and an UnreadablePDFError);
- growth on 10 times the input of the passes added: the stream count over a document's pages, the
  search for form values over a page's widgets, and the count of MuPDF's messages.
"""

from __future__ import annotations

import logging
import subprocess
import sys
import tempfile
import textwrap
import time
from pathlib import Path

import pymupdf

from _figures import best_of, growth, report

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
from pdf_shapes import write_text_bomb  # noqa: E402 - the bombs the tests load

from kavo_ferrant.loader.pdf import PyMuPDFLoader  # noqa: E402
from kavo_ferrant.loader.pdf.pymupdf_bounds import StreamBudget  # noqa: E402
from kavo_ferrant.loader.pdf.pymupdf_forms import with_field_values  # noqa: E402
from kavo_ferrant.utils.pymupdf_messages import _MessageRecords, counted_messages  # noqa: E402

BENCHMARK = "pymupdf_bounds"
LAWS = sorted((Path(__file__).resolve().parents[1] / "tests" / "fixtures" / "regulations-uu").glob("*.pdf"))
RATIO_BEFORE = 1.31
RATIO_ROOM = 1.05
PEAK_TARGET_MB = 300
ROUNDS = 5
BOMBS = [(50, "content"), (50, "appearance"), (200, "content"), (200, "appearance")]


def text_dictionaries(path: Path) -> None:
    with pymupdf.open(path, filetype="pdf") as document:
        for page in document:
            page.get_text("dict")


def stream_count(path: Path) -> None:
    with pymupdf.open(path, filetype="pdf") as document:
        budget = StreamBudget(str(path), "bench", 64 * 1024**2, 1024**3)
        for page in document:
            budget.check_page(page, False)


def compare_laws() -> bool:
    loader = PyMuPDFLoader()
    floor = loaded = counted = 0.0
    for path in LAWS:
        loader.load(str(path))
        floor += best_of(lambda: text_dictionaries(path), ROUNDS)
        loaded += best_of(lambda: loader.load(str(path)), ROUNDS)
        counted += best_of(lambda: stream_count(path), ROUNDS)
    ratio, target = loaded / floor, RATIO_BEFORE * RATIO_ROOM
    print(f"== {len(LAWS)} UU laws: text dictionaries {floor:.3f} s, PyMuPDFLoader {loaded:.3f} s, ratio {ratio:.2f} "
          f"(before the bounds {RATIO_BEFORE}, target <= {target:.2f}); the stream count {counted:.3f} s, "
          f"{counted / floor:.1%} of the floor")
    return report(BENCHMARK, "UU laws PyMuPDFLoader / text dictionaries", ratio, "<=", target)


LOAD_ONE = textwrap.dedent(
    """
    import sys, time
    from kavo_ferrant.loader.pdf import PyMuPDFLoader
    start = time.perf_counter()
    try:
        PyMuPDFLoader().load(sys.argv[1])
        outcome = "read"
    except Exception as error:
        outcome = type(error).__name__ + ": " + str(error).split(": ", 1)[1][:60]
    peak = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
    print(f"{time.perf_counter() - start:.1f}|{peak // 1024}|{outcome}")
    """
)


def compare_bombs() -> bool:
    met = True
    with tempfile.TemporaryDirectory() as folder:
        for megabytes, where in BOMBS:
            path = write_text_bomb(Path(folder) / f"bomb-{megabytes}-{where}.pdf", megabytes, where)
            done = subprocess.run([sys.executable, "-c", LOAD_ONE, str(path)], capture_output=True, text=True, timeout=600)
            seconds, peak, outcome = done.stdout.strip().split("|", 2)
            print(f"== {path.stat().st_size // 1024} KB file, {where} of {megabytes} MiB: {seconds} s, host peak {peak} MB "
                  f"(target < {PEAK_TARGET_MB}), {outcome}")
            met &= outcome.startswith("PDFTooLargeError")
            met &= report(BENCHMARK, f"host peak MB, {where} of {megabytes} MiB", int(peak), "<", PEAK_TARGET_MB)
    return met


def page_of_widgets(count: int) -> pymupdf.Page:
    document = pymupdf.open()
    page = document.new_page(width=600, height=20 * count + 40)
    for number in range(count):
        widget = pymupdf.Widget()
        widget.field_type, widget.field_name, widget.field_value = pymupdf.PDF_WIDGET_TYPE_TEXT, f"f{number}", f"value {number}"
        widget.rect = pymupdf.Rect(20, 20 + 20 * number, 300, 38 + 20 * number)
        page.add_widget(widget)
    return page


def form_values(count: int):
    page = page_of_widgets(count)
    blocks = page.get_text("dict")["blocks"]
    return lambda: with_field_values(page, lambda: blocks)


def pages_of_text(count: int):
    path = Path(tempfile.mkdtemp()) / f"pages-{count}.pdf"
    document = pymupdf.open()
    for number in range(count):
        document.new_page().insert_text((72, 72), f"Pasal {number}")
    document.save(path)
    return lambda: stream_count(path)


def messages(count: int):
    # The count's own cost, not that of the handlers: the records are dropped below the logger's level.
    logging.getLogger("kavo_ferrant.utils.pymupdf_messages").setLevel(logging.CRITICAL)
    stream = _MessageRecords(logging.WARNING)
    lines = [f"MuPDF error: format error: object out of range ({number % 50} 0 R)" for number in range(count)]

    def count_them() -> None:
        with counted_messages():
            for line in lines:
                stream.write(line)

    return count_them


def main() -> None:
    met = compare_laws()
    met &= compare_bombs()
    met &= growth(BENCHMARK, "stream count over a document's pages", pages_of_text, 100)
    met &= growth(BENCHMARK, "form values over a page's widgets", form_values, 100)
    met &= growth(BENCHMARK, "count of MuPDF's messages", messages, 10_000)
    if not met:
        sys.exit("missed a target")


if __name__ == "__main__":
    start = time.perf_counter()
    main()
    print(f"done in {time.perf_counter() - start:.0f} s")
