"""A reading the host stops waiting for (a signal handler that raises, as a time limit of a web server or a
task queue does; Ctrl-C) answers no later call: the next load reads its own file, through every caller of
the PyMuPDF readers and through the pdfminer reading worker; a Ctrl-C to the host's terminal reaches no reader."""

from __future__ import annotations

import contextlib
import json
import os
import signal
import subprocess
import sys
import textwrap
import time
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any

import pymupdf
import pytest

from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFPageLoader, PyMuPDFLoader, PyMuPDFSpanLoader, pymupdf_bounds, tabula_bridge
from kavo_ferrant.validator import PageCountValidator
from kavo_ferrant.validator.model import ValidatorInput
from kavo_ferrant.xrn_router import PDFTextLayerLoaderRouter

LONG_PAGES = 3000


class Interrupted(Exception):
    """What a time limit's signal handler raises in the host."""


def write_pages(path: Path, texts: list[str | None]) -> Path:
    document = pymupdf.open()
    for text in texts:
        page = document.new_page()
        if text is None:
            page.draw_rect(pymupdf.Rect(72, 72, 300, 300), fill=(0, 0, 0))  # a page without a text layer
        else:
            page.insert_text((72, 72), text)
    document.save(path)
    return path


@pytest.fixture(scope="module")
def files(tmp_path_factory: pytest.TempPathFactory) -> dict[str, str]:
    folder = tmp_path_factory.mktemp("one-answer")
    return {
        "a": str(write_pages(folder / "a.pdf", ["AAAA"])),
        "long": str(write_pages(folder / "long.pdf", [" ".join(["page text"] * 40)] * LONG_PAGES)),
        "b": str(write_pages(folder / "b.pdf", ["BBBB"])),
        "c": str(write_pages(folder / "c.pdf", ["CCCC"] * 3)),
        "b-scanned": str(write_pages(folder / "b-scanned.pdf", [None])),
        "c-words": str(write_pages(folder / "c-words.pdf", ["Pasal 1: setiap orang berhak atas pekerjaan dan upah"] * 3)),
    }


@contextlib.contextmanager
def alarm_raising(error: type[BaseException], seconds: float = 0.3) -> Iterator[None]:
    def handler(*_: object) -> None:
        raise error("the call's time is up")

    previous = signal.signal(signal.SIGALRM, handler)
    signal.setitimer(signal.ITIMER_REAL, seconds)
    try:
        yield
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)


def _text(elements: list[dict[str, Any]]) -> str:
    return " ".join(element["text"] for element in elements if element.get("text"))


def _pages_text(elements: list[dict[str, Any]]) -> str:
    return " ".join(element["metadata"].get("text_as_html") or element["text"] for element in elements)


def _validated_pages(path: str) -> int:
    with ValidatorInput.from_path(path) as item:
        result = PageCountValidator(max_pages=LONG_PAGES + 1).validate(item)
    return result.params["page_count_input_page_count"]


# Each caller: what it answers for a file, the files read after the interrupted one, and their answers.
CALLERS: dict[str, tuple[Callable[[str], Any], tuple[str, str], tuple[Any, Any]]] = {
    "PyMuPDFLoader": (lambda path: _text(PyMuPDFLoader().load(path)), ("b", "c"), ("BBBB", "CCCC CCCC CCCC")),
    "PyMuPDFSpanLoader": (lambda path: _text(PyMuPDFSpanLoader().load(path)), ("b", "c"), ("BBBB", "CCCC CCCC CCCC")),
    "PDFPageLoader": (lambda path: len(PDFPageLoader().load(path)), ("b", "c"), (1, 3)),
    "router": (
        lambda path: PDFTextLayerLoaderRouter().route(path)["loader_type"].name,
        ("b-scanned", "c-words"),
        ("MORVA_VISION_OCR_LAYOUT", "PYMUPDF_PDFPLUMBER"),
    ),
    "page-count-validator": (_validated_pages, ("b", "c"), (1, 3)),
    "tabula-page-count": (lambda path: tabula_bridge._mupdf_page_count(path, "TabulaLoader"), ("b", "c"), (1, 3)),
}


# The readings that take longer than the alarm are interrupted in their own caller; each caller reads after
# an interrupted reading of its own where it has one, and after one of PyMuPDFLoader.
SLOW_READINGS = ("PyMuPDFLoader", "PyMuPDFSpanLoader", "PDFPageLoader")


