"""PyMuPDFLoader against PyMuPDF's own text dictionary, and the merge by coordinates at scale.

Prints ratios against floors measured in the same run:
- loading the sample regulations with PyMuPDFLoader, against opening them and calling
  page.get_text("dict") on every page (targets: each scanned sample within 1.3 times the floor,
  uu-10-2020 with its twenty placed pictures within 2 times, all samples together within 1.5);
- merging 1,000 tables into the 20,000 text elements that PyMuPDFLoader reads from 200 pages,
  against that loader's time on the same pages (target: under a tenth of it).
It also shows that the imaging library lets other threads run while it decodes and encodes: the
pictures of the scanned sample prepared one after the other, and on the loader's thread pool.

Hostile files, each loaded in a process of its own whose memory peak is read from the system:
- a 1.1 MB PDF holding a 20,000 x 20,000 picture, with PyMuPDFLoader and PyMuPDFSpanLoader, and a
  14,400 x 14,400 pt page with PDFPageLoader (target: peak under 500 MB each);
- TabulaLoader on 2,000 pages against the same loader on 17 pages scaled to 2,000 (target: within
  1.5 times, that is no cost per page that grows with the document).
"""

from __future__ import annotations

import io
import random
import subprocess
import sys
import tempfile
import textwrap
import time
from concurrent.futures import ThreadPoolExecutor
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pymupdf
from PIL import Image

from _figures import report

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "loader" / "pdf"))
sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "tests" / "support"))
from test_hostile_pdfs import write_bomb_pdf  # noqa: E402 - the hostile files the tests load

from kavo_ferrant.loader.pdf import PyMuPDFLoader
from kavo_ferrant.loader.pdf import pymupdf_utils
from kavo_ferrant.loader.pdf.pdf_loader_utils import merge_loaded_elements_by_coordinates
from kavo_ferrant.model.element import TABLE, Element

SAMPLES = sorted((Path(__file__).resolve().parent.parent / "tests" / "fixtures" / "regulations").glob("*.pdf"))
LOAD_TARGET = 1.5
SCANNED_TARGET = 1.3
PLACED_PICTURES_SAMPLE, PLACED_PICTURES_TARGET = "uu-10-2020.pdf", 2.0
SCANNED_PAGE_SHARE = 0.9
BENCHMARK = "pdf_load"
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


def is_scanned(path: Path) -> bool:
    """Every page is one picture covering (nearly) all of it."""
    with pymupdf.open(path) as document:
        for page in document:
            page_area = page.rect.width * page.rect.height
            covered = max((abs(pymupdf.Rect(info["bbox"])) for info in page.get_image_info()), default=0)
            if covered < SCANNED_PAGE_SHARE * page_area:
                return False
    return True


def stored_pictures(path: Path) -> list[bytes]:
    with pymupdf.open(path) as document:
        return [block["image"] for page in document for block in page.get_text("dict")["blocks"] if "image" in block]


def decode_and_encode(image_bytes: bytes) -> bytes:
    """Decoding and PNG encoding, as the loader re-encodes a picture that it redraws."""
    picture = Image.open(io.BytesIO(image_bytes))
    picture.load()
    return pymupdf_utils._png_bytes(picture)


def compare_picture_threads(path: Path, workers: int) -> None:
    pictures = stored_pictures(path)
    one_by_one = best_of(lambda: [decode_and_encode(picture) for picture in pictures], repeats=3)
    with ThreadPoolExecutor(workers) as pool:
        pooled = best_of(lambda: list(pool.map(decode_and_encode, pictures)), repeats=3)
    print(f"decoding and PNG-encoding the {len(pictures)} pictures of {path.name}: {one_by_one:.3f} s one after "
          f"the other, {pooled:.3f} s on {workers} threads ({one_by_one / pooled:.1f} times faster: the imaging "
          f"library lets other threads run meanwhile)")


BORN_DIGITAL_PAGES = 400
BORN_DIGITAL_TARGET = 1.3
LAW_WORDS = (
    "setiap orang berhak atas pekerjaan serta penghidupan yang layak bagi kemanusiaan ketentuan lebih "
    "lanjut mengenai pelaksanaan sebagaimana dimaksud pada ayat diatur dengan peraturan pemerintah"
).split()


