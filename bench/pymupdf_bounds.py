"""The PyMuPDF loaders' bounds: what the warm reader costs on the main road, what a bomb costs the host, and
how the passes they add grow.

Prints ratios against floors measured in the same run:
- PyMuPDFLoader on the ten UU laws against opening them and calling page.get_text("dict") on every page,
  read through the warm reader (every reading now) beside the same reading run in the host as the loader
  did before for a file whose streams counted small (target: within 10 % of it), and, with
  `--baseline CHECKOUT` (another checkout of the library with its own .venv, such as the main one), beside
  the same road of that checkout measured in the same run (target: within 10 % of it);
- the bombs (a page's content, a form field's appearance, a form drawn through an appearance's form or a
  pattern's cell inflating to 50 or 200 MiB; a form drawn ten times at each of six levels; a page tree
  naming its kid ten times at each of six levels), each loaded by PyMuPDFLoader in a process of its own
  whose own peak is read from the system (target: under 300 MB; before, up to 2,739 MB and 25 s);
- the warm reader's cost per file, for 1 and for 20 small files, against the same readings in the host,
  with the cost of a fork of the reading worker per file beside it;
- the idle readers after 16 threads each loaded a small file five times, and their resident memory
  (target: no more than the cores, under 1.5 GB between them);
- the host's own resident memory over 50 rounds of a mixed folder (the laws of the fixtures and small
  files, 8 at a time through the PyMuPDF loaders, the page loader and PDFMinerLoader): whether it levels
  off (target: the last 25 rounds add under a quarter of what the first 25 did, or under 16 MB);
- growth on 10 times the input of the passes added: the stream count over a document's pages, the page
  tree's walk over a tree that names each page twice, the search for form values over a page's widgets,
  and the count of MuPDF's messages.
"""

from __future__ import annotations

import argparse
import json
import logging
import os
import subprocess
import sys
import tempfile
import textwrap
import threading
import time
from concurrent.futures import ThreadPoolExecutor
from pathlib import Path

import pymupdf

from _figures import best_of, growth, report

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
from pdf_shapes import (  # noqa: E402 - the bombs the tests load
    write_drawn_through_bomb,
    write_fanned_forms,
    write_fanned_page_tree,
    write_raw_pdf,
    write_text_bomb,
)

from kavo_ferrant.loader.loader_sources import entered_source  # noqa: E402
from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFPageLoader, PyMuPDFLoader, PyMuPDFSpanLoader  # noqa: E402
from kavo_ferrant.loader.pdf import pymupdf_bounds  # noqa: E402
from kavo_ferrant.loader.pdf.pdf_miner_guard import _workers  # noqa: E402
from kavo_ferrant.loader.pdf.pymupdf_bounds import StreamBudget, reading_limits  # noqa: E402
from kavo_ferrant.loader.pdf.pymupdf_forms import with_field_values  # noqa: E402
from kavo_ferrant.utils.gc_utils import paused_cyclic_gc  # noqa: E402
from kavo_ferrant.utils.pdf_page_tree import correct_page_counts  # noqa: E402
from kavo_ferrant.utils.pymupdf_messages import _MessageRecords, counted_messages  # noqa: E402

BENCHMARK = "pymupdf_bounds"
FIXTURES = Path(__file__).resolve().parents[1] / "tests" / "fixtures"
LAWS = sorted((FIXTURES / "regulations-uu").glob("*.pdf"))
MIXED_LAWS = sorted((FIXTURES / "regulations").glob("*.pdf")) + sorted((FIXTURES / "regulations-more").glob("*.pdf"))[:2]
BURST_THREADS, BURST_LOADS = 16, 5
IDLE_READERS_MB = 1500
HOST_ROUNDS = 50
LEVELLED_MB = 16
RATIO_ROOM = 1.10
PEAK_TARGET_MB = 300
ROUNDS = 5
BOMBS = [
    ("content of 50 MiB", lambda path: write_text_bomb(path, 50, "content")),
    ("appearance of 50 MiB", lambda path: write_text_bomb(path, 50, "appearance")),
    ("content of 200 MiB", lambda path: write_text_bomb(path, 200, "content")),
    ("appearance of 200 MiB", lambda path: write_text_bomb(path, 200, "appearance")),
    ("200 MiB through an appearance's form", lambda path: write_drawn_through_bomb(path, 200, "appearance")),
    ("200 MiB as a pattern's cell", lambda path: write_drawn_through_bomb(path, 200, "pattern")),
    ("a form drawn 10 times, 6 levels", lambda path: write_fanned_forms(path, 6)),
    ("a page tree naming its kid 10 times, 6 levels", lambda path: write_fanned_page_tree(path, 6)),
]