@pytest.mark.parametrize(
    ("caller", "interrupted_by"),
    [(caller, caller) for caller in SLOW_READINGS] + [(caller, "PyMuPDFLoader") for caller in CALLERS if caller != "PyMuPDFLoader"],
)
def test_after_an_interrupted_reading_each_caller_reads_its_own_file(files, caller, interrupted_by):
    read, (b, c), answers = CALLERS[caller]
    read(files["a"])  # the reader is started and warm
    started = time.monotonic()
    with pytest.raises(Interrupted), alarm_raising(Interrupted):
        CALLERS[interrupted_by][0](files["long"])
    assert time.monotonic() - started < 5
    assert (read(files[b]), read(files[c])) == answers


@pytest.mark.parametrize("error", [Interrupted, KeyboardInterrupt, SystemExit], ids=["handler", "ctrl-c", "exit"])
def test_any_exception_in_the_waiting_host_ends_the_reader_of_its_call(files, error):
    _text(PyMuPDFLoader().load(files["a"]))
    readers = set(pymupdf_bounds._readers.pids())
    with pytest.raises(error), alarm_raising(error):
        PyMuPDFLoader().load(files["long"])
    assert [_text(PyMuPDFLoader().load(files[name])) for name in ("b", "c", "b")] == ["BBBB", "CCCC CCCC CCCC", "BBBB"]
    ended = readers - set(pymupdf_bounds._readers.pids())
    assert len(ended) <= 1, "only the interrupted call's reader ends"


def test_the_pdfminer_reading_worker_answers_right_after_an_interrupted_reading(files):
    loader = PDFMinerLoader()
    assert _text(loader.load(files["a"])) == "AAAA"
    with pytest.raises(Interrupted), alarm_raising(Interrupted):
        loader.load(files["long"])
    assert [_text(loader.load(files[name])) for name in ("b", "c")] == ["BBBB", "CCCC CCCC CCCC"]


# A host in a terminal: two readers idle, a reading of each pool under way when Ctrl-C reaches the group.
TERMINAL_HOST = textwrap.dedent(
    """
    import json, sys, threading
    from kavo_ferrant.loader.pdf import PDFMinerLoader, PyMuPDFLoader, pdf_miner_guard, pymupdf_bounds
    a, long, b, c = sys.argv[1:5]
    text = lambda elements: " ".join(element["text"] for element in elements if element.get("text"))
    threads = [threading.Thread(target=PyMuPDFLoader().load, args=(a,)) for _ in range(2)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    PDFMinerLoader().load(a)
    report = {"idle": pymupdf_bounds._readers.pids(), "server": pdf_miner_guard._workers.server_pid()}
    for name, loader in [("pymupdf", PyMuPDFLoader()), ("pdfminer", PDFMinerLoader())]:
        print("reading", flush=True)
        try:
            loader.load(long)
            report[name] = "not interrupted"
        except KeyboardInterrupt as interrupt:
            report[name] = [str(note) for note in getattr(interrupt, "__notes__", [])]
        report[name + " next"] = [text(loader.load(b)), text(loader.load(c))]
        sys.stdin.readline()
    report["idle after"] = pymupdf_bounds._readers.pids()
    report["server after"] = pdf_miner_guard._workers.server_pid()
    print(json.dumps(report), flush=True)
    """
)


def test_ctrl_c_to_the_terminal_interrupts_the_host_and_no_reading_in_a_reader(files):
    host = subprocess.Popen(
        [sys.executable, "-c", TERMINAL_HOST, files["a"], files["long"], files["b"], files["c"]],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True, start_new_session=True,
    )
    try:
        for _ in range(2):
            assert host.stdout.readline() == "reading\n"
            time.sleep(1.0)
            os.killpg(host.pid, signal.SIGINT)
            host.stdin.write("\n")
            host.stdin.flush()
        report = json.loads(host.stdout.readline())
    finally:
        host.kill()
        host.wait()
    for name in ("pymupdf", "pdfminer"):
        assert report[name] == [], f"the interrupt was the host's own, not the reader's: {report[name]}"
        assert report[name + " next"] == ["BBBB", "CCCC CCCC CCCC"]
    assert report["server after"] == report["server"], "the pdfminer server was not interrupted"
    assert set(report["idle"]) & set(report["idle after"]), "an idle reader was not interrupted"