def write_born_digital_law(path: Path, pages: int = BORN_DIGITAL_PAGES) -> None:
    """A law set as text only: per page a chapter or article heading in bold, numbered clauses
    wrapped in a text box, a footnote-sized line and the page number; no pictures."""
    rng = random.Random(37)
    document = pymupdf.open()
    article = 0
    for page_number in range(1, pages + 1):
        page = document.new_page()
        top = 60.0
        if page_number % 10 == 1:
            page.insert_text((240, top), f"BAB {page_number // 10 + 1}", fontname="hebo", fontsize=13)
            top += 24
        for _ in range(3):
            article += 1
            page.insert_text((280, top), f"Pasal {article}", fontname="hebo", fontsize=11)
            top += 16
            for clause in range(1, 3):
                words = " ".join(rng.choice(LAW_WORDS) for _ in range(rng.randint(25, 45)))
                box = pymupdf.Rect(72, top, 523, top + 70)
                page.insert_textbox(box, f"({clause}) {words}.", fontname="tiro", fontsize=10.5)
                top += 74
        page.insert_text((72, 790), "Peraturan ini mulai berlaku pada tanggal diundangkan.", fontname="cour", fontsize=7)
        page.insert_text((290, 810), f"- {page_number} -", fontname="helv", fontsize=9)
    document.save(path)
    document.close()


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
    met = True
    for path in SAMPLES:
        floor = best_of(lambda: text_dictionaries(path))
        loaded = best_of(lambda: loader.load(str(path)))
        with pymupdf.open(path) as document:
            pages = document.page_count
        floor_total += floor
        loader_total += loaded
        target = SCANNED_TARGET if is_scanned(path) else PLACED_PICTURES_TARGET if path.name == PLACED_PICTURES_SAMPLE else None
        shown = f"   target <= {target}" if target else ""
        print(f"{path.name:<24}{pages:>6}{floor:>10.3f}{loaded:>10.3f}{loaded / floor:>8.2f}{shown}")
        if target:
            kind = "scanned" if target == SCANNED_TARGET else "placed pictures"
            met &= report(BENCHMARK, f"{path.stem} ({kind}) load / text dictionaries", loaded / floor, "<=", target)
    ratio = loader_total / floor_total
    print(f"{'all samples':<24}{'':>6}{floor_total:>10.3f}{loader_total:>10.3f}{ratio:>8.2f}   target <= {LOAD_TARGET}")
    met &= report(BENCHMARK, "all samples load / text dictionaries", ratio, "<=", LOAD_TARGET)
    return met


def compare_born_digital_with_text_dictionaries(loader: PyMuPDFLoader) -> bool:
    with tempfile.TemporaryDirectory() as folder:
        law = Path(folder) / "law.pdf"
        write_born_digital_law(law)
        floor = best_of(lambda: text_dictionaries(law))
        loaded = best_of(lambda: loader.load(str(law)))
    ratio = loaded / floor
    print(f"{'born-digital law':<24}{BORN_DIGITAL_PAGES:>6}{floor:>10.3f}{loaded:>10.3f}{ratio:>8.2f}"
          f"   target <= {BORN_DIGITAL_TARGET} (text only, no pictures)")
    return report(BENCHMARK, f"born-digital {BORN_DIGITAL_PAGES}-page law load / text dictionaries", ratio, "<=",
                  BORN_DIGITAL_TARGET)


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
    return report(BENCHMARK, "merge of 1,000 tables / load of their 200 pages", ratio, "<", MERGE_TARGET)


PEAK_TARGET_MB = 500
TABULA_SCALING_TARGET = 1.5
TABULA_PAGES = (17, 2000)
BOMB_SIDE = 20_000
HUGE_PAGE_POINTS = 14_400


def write_huge_page(path: Path) -> None:
    document = pymupdf.open()
    document.new_page(width=HUGE_PAGE_POINTS, height=HUGE_PAGE_POINTS).insert_text((50, 50), "huge")
    document.save(path)