def text_dictionaries(path: Path) -> None:
    with pymupdf.open(path, filetype="pdf") as document:
        for page in document:
            page.get_text("dict")


def stream_count(path: Path) -> None:
    with pymupdf.open(path, filetype="pdf") as document:
        budget = StreamBudget(str(path), "bench", 64 * 1024**2, 1024**3)
        for page in document:
            budget.check_page(page)


class Entered:
    """The loader's source as the door hands it on, its descriptor open for the block."""

    def __init__(self, loader: PyMuPDFLoader, path: Path) -> None:
        self.source, self.descriptor = entered_source(loader, str(path))

    def __enter__(self):
        return self.source

    def __exit__(self, *exc_info: object) -> None:
        os.close(self.descriptor)


def read_in_host(loader: PyMuPDFLoader, path: Path) -> None:
    """The reading as the loader ran it in the host for a file whose streams counted small."""
    with Entered(loader, path) as source, paused_cyclic_gc():
        pymupdf_bounds._read_file(source, loader._read, (source, {}), False, None)


def read_in_a_fork(loader: PyMuPDFLoader, path: Path) -> None:
    """The same reading in a fork of the reading worker's server, one per file."""
    with Entered(loader, path) as source:
        limits = reading_limits(source, None)
        _workers.run(pymupdf_bounds._read_file, (source, loader._read, (source, {}), False, None), limits)


# The road of a checkout on the ten laws: PyMuPDFLoader through its reader against the text dictionaries.
ROAD = textwrap.dedent(
    """
    import gc, json, sys, time
    from pathlib import Path
    import pymupdf
    from kavo_ferrant.loader.pdf import PyMuPDFLoader

    def best_of(operation, rounds):
        timings = []
        for _ in range(rounds):
            gc.collect()
            start = time.perf_counter()
            operation()
            timings.append(time.perf_counter() - start)
        return min(timings)

    def text_dictionaries(path):
        with pymupdf.open(path, filetype="pdf") as document:
            for page in document:
                page.get_text("dict")

    loader, floor, loaded = PyMuPDFLoader(), 0.0, 0.0
    for path in json.loads(sys.argv[1]):
        loader.load(path)
        floor += best_of(lambda: text_dictionaries(path), int(sys.argv[2]))
        loaded += best_of(lambda: loader.load(path), int(sys.argv[2]))
    print(json.dumps({"floor": floor, "loaded": loaded}))
    """
)


def road(python: str) -> float:
    """The road's ratio to the floor in a process of the checkout that `python` runs."""
    done = subprocess.run([python, "-c", ROAD, json.dumps([str(path) for path in LAWS]), str(ROUNDS)],
                          capture_output=True, text=True, timeout=900, check=True)
    figures = json.loads(done.stdout)
    return figures["loaded"] / figures["floor"]


def compare_laws(baseline: Path | None) -> bool:
    loader = PyMuPDFLoader()
    floor = loaded = in_host = counted = 0.0
    for path in LAWS:
        loader.load(str(path))
        floor += best_of(lambda: text_dictionaries(path), ROUNDS)
        in_host += best_of(lambda: read_in_host(loader, path), ROUNDS)
        loaded += best_of(lambda: loader.load(str(path)), ROUNDS)
        counted += best_of(lambda: stream_count(path), ROUNDS)
    before, ratio = in_host / floor, loaded / floor
    target = before * RATIO_ROOM
    print(f"== {len(LAWS)} UU laws: text dictionaries {floor:.3f} s; read in the host as before {in_host:.3f} s, "
          f"ratio {before:.2f}; PyMuPDFLoader through the warm reader {loaded:.3f} s, ratio {ratio:.2f} (target <= "
          f"{target:.2f}); the stream count {counted:.3f} s, {counted / floor:.1%} of the floor")
    met = report(BENCHMARK, "UU laws PyMuPDFLoader / text dictionaries, against the reading in the host", ratio, "<=", target)
    if baseline is None:
        return met
    # Each checkout in a process of its own, one after the other and again, so that the machine's load
    # weighs on both alike.
    ours = [road(sys.executable), road(sys.executable)]
    theirs = [road(str(baseline / ".venv" / "bin" / "python")) for _ in range(2)]
    ours_best, theirs_best = min(ours), min(theirs)
    print(f"== {len(LAWS)} UU laws, the road against the text dictionaries: this checkout {ours_best:.2f} "
          f"({', '.join(f'{value:.2f}' for value in ours)}), {baseline} {theirs_best:.2f} "
          f"({', '.join(f'{value:.2f}' for value in theirs)}): {ours_best / theirs_best:.2f} x (target <= {RATIO_ROOM})")
    return met & report(BENCHMARK, "UU laws road against the baseline checkout's, same run", ours_best / theirs_best, "<=", RATIO_ROOM)


