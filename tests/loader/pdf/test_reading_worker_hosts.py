"""The reading worker in hosts that close descriptors, stop or reap its processes, fork around it or load the
machine: it keeps to the descriptors, processes and time it made."""

from __future__ import annotations

import os
import socket
import subprocess
import sys
import textwrap
from pathlib import Path
from typing import Any

import pymupdf
import pytest

from pdf_shapes import write_hostile_stream
from worker_processes import gone

from kavo_ferrant.loader.pdf import PDFMinerLoader, pdf_miner_guard
from kavo_ferrant.utils import limited_worker, worker_calls
from kavo_ferrant.utils.limited_worker import LimitedWorkers, LimitReached, Limits

LAW = Path(__file__).resolve().parents[2] / "fixtures" / "regulations-uu" / "uu-5-1993.pdf"


def run_host(script: str, *arguments: str, timeout: float = 300, **options: Any) -> list[str]:
    """The lines a host script prints; the script fails the test when it fails."""
    finished = subprocess.run([sys.executable, "-c", textwrap.dedent(script), *arguments],
                              capture_output=True, text=True, timeout=timeout, **options)
    assert finished.returncode == 0, finished.stderr
    return finished.stdout.split()


def write_form_draws(path: Path, draws: int) -> Path:
    """One page that draws a small form `draws` times: seconds of pdfminer's processor time."""
    document = pymupdf.open()
    page = document.new_page()
    form = document.get_new_xref()
    document.update_object(form, "<< /Type /XObject /Subtype /Form /BBox [0 0 4 4] >>")
    document.update_stream(form, b"0 0 4 4 re f")
    document.xref_set_key(page.xref, "Resources", f"<< /XObject << /Fm0 {form} 0 R >> >>")
    draws_text = "\n".join(f"q 1 0 0 1 {20 + n % 100 * 5.5:.1f} {20 + n // 100 * 8} cm /Fm0 Do Q" for n in range(draws))
    contents = document.get_new_xref()
    document.update_object(contents, "<< >>")
    document.update_stream(contents, draws_text.encode())
    document.xref_set_key(page.xref, "Contents", f"{contents} 0 R")
    document.save(path, deflate=True)
    return path


_CLOSING_HOST = """
    import os, sys
    from kavo_ferrant.loader.pdf import PDFMinerLoader, pdf_miner_guard
    law, folder, files = sys.argv[1], sys.argv[2], int(sys.argv[3])
    count = len(PDFMinerLoader().load(law))
    first = pdf_miner_guard._workers.server_pid()
    os.closerange(3, 65536)  # as a host that daemonises closes what it does not know
    logs = [open(os.path.join(folder, f"log-{n}.txt"), "w") for n in range(files)]
    counts = [len(PDFMinerLoader().load(law)) for _ in range(3)]
    for n, log in enumerate(logs):
        log.write(f"line of log {n}")
        log.close()
    print(counts == [count] * 3, first, pdf_miner_guard._workers.server_pid())
"""


@pytest.mark.parametrize("files", [0, 3], ids=["nothing-opened-after", "three-files-opened-after"])
def test_a_host_that_closes_descriptors_it_does_not_know_keeps_its_files_and_reads(tmp_path, files):
    same, first, second = run_host(_CLOSING_HOST, str(LAW), str(tmp_path), str(files))
    assert same == "True"
    assert [(tmp_path / f"log-{n}.txt").read_text() for n in range(files)] == [f"line of log {n}" for n in range(files)]
    # No server outlives its host.
    assert gone(int(first)) and gone(int(second))


_CLOSED_STREAMS_HOST = """
    import os, sys
    os.close(0)
    os.close(1)
    from kavo_ferrant.loader.pdf import PDFMinerLoader

    def local_loader():
        class LocalLoader(PDFMinerLoader):  # the server cannot import it: it reads in a fork of the host
            pass
        return LocalLoader()

    counts = [len(PDFMinerLoader().load(sys.argv[1])), len(local_loader().load(sys.argv[1]))]
    with open(sys.argv[2], "w") as out:
        out.write(str(counts[0] == counts[1] and counts[0] > 100))
"""


def test_a_host_without_standard_input_and_output_reads_in_the_server_and_in_a_fork(tmp_path):
    run_host(_CLOSED_STREAMS_HOST, str(LAW), str(tmp_path / "out"))
    assert (tmp_path / "out").read_text() == "True"