def write_table_pages(path: Path, pages: int) -> None:
    """Every page holds one small table of 4 rows and 3 columns set as plain text."""
    document = pymupdf.open()
    for number in range(pages):
        page = document.new_page()
        for row in range(4):
            for column in range(3):
                page.insert_text((72 + 120 * column, 118 + 18 * row), f"P{number}R{row}C{column}")
    document.save(path)


def load_in_child(loader: str, path: Path, warm_up: Path | None = None) -> tuple[int, float, int]:
    """(elements, seconds, peak MB) of `loader` on `path` in a new process; `warm_up` is loaded first, untimed."""
    script = textwrap.dedent(
        f"""
        import time
        from kavo_ferrant.loader.pdf import {loader}
        if {str(warm_up) if warm_up else ""!r}:
            {loader}().load({str(warm_up)!r})
        start = time.perf_counter()
        elements = {loader}().load({str(path)!r})
        seconds = time.perf_counter() - start
        peak = next(int(line.split()[1]) for line in open("/proc/self/status") if line.startswith("VmHWM:"))
        print(len(elements), seconds, peak // 1024)
        """
    )
    done = subprocess.run([sys.executable, "-c", script], capture_output=True, text=True, timeout=1800)
    if done.returncode != 0:
        sys.exit(f"{loader} on {path.name} failed: {done.stderr[-2000:]}")
    count, seconds, peak = done.stdout.split()[-3:]
    return int(count), float(seconds), int(peak)


def compare_hostile_files() -> bool:
    met = True
    with tempfile.TemporaryDirectory() as folder:
        bomb, huge = Path(folder) / "bomb.pdf", Path(folder) / "huge.pdf"
        write_bomb_pdf(bomb, BOMB_SIDE, small_picture=False)
        write_huge_page(huge)
        for loader, path, label in (
            ("PyMuPDFLoader", bomb, f"picture bomb ({bomb.stat().st_size / 1e6:.1f} MB, {BOMB_SIDE} px square)"),
            ("PyMuPDFSpanLoader", bomb, "picture bomb"),
            ("PDFPageLoader", huge, f"{HUGE_PAGE_POINTS} x {HUGE_PAGE_POINTS} pt page"),
        ):
            _, seconds, peak = load_in_child(loader, path)
            print(f"{loader} on a {label}: {seconds:.2f} s, peak {peak} MB   target < {PEAK_TARGET_MB} MB")
            met &= report(BENCHMARK, f"{loader} peak MB on a {label.split(' (')[0]}", peak, "<", PEAK_TARGET_MB)
        met &= compare_tabula_scaling(Path(folder))
    return met


def compare_tabula_scaling(folder: Path) -> bool:
    warm_up = folder / "one.pdf"
    write_table_pages(warm_up, 1)
    timings = {}
    for pages in TABULA_PAGES:
        path = folder / f"tables-{pages}.pdf"
        write_table_pages(path, pages)
        count, seconds, peak = load_in_child("TabulaLoader", path, warm_up)
        if count != pages:
            sys.exit(f"TabulaLoader found {count} tables on {pages} pages, expected one per page")
        timings[pages] = seconds
        print(f"TabulaLoader on {pages} pages: {seconds:.2f} s ({seconds / pages * 1000:.0f} ms a page), peak {peak} MB")
    small, large = TABULA_PAGES
    ratio = timings[large] / (timings[small] * large / small)
    print(f"TabulaLoader on {large} pages / {small} pages scaled: {ratio:.2f}   target <= {TABULA_SCALING_TARGET}")
    return report(BENCHMARK, f"TabulaLoader {large} pages / {small} pages scaled", ratio, "<=", TABULA_SCALING_TARGET)


def main() -> None:
    loader = PyMuPDFLoader()
    for path in SAMPLES:
        if is_scanned(path):
            compare_picture_threads(path, loader.image_workers)
    load_met = compare_loader_with_text_dictionaries(loader)
    load_met &= compare_born_digital_with_text_dictionaries(loader)
    merge_met = compare_merge_with_loader(loader)
    hostile_met = compare_hostile_files()
    missed = [name for name, met in (("load", load_met), ("merge", merge_met), ("hostile files", hostile_met)) if not met]
    if missed:
        sys.exit(f"missed the target of: {', '.join(missed)}")


if __name__ == "__main__":
    main()
