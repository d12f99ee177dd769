"""The pdfminer loaders read in a worker process: its limits, its failures, and what it leaves behind."""

from __future__ import annotations

import os
import signal
import subprocess
import sys
import textwrap
import threading
import time
from pathlib import Path
from typing import Any

import pytest
from pdfminer.pdfparser import PDFSyntaxError

from pdf_shapes import write_hostile_stream, write_pages_with_stated_count

from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TextInjectPDFPlumberLoader
from kavo_ferrant.loader.pdf import pdf_miner_guard

LOADERS = [PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TextInjectPDFPlumberLoader]
LAW = Path(__file__).resolve().parents[2] / "fixtures" / "regulations-uu" / "uu-5-1993.pdf"


def children(pid: int) -> list[int]:
    """The processes whose parent is `pid`."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                stat = (entry / "stat").read_text()
            except OSError:
                continue
            if int(stat.rsplit(")", 1)[1].split()[1]) == pid:
                found.append(int(entry.name))
    return found


def gone(pid: int, seconds: float = 10) -> bool:
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        try:
            state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
        except OSError:
            return True
        if state == "Z":  # ended, its parent yet to reap it
            return True
        time.sleep(0.05)
    return False


def texts(elements: list[dict[str, Any]]) -> list[str]:
    return [element["text"] for element in elements]


@pytest.mark.parametrize("loader_class", [PDFMinerLoader, PDFMinerWordLoader])
def test_the_worker_gives_the_elements_that_reading_in_the_host_gives(loader_class):
    loader = loader_class()
    in_worker, in_host = loader.load(str(LAW)), loader._read(str(LAW), None)
    for element in (*in_worker, *in_host):
        element["metadata"].pop("loaded_datetime")
    assert in_worker == in_host and len(in_worker) > 100


@pytest.mark.parametrize("loader_class", LOADERS)
@pytest.mark.parametrize(
    ("settings", "setting"),
    [
        pytest.param({"max_reading_seconds": 1}, "max_reading_seconds", id="processor"),
        pytest.param({"max_reading_memory_bytes": 64 * 1024**2}, "max_reading_memory_bytes", id="memory"),
    ],
)
def test_a_reading_past_its_limit_is_the_loaders_error_and_its_worker_is_gone(tmp_path, loader_class, settings, setting):
    # One Tj of 2 MiB of characters: pdfminer builds gigabytes of objects for it, for minutes.
    path = write_hostile_stream(tmp_path / "hostile.pdf", "one-Tj-2M")
    with pytest.raises(PDFTooLargeError, match=rf"hostile\.pdf.*the limit of {setting}") as caught:
        loader_class(**settings).load(str(path))
    assert caught.value.code == "KAVO-XRN-PDF-TOO-LARGE"
    assert caught.value.debug_info["component"] == loader_class.__name__
    assert children(pdf_miner_guard._workers.server_pid()) == []


def test_the_default_processor_limit_grows_with_the_pages_read(monkeypatch):
    # A law of 20 pages that takes pdfminer about two processor seconds: past a first allowance of one second,
    # it reads on as long as each page takes less than its share.
    law = LAW.with_name("uu-24-2008.pdf")
    monkeypatch.setattr(pdf_miner_guard, "_BASE_READING_SECONDS", 1)
    assert PDFMinerLoader()._limits(str(law)).processor_seconds == 1
    assert len(PDFMinerLoader().load(str(law))) > 100
    with pytest.raises(PDFTooLargeError, match="max_reading_seconds"):
        PDFMinerLoader(max_reading_seconds=1).load(str(law))


class DyingLoader(PDFMinerLoader):
    """A reading that ends its own process, as a crash in a library would."""

    def _read(self, source: str, original_source: str | None) -> list[dict[str, Any]]:
        os.kill(os.getpid(), signal.SIGSEGV)
        return []


def test_a_worker_that_dies_is_an_unreadable_pdf_and_the_next_reading_works():
    with pytest.raises(UnreadablePDFError, match=r"uu-5-1993\.pdf.*ended by SIGSEGV") as caught:
        DyingLoader().load(str(LAW))
    assert caught.value.code == "KAVO-XRN-UNREADABLE-PDF"
    assert children(pdf_miner_guard._workers.server_pid()) == []
    assert PDFMinerLoader().load(str(LAW))


def test_a_pdfminer_error_reaches_the_caller_as_the_cause_of_the_loaders_error(tmp_path):
    (tmp_path / "text.pdf").write_text("no PDF at all")
    with pytest.raises(UnreadablePDFError, match=r"text\.pdf.*it is not a PDF \(PDFSyntaxError") as caught:
        PDFMinerLoader().load(str(tmp_path / "text.pdf"))
    assert isinstance(caught.value.__cause__, PDFSyntaxError)


def test_readings_of_several_threads_each_get_their_own_file(tmp_path):
    paths = [write_pages_with_stated_count(tmp_path / f"{n}.pdf", [f"file {n}"], 1) for n in range(6)]
    results: dict[int, list[str]] = {}

    def read(n: int) -> None:
        results[n] = texts(PDFMinerLoader().load(str(paths[n])))

    threads = [threading.Thread(target=read, args=(n,)) for n in range(6)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    assert results == {n: [f"file {n}"] for n in range(6)}


@pytest.mark.parametrize(
    ("settings", "name"),
    [
        ({"max_reading_seconds": 0}, "max_reading_seconds"),
        ({"max_reading_seconds": float("nan")}, "max_reading_seconds"),
        ({"max_reading_seconds": True}, "max_reading_seconds"),
        ({"max_reading_seconds": "5"}, "max_reading_seconds"),
        ({"max_reading_memory_bytes": 0}, "max_reading_memory_bytes"),
        ({"max_reading_memory_bytes": 1.5e9}, "max_reading_memory_bytes"),
    ],
    ids=["seconds-zero", "seconds-nan", "seconds-bool", "seconds-text", "memory-zero", "memory-float"],
)
def test_limits_that_bound_nothing_are_refused(settings, name):
    with pytest.raises(ValueError, match=name):
        PDFMinerLoader(**settings)


_HOST = textwrap.dedent(
    """
    import sys, threading
    from kavo_ferrant.loader.pdf import PDFMinerLoader, pdf_miner_guard
    def report():
        import time
        while pdf_miner_guard._workers.server_pid() is None:
            time.sleep(0.01)
        print(pdf_miner_guard._workers.server_pid(), flush=True)
    threading.Thread(target=report, daemon=True).start()
    PDFMinerLoader(max_reading_seconds=120).load(sys.argv[1])
    """
)


def test_a_host_that_is_killed_mid_reading_leaves_no_process_behind(tmp_path):
    path = write_hostile_stream(tmp_path / "slow.pdf", "fax-200k-columns-of-ones")
    host = subprocess.Popen([sys.executable, "-c", _HOST, str(path)], stdout=subprocess.PIPE, text=True)
    try:
        server = int(host.stdout.readline())
        deadline = time.monotonic() + 30
        while not children(server) and time.monotonic() < deadline:
            time.sleep(0.05)
        (worker,) = children(server)
        host.kill()
        host.wait()
        assert gone(server) and gone(worker)
    finally:
        host.kill()
        host.stdout.close()
