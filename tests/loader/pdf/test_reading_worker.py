"""The pdfminer loaders read in a worker process: its limits, its failures, and what it leaves behind."""

from __future__ import annotations

import logging
import os
import pickle
import resource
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
from worker_processes import children, gone

from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.pdf import PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TextInjectPDFPlumberLoader
from kavo_ferrant.loader.pdf import pdf_miner_guard
from kavo_ferrant.utils.limited_worker import Limits

LOADERS = [PDFMinerLoader, PDFMinerWordLoader, PDFPlumberLoader, TextInjectPDFPlumberLoader]
LAW = Path(__file__).resolve().parents[2] / "fixtures" / "regulations-uu" / "uu-5-1993.pdf"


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
    # The refusal names the limit and a value of it that gives a genuine document room.
    with pytest.raises(PDFTooLargeError, match=rf"hostile\.pdf.*the limit of {setting}.*{setting}=\d+") as caught:
        loader_class(**settings).load(str(path))
    assert caught.value.code == "KAVO-XRN-PDF-TOO-LARGE"
    assert caught.value.debug_info["component"] == loader_class.__name__
    assert children(pdf_miner_guard._workers.server_pid()) == []


def test_the_default_processor_limit_grows_with_the_pages_read(monkeypatch):
    # A law of 56 pages that takes pdfminer more than two processor seconds: past a first allowance of one
    # second, it reads on as long as each page takes less than its share.
    law = LAW.parents[1] / "regulations" / "uu-8-2019.pdf"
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


def run_host(script: str, *arguments: str, timeout: float = 240) -> list[str]:
    """The lines a host script prints; the script fails the test when it fails."""
    finished = subprocess.run([sys.executable, "-c", textwrap.dedent(script), *arguments],
                              capture_output=True, text=True, timeout=timeout)
    assert finished.returncode == 0, finished.stderr
    return finished.stdout.split()


_THREAD_HOSTS = """
    import sys, threading, time
    from concurrent.futures import ThreadPoolExecutor
    from pathlib import Path
    from kavo_ferrant.loader.pdf import PDFMinerLoader, pdf_miner_guard
    small, long, host = sys.argv[1:]
    workers = pdf_miner_guard._workers

    def count(path):
        return len(PDFMinerLoader().load(path))

    def has_children(pid):
        return any(Path(f"/proc/{pid}/task/{pid}/children").read_text().split())

    first, results = [], []
    if host == "thread-ends":
        thread = threading.Thread(target=lambda: first.append((count(small), workers.server_pid())))
        thread.start()
        thread.join()
        with ThreadPoolExecutor(4) as pool:
            results = list(pool.map(count, [small] * 30))
    elif host == "pool-shuts-down":
        with ThreadPoolExecutor(2) as pool:
            first.append((pool.submit(count, small).result(), workers.server_pid()))
        for _ in range(10):
            with ThreadPoolExecutor(2) as pool:
                results += list(pool.map(count, [small] * 3))
    else:
        started, release = threading.Event(), threading.Event()
        def starter():
            first.append((count(small), workers.server_pid()))
            started.set()
            release.wait()
        thread = threading.Thread(target=starter)
        thread.start()
        started.wait()
        reader = threading.Thread(target=lambda: results.append(count(long)))
        reader.start()
        while not has_children(first[0][1]):
            time.sleep(0.01)
        release.set()  # the starting thread ends while the reading is in flight
        thread.join()
        reader.join()
        results = [first[0][0] if results == [count(long)] else None]
    print(results == [first[0][0]] * len(results), len(results), first[0][1] == workers.server_pid())
"""


@pytest.mark.parametrize(
    ("host", "readings"), [("thread-ends", "30"), ("pool-shuts-down", "30"), ("in-flight-when-starter-ends", "1")]
)
def test_the_server_outlives_the_thread_that_started_it(host, readings):
    # The server that the first thread started reads every call that follows, none of them retried.
    lines = run_host(_THREAD_HOSTS, str(LAW), str(LAW.with_name("uu-24-2008.pdf")), host)
    assert lines == ["True", readings, "True"]