def small_files(folder: Path, count: int) -> list[Path]:
    paths = []
    for number in range(count):
        document = pymupdf.open()
        page = document.new_page()
        for line in range(30):
            page.insert_text((72, 72 + 20 * line), f"Pasal {number}.{line}: setiap orang berhak atas pekerjaan")
        paths.append(folder / f"small-{number}.pdf")
        document.save(paths[-1])
    return paths


def compare_small_files() -> bool:
    loader, met = PyMuPDFLoader(), True
    with tempfile.TemporaryDirectory() as folder:
        for count in (1, 20):
            paths = small_files(Path(folder), count)
            loader.load(str(paths[0]))
            warm = best_of(lambda: [loader.load(str(path)) for path in paths], ROUNDS) / count
            host = best_of(lambda: [read_in_host(loader, path) for path in paths], ROUNDS) / count
            forked = best_of(lambda: [read_in_a_fork(loader, path) for path in paths], ROUNDS) / count
            print(f"== {count} small file(s): read in the host {host * 1e3:.1f} ms a file, through the warm reader "
                  f"{warm * 1e3:.1f} ms (+{(warm - host) * 1e3:.1f} ms), in a fork of the reading worker "
                  f"{forked * 1e3:.1f} ms (+{(forked - host) * 1e3:.1f} ms)")
            met &= report(BENCHMARK, f"warm reader ms a file beyond the host's reading, {count} file(s)",
                          (warm - host) * 1e3, "<", (forked - host) * 1e3)
    return met


LOAD_ONE = textwrap.dedent(
    """
    import sys, time
    from kavo_ferrant.loader.pdf import PyMuPDFLoader
    start = time.perf_counter()
    try:
        outcome = f"read, {len(PyMuPDFLoader().load(sys.argv[1]))} element(s)"
    except Exception as error:
        outcome = type(error).__name__ + ": " + str(error).split(": ", 1)[1][:60]
    peak = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
    print(f"{time.perf_counter() - start:.1f}|{peak // 1024}|{outcome}")
    """
)


def compare_bombs() -> bool:
    met = True
    with tempfile.TemporaryDirectory() as folder:
        for number, (name, write) in enumerate(BOMBS):
            path = write(Path(folder) / f"bomb-{number}.pdf")
            done = subprocess.run([sys.executable, "-c", LOAD_ONE, str(path)], capture_output=True, text=True, timeout=600)
            seconds, peak, outcome = done.stdout.strip().split("|", 2)
            print(f"== {path.stat().st_size / 1024:.1f} KB file, {name}: {seconds} s, host peak {peak} MB "
                  f"(target < {PEAK_TARGET_MB}), {outcome}")
            met &= report(BENCHMARK, f"host peak MB, {name}", int(peak), "<", PEAK_TARGET_MB)
    return met


def resident_mb(pid: int) -> float:
    try:
        with open(f"/proc/{pid}/status") as status:
            return next(int(line.split()[1]) for line in status if line.startswith("VmRSS:")) / 1024
    except (OSError, StopIteration):
        return 0.0