_STOPPING_HOST = """
    import os, signal, sys, time
    from kavo_ferrant.loader.pdf import PDFMinerLoader, pdf_miner_guard
    from kavo_ferrant.utils import limited_worker
    count = len(PDFMinerLoader().load(sys.argv[1]))
    stopped = pdf_miner_guard._workers.server_pid()
    os.kill(stopped, signal.SIGSTOP)  # a debugger, a frozen cgroup
    start = time.monotonic()
    again = len(PDFMinerLoader().load(sys.argv[1]))
    waited = time.monotonic() - start
    print(again == count, pdf_miner_guard._workers.server_pid() != stopped, waited < limited_worker._START_SECONDS, stopped)
"""


def test_a_stopped_server_is_replaced_at_the_first_wait():
    *outcome, stopped = run_host(_STOPPING_HOST, str(LAW))
    assert outcome == ["True", "True", "True"]
    assert gone(int(stopped))


_SLEEPER = '''
import os, time
from pathlib import Path
from kavo_ferrant.loader.pdf import PDFMinerLoader

class SleepingLoader(PDFMinerLoader):
    def _read(self, source, original_source):
        Path(original_source).write_text(str(os.getpid()))
        time.sleep(600)
        return []
'''

_FORKING_AROUND_HOST = """
    import os, signal, sys, threading, time
    sys.path.insert(0, sys.argv[2])
    from kavo_ferrant.loader.exceptions import PDFTooLargeError
    from sleeper import SleepingLoader
    pid_file = os.path.join(sys.argv[2], "child")
    refused = []

    def read():
        try:
            SleepingLoader(max_reading_seconds=1).load(sys.argv[1], original_source=pid_file)
        except PDFTooLargeError as error:
            refused.append("did not end within" in str(error))

    reader = threading.Thread(target=read)
    reader.start()
    while not os.path.exists(pid_file) or not open(pid_file).read():
        time.sleep(0.01)
    fork = os.fork()  # a pre-forking server: its copy holds the reading's socket
    if fork == 0:
        time.sleep(600)
        os._exit(0)
    reader.join()
    from worker_processes import gone  # while the host lives on: its end would end the server's children
    child_gone = gone(int(open(pid_file).read()), 30)
    os.kill(fork, signal.SIGKILL)
    os.waitpid(fork, 0)
    print(refused == [True], child_gone)
"""


def test_a_fork_that_holds_a_readings_socket_does_not_keep_its_child_alive(tmp_path):
    (tmp_path / "sleeper.py").write_text(_SLEEPER)
    support = str(Path(__file__).resolve().parents[2] / "support")
    assert run_host(_FORKING_AROUND_HOST, str(LAW), str(tmp_path), env={**os.environ, "PYTHONPATH": support}) == ["True", "True"]


_ONE_CORE_HOST = """
    import os, sys
    from concurrent.futures import ThreadPoolExecutor
    from kavo_ferrant.loader.pdf import PDFMinerLoader
    os.sched_setaffinity(0, {min(os.sched_getaffinity(0))})
    with ThreadPoolExecutor(12) as pool:
        outcomes = list(pool.map(lambda _: type(PDFMinerLoader().load(sys.argv[1])).__name__, range(12)))
    print(*outcomes)
"""


def test_twelve_readings_side_by_side_on_one_core_all_read(tmp_path):
    # Seconds of processor time each, within the file's own ceiling, but more than the wall bound at a
    # twelfth of a core: a reading that computes is not refused for the machine's load.
    dense = write_form_draws(tmp_path / "forms.pdf", 9000)
    assert PDFMinerLoader()._limits(str(dense)).max_processor_seconds < 12
    assert run_host(_ONE_CORE_HOST, str(dense), timeout=900) == ["list"] * 12


_REAPING_HOST = """
    import signal, sys
    signal.signal(signal.SIGCHLD, signal.SIG_IGN)  # the host reaps its own children
    from kavo_ferrant.loader.exceptions import PDFTooLargeError
    from kavo_ferrant.loader.pdf import PDFMinerLoader

    def local_loader(**settings):
        class LocalLoader(PDFMinerLoader):
            pass
        return LocalLoader(**settings)

    print(len(local_loader().load(sys.argv[1])) > 100, len(PDFMinerLoader().load(sys.argv[1])) > 100)
    for make in (local_loader, PDFMinerLoader):
        try:
            make(max_reading_memory_bytes=64 * 1024**2).load(sys.argv[2])
        except PDFTooLargeError as error:
            print("max_reading_memory_bytes=" in str(error))
"""


def test_a_host_that_reaps_its_own_children_learns_that_a_reading_ran_out_of_memory(tmp_path):
    hostile = write_hostile_stream(tmp_path / "hostile.pdf", "one-Tj-2M")
    assert run_host(_REAPING_HOST, str(LAW), str(hostile)) == ["True"] * 4