@pytest.mark.parametrize("when", ["between-readings", "mid-reading"])
def test_a_server_found_gone_is_started_again_and_the_reading_retried(when):
    law = LAW.with_name("uu-24-2008.pdf")
    expected = texts(PDFMinerLoader().load(str(law)))
    server = pdf_miner_guard._workers.server_pid()
    if when == "between-readings":
        os.kill(server, signal.SIGKILL)
        assert texts(PDFMinerLoader().load(str(law))) == expected
    else:
        result: list[list[str]] = []
        reader = threading.Thread(target=lambda: result.append(texts(PDFMinerLoader().load(str(law)))))
        reader.start()
        deadline = time.monotonic() + 30
        while not children(server) and time.monotonic() < deadline:
            time.sleep(0.01)
        os.kill(server, signal.SIGKILL)
        reader.join()
        assert result == [expected]
    assert pdf_miner_guard._workers.server_pid() != server


class SleepingLoader(PDFMinerLoader):
    """A reading that waits without using the processor, as one on a pipe or a lock would."""

    def _read(self, source: str, original_source: str | None) -> list[dict[str, Any]]:
        Path(original_source).write_text(str(os.getpid()))
        time.sleep(600)
        return []


def test_a_reading_that_waits_is_ended_at_its_deadline_and_its_child_killed(tmp_path):
    pid_file = tmp_path / "child"
    start = time.monotonic()
    with pytest.raises(PDFTooLargeError, match=r"uu-5-1993\.pdf.*did not end within 8 seconds.*max_reading_seconds"):
        SleepingLoader(max_reading_seconds=1).load(str(LAW), original_source=str(pid_file))
    assert time.monotonic() - start < Limits(1, 1, 1).wait_seconds + 10
    assert gone(int(pid_file.read_text()))


class ShoutingLoader(PDFMinerLoader):
    def _extract_text_element(self, *container: Any) -> Any:
        element = super()._extract_text_element(*container)
        if element is not None:
            element.text = element.text.upper()
        return element


def _local_subclass() -> type[PDFMinerLoader]:
    class LocalShoutingLoader(ShoutingLoader):
        pass

    return LocalShoutingLoader


class LambdaHoldingLoader(ShoutingLoader):
    def __init__(self) -> None:
        super().__init__()
        self.clean = lambda text: text


_MAIN_SUBCLASS = """
    import sys
    from kavo_ferrant.loader.exceptions import PDFTooLargeError
    from kavo_ferrant.loader.pdf import PDFMinerLoader

    class ShoutingLoader(PDFMinerLoader):
        def _extract_text_element(self, *container):
            element = super()._extract_text_element(*container)
            if element is not None:
                element.text = element.text.upper()
            return element

    texts = [element["text"] for element in ShoutingLoader().load(sys.argv[1])]
    print(len(texts) > 100, all(text == text.upper() for text in texts))
    try:
        ShoutingLoader(max_reading_seconds=1).load(sys.argv[2])
    except PDFTooLargeError as error:
        print("max_reading_seconds" in str(error))
"""


def test_a_subclass_of_the_main_script_reads_within_its_limits(tmp_path):
    hostile = write_hostile_stream(tmp_path / "hostile.pdf", "one-Tj-2M")
    assert run_host(_MAIN_SUBCLASS, str(LAW), str(hostile)) == ["True", "True", "True"]


@pytest.mark.parametrize(
    "make",
    [
        pytest.param(lambda: _local_subclass()(), id="class-in-a-function"),
        pytest.param(LambdaHoldingLoader, id="lambda-attribute"),
    ],
)
def test_a_loader_the_server_cannot_carry_reads_with_its_own_code_within_its_limits(tmp_path, make):
    # Servers that the test session started are children of this process too.
    before = set(children(os.getpid()))
    loader = make()
    with pytest.raises(Exception):
        pickle.loads(pickle.dumps(loader))
    shouted = texts(loader.load(str(LAW)))
    assert shouted == [text.upper() for text in texts(PDFMinerLoader().load(str(LAW)))]
    loader.max_reading_seconds = 1
    with pytest.raises(PDFTooLargeError, match="max_reading_seconds"):
        loader.load(str(write_hostile_stream(tmp_path / "hostile.pdf", "one-Tj-2M")))
    assert set(children(os.getpid())) - before <= {pdf_miner_guard._workers.server_pid()}