def compare_burst() -> bool:
    cores = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory() as folder:
        [path] = small_files(Path(folder), 1)
        pymupdf_bounds._readers.close()
        barrier = threading.Barrier(BURST_THREADS)

        def load() -> None:
            barrier.wait()
            for _ in range(BURST_LOADS):
                PyMuPDFLoader().load(str(path))

        threads = [threading.Thread(target=load) for _ in range(BURST_THREADS)]
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
        idle = pymupdf_bounds._readers.pids()
        memory = sum(resident_mb(pid) for pid in idle)
    print(f"== {BURST_THREADS} threads loading a small file {BURST_LOADS} times each: {len(idle)} idle readers "
          f"(target <= {cores}, the cores), {memory:.0f} MB resident between them (target < {IDLE_READERS_MB})")
    met = report(BENCHMARK, f"idle readers after a {BURST_THREADS}-thread burst", len(idle), "<=", cores)
    return met & report(BENCHMARK, f"idle readers' resident MB after a {BURST_THREADS}-thread burst", memory, "<", IDLE_READERS_MB)


def compare_host_memory() -> bool:
    loaders = [PyMuPDFLoader(), PyMuPDFSpanLoader(), PDFPageLoader(), PDFMinerLoader()]
    with tempfile.TemporaryDirectory() as folder, ThreadPoolExecutor(8) as pool:
        paths = [str(path) for path in [*MIXED_LAWS, *small_files(Path(folder), 10)]]
        readings = [(loader, path) for loader in loaders for path in paths]
        resident, started = [], time.perf_counter()
        for _ in range(HOST_ROUNDS):
            list(pool.map(lambda reading: reading[0].load(reading[1]), readings))
            resident.append(resident_mb(os.getpid()))
    half = HOST_ROUNDS // 2
    first, last = resident[half - 1] - resident[0], resident[-1] - resident[half - 1]
    marks = ", ".join(f"after {n} {resident[n - 1]:.0f} MB" for n in (1, 5, 10, 25, 40, 50))
    print(f"== host's own memory over {HOST_ROUNDS} rounds of {len(readings)} readings ({len(paths)} files, "
          f"{len(loaders)} loaders, 8 at a time, {time.perf_counter() - started:.0f} s): {marks}; rounds 2-{half} "
          f"added {first:.1f} MB, rounds {half + 1}-{HOST_ROUNDS} {last:.1f} MB (target < {max(first / 4, LEVELLED_MB):.1f})")
    return report(BENCHMARK, f"host MB added by rounds {half + 1}-{HOST_ROUNDS} of a mixed folder", last, "<", max(first / 4, LEVELLED_MB))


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


def trees_naming_each_page_twice(count: int):
    path = Path(tempfile.mkdtemp()) / f"tree-{count}.pdf"
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>"}
    kids = b" ".join(b"%d 0 R %d 0 R" % (10 + page, 10 + page) for page in range(count))
    objects[2] = b"<< /Type /Pages /Kids [%s] /Count %d >>" % (kids, 2 * count)
    for page in range(count):
        objects[10 + page] = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 300] >>"
    write_raw_pdf(path, objects)

    def walk() -> None:
        with pymupdf.open(path) as document:
            correct_page_counts(document)

    return walk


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


def compare_growth() -> bool:
    met = growth(BENCHMARK, "stream count over a document's pages", pages_of_text, 100)
    met &= growth(BENCHMARK, "page tree walk over a tree naming each page twice", trees_naming_each_page_twice, 1000)
    met &= growth(BENCHMARK, "form values over a page's widgets", form_values, 100)
    return met & growth(BENCHMARK, "count of MuPDF's messages", messages, 10_000)


def main() -> None:
    arguments = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    arguments.add_argument("--baseline", type=Path, help="another checkout with its own .venv, whose road on the laws to measure beside")
    parts = {
        "laws": lambda: compare_laws(options.baseline),
        "small": compare_small_files,
        "burst": compare_burst,
        "host": compare_host_memory,
        "bombs": compare_bombs,
        "growth": compare_growth,
    }
    arguments.add_argument("--only", choices=list(parts), action="append", help="run this part alone (again for more)")
    options = arguments.parse_args()
    met = True
    for part in options.only or list(parts):
        met &= parts[part]()
    if not met:
        sys.exit("missed a target")


if __name__ == "__main__":
    start = time.perf_counter()
    main()
    print(f"done in {time.perf_counter() - start:.0f} s")
