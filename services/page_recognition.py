"""Page recognition behind the OCR stand-ins: PyMuPDF renders each page, Debian's Tesseract reads it.

Each page is one `tesseract` process with one thread, in a pool no wider than the cores; the
results of a PDF are kept by its SHA-256 for the life of the process.
"""

from __future__ import annotations

import csv
import hashlib
import io
import os
import subprocess
import tempfile
import threading
from concurrent.futures import ThreadPoolExecutor
from dataclasses import dataclass, field

import pymupdf

DPI = 150
LANGUAGE = "ind"

_cache: dict[str, list[PageRecognition]] = {}
_cache_lock = threading.Lock()
_digest_locks: dict[str, threading.Lock] = {}


@dataclass
class Word:
    text: str
    box: tuple[int, int, int, int]  # left, top, right, bottom in pixels
    confidence: float  # 0 to 1


@dataclass
class Line:
    box: tuple[int, int, int, int]
    words: list[Word] = field(default_factory=list)

    @property
    def text(self) -> str:
        return " ".join(word.text for word in self.words)


@dataclass
class Paragraph:
    box: tuple[int, int, int, int]
    lines: list[Line] = field(default_factory=list)

    @property
    def text(self) -> str:
        return "\n".join(line.text for line in self.lines)

    @property
    def words(self) -> list[Word]:
        return [word for line in self.lines for word in line.words]


@dataclass
class PageRecognition:
    page_index: int
    width_px: int
    height_px: int
    width_pt: float
    height_pt: float
    paragraphs: list[Paragraph]

    @property
    def pixels_per_inch(self) -> int:
        return DPI


def check_available() -> None:
    """Raise when Tesseract or its Indonesian data is missing (services/apt-packages.txt lists both)."""
    try:
        listed = subprocess.run(["tesseract", "--list-langs"], capture_output=True, text=True, check=True).stdout
    except (OSError, subprocess.CalledProcessError) as error:
        raise RuntimeError(f"tesseract cannot run: {error}") from error
    if LANGUAGE not in listed.split():
        raise RuntimeError(f"tesseract has no '{LANGUAGE}' data; install tesseract-ocr-{LANGUAGE}")


def recognise(pdf_bytes: bytes) -> list[PageRecognition]:
    """The words, lines and paragraphs of every page of the PDF, in reading order."""
    digest = hashlib.sha256(pdf_bytes).hexdigest()
    with _cache_lock:
        lock = _digest_locks.setdefault(digest, threading.Lock())
    with lock:
        if digest not in _cache:
            _cache[digest] = _recognise_pages(pdf_bytes)
        return _cache[digest]


def _recognise_pages(pdf_bytes: bytes) -> list[PageRecognition]:
    with pymupdf.open(stream=pdf_bytes, filetype="pdf") as document:
        renderings = [_render(page) for page in document]
    width = min(len(renderings), len(os.sched_getaffinity(0))) or 1
    with ThreadPoolExecutor(max_workers=width) as pool:
        return list(pool.map(_read_page, range(len(renderings)), renderings))


def _render(page: pymupdf.Page) -> tuple[bytes, int, int, float, float]:
    pixmap = page.get_pixmap(dpi=DPI, colorspace=pymupdf.csGRAY)
    return pixmap.tobytes("png"), pixmap.width, pixmap.height, page.rect.width, page.rect.height


def _read_page(page_index: int, rendering: tuple[bytes, int, int, float, float]) -> PageRecognition:
    png, width_px, height_px, width_pt, height_pt = rendering
    with tempfile.TemporaryDirectory(prefix="page-recognition-") as folder:
        image_path = os.path.join(folder, "page.png")
        with open(image_path, "wb") as stream:
            stream.write(png)
        completed = subprocess.run(
            ["tesseract", image_path, "stdout", "-l", LANGUAGE, "--dpi", str(DPI), "tsv"],
            capture_output=True,
            check=True,
            env={**os.environ, "OMP_THREAD_LIMIT": "1"},
        )
    return PageRecognition(page_index, width_px, height_px, width_pt, height_pt, _paragraphs(completed.stdout))


def _paragraphs(tsv: bytes) -> list[Paragraph]:
    """Group Tesseract's word rows into lines and paragraphs by their block, paragraph and line numbers."""
    paragraphs: dict[tuple[int, int], Paragraph] = {}
    lines: dict[tuple[int, int, int], Line] = {}
    for row in csv.DictReader(io.StringIO(tsv.decode("utf-8")), delimiter="\t", quoting=csv.QUOTE_NONE):
        level = int(row["level"])
        box = _box(row)
        paragraph_key = (int(row["block_num"]), int(row["par_num"]))
        line_key = (*paragraph_key, int(row["line_num"]))
        if level == 3:
            paragraphs[paragraph_key] = Paragraph(box)
        elif level == 4:
            lines[line_key] = line = Line(box)
            paragraphs[paragraph_key].lines.append(line)
        elif level == 5 and (text := (row["text"] or "").strip()):
            lines[line_key].words.append(Word(text, box, max(float(row["conf"]), 0.0) / 100))
    kept = []
    for paragraph in paragraphs.values():
        paragraph.lines = [line for line in paragraph.lines if line.words]
        if paragraph.lines:
            kept.append(paragraph)
    return kept


def _box(row: dict[str, str]) -> tuple[int, int, int, int]:
    left, top = int(row["left"]), int(row["top"])
    return left, top, left + int(row["width"]), top + int(row["height"])