class UnpicklableError(Exception):
    def __init__(self, message: str) -> None:
        super().__init__(message)
        self.callback = lambda: None


class RaisingLoader(PDFMinerLoader):
    def _read(self, source: str, original_source: str | None) -> list[dict[str, Any]]:
        raise UnpicklableError("the table of widths is missing")


def test_an_error_that_cannot_travel_back_is_an_unreadable_pdf_with_its_type_and_message():
    with pytest.raises(UnreadablePDFError, match=r"uu-5-1993\.pdf.*UnpicklableError: the table of widths is missing") as caught:
        RaisingLoader().load(str(LAW))
    assert caught.value.debug_info["original_message"] == (
        f"{__name__}.UnpicklableError: the table of widths is missing"
    )


class WarningLoader(PDFMinerLoader):
    def _read(self, source: str, original_source: str | None) -> list[dict[str, Any]]:
        logging.getLogger("kavo_ferrant.loader.pdf").warning("page %d has no text in %s", 3, source)
        return super()._read(source, original_source)


def _local_warning_loader() -> PDFMinerLoader:
    class LocalWarningLoader(WarningLoader):
        pass

    return LocalWarningLoader()


@pytest.mark.parametrize(
    "make", [pytest.param(WarningLoader, id="in-the-server"), pytest.param(_local_warning_loader, id="in-a-fork")]
)
def test_the_readings_warnings_reach_the_hosts_log_once(caplog, make):
    with caplog.at_level(logging.WARNING):
        assert make().load(str(LAW))
    assert [record.getMessage() for record in caplog.records] == [f"page 3 has no text in {LAW}"]


class LimitReportingLoader(PDFMinerLoader):
    def _read(self, source: str, original_source: str | None) -> Any:
        return resource.getrlimit(resource.RLIMIT_CPU)


def test_the_processor_limit_starts_low_with_room_to_grow_up_to_the_ceiling():
    law = LAW.with_name("uu-1-2016.pdf")
    limits = LimitReportingLoader()._limits(str(law))
    assert limits.processor_seconds == pdf_miner_guard._BASE_READING_SECONDS < limits.max_processor_seconds
    assert LimitReportingLoader().load(str(law)) == (limits.processor_seconds, limits.max_processor_seconds + 1)


_FORKING_HOST = """
    import os, signal, sys, threading, time
    from kavo_ferrant.loader.pdf import PDFMinerLoader, pdf_miner_guard
    workers = pdf_miner_guard._workers
    starting = threading.Event()
    start = workers._start

    def slow_start():
        starting.set()
        time.sleep(0.5)
        start()

    workers._start = slow_start
    reader = threading.Thread(target=lambda: PDFMinerLoader().load(sys.argv[1]))
    reader.start()
    starting.wait()
    pid = os.fork()  # while the server starts
    if pid == 0:
        signal.alarm(20)
        fresh = workers.server_pid() is None
        count = len(PDFMinerLoader().load(sys.argv[1]))
        os._exit(0 if fresh and count > 100 and workers.server_pid() is not None else 3)
    reader.join()
    _, status = os.waitpid(pid, 0)
    parents = workers.server_pid()
    print(os.waitstatus_to_exitcode(status), len(PDFMinerLoader().load(sys.argv[1])) > 100, parents == workers.server_pid())
"""


def test_a_fork_while_the_server_starts_gives_the_child_a_working_reader():
    assert run_host(_FORKING_HOST, str(LAW)) == ["0", "True", "True"]