_LOCKED_FORK_HOST = """
    import os, threading, time
    from kavo_ferrant.utils.limited_worker import LimitedWorkers
    workers = LimitedWorkers(preload=())
    held, released = threading.Event(), []

    def hold():
        with workers._lock:
            held.set()
            time.sleep(0.5)
            released.append(time.monotonic())

    holder = threading.Thread(target=hold)
    holder.start()
    held.wait()
    pid = os.fork()
    if pid == 0:
        os._exit(0 if workers.server_pid() is None and workers._control is None else 3)
    returned = time.monotonic()
    holder.join()
    _, status = os.waitpid(pid, 0)
    print(returned >= released[0], os.waitstatus_to_exitcode(status))
"""


def test_a_fork_waits_for_the_workers_lock_and_its_child_sees_no_server():
    assert run_host(_LOCKED_FORK_HOST) == ["True", "0"]


def test_a_message_on_the_control_socket_without_a_socket_is_skipped():
    expected = len(PDFMinerLoader().load(str(LAW)))
    server = pdf_miner_guard._workers.server_pid()
    pdf_miner_guard._workers._control.socket.sendall(b"a host's log line\n")
    assert len(PDFMinerLoader().load(str(LAW))) == expected
    assert pdf_miner_guard._workers.server_pid() == server


def test_a_reply_that_came_before_the_server_went_away_is_the_calls_outcome():
    host_end, server_end = socket.socketpair()
    reply = ("result", ["Pasal 1"], [])
    for kind, payload in [(b"F", b""), (b"P", b"1"), (b"W", limited_worker.pickle.dumps(reply))]:
        worker_calls.send(server_end, kind, payload)
    server_end.close()  # without the frame of how the child ended
    workers = LimitedWorkers(preload=())
    got, ending = workers._replies(worker_calls.Frames(host_end), None, 5, Limits(1, 1, 1))
    host_end.close()
    assert got == reply and limited_worker._outcome(got, ending) == ["Pasal 1"]


def test_a_forked_readings_output_stays_out_of_the_hosts(capfd):
    class PrintingLoader(PDFMinerLoader):
        def _read(self, source: str, original_source: str | None) -> Any:
            print("a reading that prints")
            os.write(1, b"and writes\n")
            return super()._read(source, original_source)

    assert PrintingLoader().load(str(LAW))
    assert capfd.readouterr().out == ""


@pytest.mark.parametrize(("seconds", "offered"), [(0.4, 60), (5.2, 60), (12.3, 130), (61.0, 610)])
def test_the_reading_time_a_refusal_offers_grows_with_the_time_taken(seconds, offered):
    text = pdf_miner_guard._limit_text(LimitReached("processor", seconds), Limits(1, 5, 8))
    assert f"max_reading_seconds={offered} " in text and f"took {seconds:.1f} processor seconds" in text


# The host forks a process the way a native library does (no fork handlers run), which keeps a copy of the
# control socket open; the server must still end when the host goes.
_HOST_WITH_A_NATIVE_FORK = """
    import ctypes, os, sys, time
    from kavo_ferrant.loader.pdf import PDFMinerLoader, pdf_miner_guard
    PDFMinerLoader().load(sys.argv[1])
    if ctypes.CDLL(None).fork() == 0:
        time.sleep(30)
        os._exit(0)
    print(pdf_miner_guard._workers.server_pid(), flush=True)
    time.sleep(60)
"""


def test_the_server_ends_with_its_host_when_another_process_holds_its_control_socket():
    host = subprocess.Popen([sys.executable, "-c", textwrap.dedent(_HOST_WITH_A_NATIVE_FORK), str(LAW)],
                            stdout=subprocess.PIPE, text=True)
    try:
        server = int(host.stdout.readline())
        host.kill()
        host.wait()
        assert gone(server)
    finally:
        host.kill()
        host.stdout.close()


def test_a_forked_call_that_computes_past_its_wall_bound_reads_on_and_one_that_waits_is_refused(monkeypatch):
    # A wall bound far under the processor limit, as a busy machine makes it for a computing reading.
    monkeypatch.setattr(worker_calls, "_WAIT_PER_PROCESSOR_SECOND", 0)
    monkeypatch.setattr(worker_calls, "_WAIT_MARGIN_SECONDS", 0.5)
    monkeypatch.setattr(worker_calls, "_PROGRESS_WINDOW_SECONDS", 0.5)
    import time

    def compute() -> int:  # a local function: the call runs in a fork of the host
        end, total = time.process_time() + 1.5, 0
        while time.process_time() < end:
            total += 1
        return 7

    def wait() -> int:
        time.sleep(5)
        return 7

    workers = LimitedWorkers(preload=())
    assert workers.run(compute, (), Limits(1 << 30, 5, 5)) == 7
    with pytest.raises(LimitReached) as refused:
        workers.run(wait, (), Limits(1 << 30, 5, 5))
    assert refused.value.limit == "time"
