"""tabula's Java runtime runs outside the host: under the host's address-space limit it neither ends the host,
prints into its output nor leaves a crash report in its folder, and its Java errors are the loader's own. One
runtime serves the host's readings, each bounded in time, and it ends with its host, its files with it."""

from __future__ import annotations

import json
import os
import signal
import subprocess
import sys
import tempfile
import textwrap
import time
import zlib
from pathlib import Path

import pymupdf
import pytest

from pdf_shapes import write_raw_pdf
from worker_processes import gone

from kavo_ferrant.loader.exceptions import EncryptedFileError, PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.pdf import TabulaLoader, tabula_bridge

ROWS = [["Item", "Q1", "Q2"], ["Rent", "10", "11"], ["Food", "4", "5"]]
XS, YS = [72, 192, 312, 432], [100, 120, 140, 160]


def write_ruled_table(path: Path, **save_options: object) -> Path:
    document = pymupdf.open()
    page = document.new_page()
    for x in XS:
        page.draw_line((x, YS[0]), (x, YS[-1]))
    for y in YS:
        page.draw_line((XS[0], y), (XS[-1], y))
    for r, row in enumerate(ROWS):
        for c, text in enumerate(row):
            page.insert_text((XS[c] + 3, YS[r] + 14), text)
    document.save(path, **save_options)
    return path


def write_without_a_page_tree(path: Path) -> Path:
    return write_raw_pdf(path, {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"(no page tree)"})


# The host holds part of its address space, as a host with its own models or caches loaded does; a
# runtime started in it could not reserve its heap.
CAPPED_HOST = textwrap.dedent(
    """
    import json, mmap, resource, sys
    resource.setrlimit(resource.RLIMIT_AS, (4 * 1024**3, 4 * 1024**3))
    held = int(sys.argv[1]) and mmap.mmap(-1, int(sys.argv[1]) * 1024**2, prot=mmap.PROT_READ)
    from kavo_ferrant.loader.pdf import TabulaLoader
    answers = []
    for path in sys.argv[2:]:
        try:
            answers.append([table["metadata"]["raw_table"] for table in TabulaLoader().load(path)])
        except Exception as error:
            answers.append(f"{type(error).__name__}: {error}")
    sys.stderr.write(json.dumps(answers))
    """
)


@pytest.mark.parametrize("held_megabytes", [0, 2500], ids=["host-holding-nothing", "host-holding-2.5-GB"])
def test_under_a_4_gb_address_space_limit_tabula_reads_and_fails_outside_the_host(tmp_path, held_megabytes):
    good = write_ruled_table(tmp_path / "good.pdf")
    damaged = write_without_a_page_tree(tmp_path / "damaged.pdf")
    host_folder = tmp_path / "host"
    host_folder.mkdir()
    done = subprocess.run(
        [sys.executable, "-c", CAPPED_HOST, str(held_megabytes), str(good), str(damaged)],
        cwd=host_folder,
        capture_output=True,
        timeout=300,
    )
    assert (done.returncode, done.stdout) == (0, b""), done.stderr
    good_answer, damaged_answer = json.loads(done.stderr)
    assert good_answer == [ROWS]
    assert damaged_answer.startswith(
        f"UnreadablePDFError: Cannot read {str(damaged)!r}: tabula's reading of it failed (java.io.IOException: "
    )
    assert list(host_folder.iterdir()) == []


def without_key_length(path: Path) -> Path:
    """The file's encryption without its `/Length`, the crypt filter alone saying AESV2."""
    data = path.read_bytes()
    assert data.count(b"/Length 128/") == 1
    path.write_bytes(data.replace(b"/Length 128/", b"            /"))
    return path


def test_a_file_encrypted_with_an_empty_user_password_and_no_key_length_reads(tmp_path):
    path = without_key_length(
        write_ruled_table(tmp_path / "aes.pdf", encryption=pymupdf.PDF_ENCRYPT_AES_128, owner_pw="owner", use_objstms=0)
    )
    with pymupdf.open(path) as document:
        assert not document.needs_pass and "AES" in document.metadata["encryption"]
    assert [table["metadata"]["raw_table"] for table in TabulaLoader().load(str(path))] == [ROWS]


def test_a_file_locked_by_its_user_password_stays_locked(tmp_path):
    path = write_ruled_table(tmp_path / "locked.pdf", encryption=pymupdf.PDF_ENCRYPT_AES_128, user_pw="user", owner_pw="owner")
    with pytest.raises(EncryptedFileError, match=r"locked\.pdf' is encrypted or password-protected"):
        TabulaLoader().load(str(path))


def write_huge_monochrome_page(path: Path, side: int = 100_000) -> Path:
    """A page covered by a blank picture of one bit a pixel, `side` pixels square: 1.2 MB that a reader
    decoding it whole holds as 1.25 GB."""
    deflater = zlib.compressobj(9)
    row = bytes(side // 8)
    data = b"".join(deflater.compress(row) for _ in range(side)) + deflater.flush()
    picture = (
        b"<< /Type /XObject /Subtype /Image /Width %d /Height %d /ColorSpace /DeviceGray /BitsPerComponent 1 "
        b"/Filter /FlateDecode /Length %d >>\nstream\n%s\nendstream" % (side, side, len(data), data)
    )
    content = b"q 500 0 0 500 0 0 cm /Im0 Do Q"
    page = b"<< /Type /Page /Parent 2 0 R /MediaBox [0 0 500 500] /Contents 4 0 R /Resources << /XObject << /Im0 5 0 R >> >> >>"
    objects = {1: b"<< /Type /Catalog /Pages 2 0 R >>", 2: b"<< /Type /Pages /Kids [3 0 R] /Count 1 >>", 3: page}
    objects.update({4: b"<< /Length %d >>\nstream\n%s\nendstream" % (len(content), content), 5: picture})
    return write_raw_pdf(path, objects)


def test_a_page_past_the_runtimes_heap_is_too_large_naming_the_file(tmp_path):
    path = write_huge_monochrome_page(tmp_path / "scan.pdf")
    with pytest.raises(PDFTooLargeError, match=r"scan\.pdf': tabula needed more than the 1073741824 bytes of its Java heap on page 1 \(java\.lang\.OutOfMemoryError"):
        TabulaLoader().load(str(path))


def tables(path: Path, **settings: float) -> list[list[list[str]]]:
    return [table["metadata"]["raw_table"] for table in TabulaLoader(**settings).load(str(path))]


def write_ruled_pages(path: Path, pages: int, **save_options: object) -> Path:
    one = write_ruled_table(path.with_name("one.pdf"))
    document = pymupdf.open()
    with pymupdf.open(one) as page:
        for _ in range(pages):
            document.insert_pdf(page)
    document.save(path, **save_options)
    return path


@pytest.fixture
def fresh_runtime():
    """The host's runtime ended before and after the test, so that what the test sets up is what it sees."""
    tabula_bridge._end_runtime()
    yield
    tabula_bridge._end_runtime()


def test_the_readings_of_a_host_share_one_runtime(tmp_path, fresh_runtime):
    paths = [write_ruled_table(tmp_path / f"t{n}.pdf") for n in range(3)]
    answers, runtimes = [], set()
    for path in paths:
        answers.append(tables(path))
        runtimes.add(tabula_bridge._runtime.process.pid)
    assert answers == [[ROWS]] * 3
    assert len(runtimes) == 1


def test_what_the_runtime_prints_stays_out_of_the_answers(tmp_path, fresh_runtime, monkeypatch):
    # Class loading is printed on the runtime's standard output all through the reading.
    monkeypatch.setattr(tabula_bridge, "_JAVA_OPTIONS", (*tabula_bridge._JAVA_OPTIONS, "-verbose:class"))
    assert tables(write_ruled_table(tmp_path / "t.pdf")) == [ROWS]


def test_a_reading_past_its_wall_bound_names_the_setting_and_the_next_reading_reads(tmp_path, fresh_runtime, monkeypatch):
    folders = tmp_path / "tmp"
    folders.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(folders))
    # 3,000 pages take several seconds on a warm runtime, far past the bound on any machine.
    small, long = write_ruled_table(tmp_path / "t.pdf"), write_ruled_pages(tmp_path / "long.pdf", 3000)
    assert tables(small) == [ROWS]
    with pytest.raises(PDFTooLargeError, match=r"long\.pdf': tabula's reading of it did not end within 0\.5 seconds, "
                                                 r"the bound of max_reading_seconds\. .*max_reading_seconds=1\)"):
        tables(long, max_reading_seconds=0.5)
    assert tabula_bridge._runtime is None and list(folders.iterdir()) == []
    assert tables(small) == [ROWS]


@pytest.mark.parametrize("setting", [0, -1, float("nan"), "60"])
def test_a_wall_bound_that_bounds_nothing_is_refused(setting):
    with pytest.raises(ValueError, match="max_reading_seconds must be"):
        TabulaLoader(max_reading_seconds=setting)


# A stand-in child that says it is ready, then answers the first request with ANSWER and is killed (as an
# out-of-memory killer ends a process), or with a whole page and no end, exiting with a status of its own.
_BROKEN_CHILD = textwrap.dedent(
    """
    import os, signal, sys
    print('{"ready": true}', flush=True)
    sys.stdin.readline()
    if {killed}:
        sys.stdout.write({answer!r})
        sys.stdout.flush()
        os.kill(os.getpid(), signal.SIGKILL)
    print('{"page": 1, "tables": []}', flush=True)
    print("OutOfMemoryError in a thread", file=sys.stderr, flush=True)
    os._exit(3)
    """
)


def stand_in_child(monkeypatch, tmp_path: Path, script: str) -> None:
    child = tmp_path / "child.py"
    child.write_text(script)

    class StandIn:
        __file__ = str(child)

    monkeypatch.setattr(tabula_bridge, "tabula_process", StandIn)


@pytest.mark.parametrize(
    ("answer", "status"),
    [
        pytest.param('{"page": 1, "tables": [{"left": 1', "-9", id="killed-mid-line"),
        # The part of a line that is whole JSON, or a line broken off where another begins.
        pytest.param('{"page": 1, "tables": [{"left": 1\n', "-9", id="killed-after-a-broken-line"),
        pytest.param('1\n', "-9", id="killed-after-a-number"),
        pytest.param(None, "3", id="exited-without-an-end"),
    ],
)
def test_a_child_that_ends_mid_answer_is_the_runtime_ended_error(tmp_path, fresh_runtime, monkeypatch, answer, status):
    script = _BROKEN_CHILD.replace("{killed}", str(answer is not None)).replace("{answer!r}", repr(answer or ""))
    stand_in_child(monkeypatch, tmp_path, script)
    with pytest.raises(UnreadablePDFError, match=rf"t\.pdf': tabula's Java runtime ended \(exit status {status}\)"):
        tables(write_ruled_table(tmp_path / "t.pdf"))
    assert tabula_bridge._runtime is None


# A stand-in child whose tabula-java fails on every file as it did on a report that every other reader opens.
_FAILING_CHILD = textwrap.dedent(
    """
    import json, sys
    print('{"ready": true}', flush=True)
    while sys.stdin.readline():
        print(json.dumps({"failure": "java", "error": "java.lang.IndexOutOfBoundsException",
                          "message": "Index 0 out of bounds for length 0"}), flush=True)
    """
)


def test_tabula_failing_on_a_file_that_opens_says_the_fault_is_tabulas(tmp_path, fresh_runtime, monkeypatch):
    stand_in_child(monkeypatch, tmp_path, _FAILING_CHILD)
    with pytest.raises(UnreadablePDFError) as failed:
        tables(write_ruled_pages(tmp_path / "report.pdf", 3))
    assert str(failed.value) == (
        f"Cannot read {str(tmp_path / 'report.pdf')!r} with tabula: tabula-java failed on it "
        "(java.lang.IndexOutOfBoundsException: Index 0 out of bounds for length 0), though MuPDF opens the file "
        "and finds its 3 page(s), so the fault is tabula's reading, not the file. Load its tables with "
        "PDFPlumberLoader, or its text with PyMuPDFLoader."
    )
    (tmp_path / "broken.pdf").write_bytes(b"%PDF-1.7\n" + b"garbage " * 64)
    with pytest.raises(UnreadablePDFError, match=r"broken\.pdf': tabula's reading of it failed .* It may be damaged"):
        tables(tmp_path / "broken.pdf")


@pytest.mark.parametrize("save_options", [{}, {"garbage": 4, "deflate": True}], ids=["plain", "compressed"])
def test_a_file_cut_short_is_refused_not_read_as_one_without_tables(tmp_path, fresh_runtime, save_options):
    whole = write_ruled_pages(tmp_path / "whole.pdf", 10, **save_options)
    assert tables(whole) == [ROWS] * 10
    cut = tmp_path / "cut.pdf"
    cut.write_bytes(whole.read_bytes()[: int(whole.stat().st_size * 0.3)])
    with pytest.raises(UnreadablePDFError, match=r"cut\.pdf': it ends without the end of a PDF .* cut short, and "
                                                 r"tabula read \d of the 10 pages MuPDF finds in it"):
        tables(cut)


@pytest.mark.parametrize(
    "tail", [b"\r\n" + b"\x00" * 16, b"\n" + b"padding of a download " * 200], ids=["short-tail", "tail-past-the-look-for-the-end"]
)
def test_a_whole_file_with_bytes_after_its_end_is_read(tmp_path, tail):
    whole = write_ruled_pages(tmp_path / "whole.pdf", 3)
    padded = tmp_path / "padded.pdf"
    padded.write_bytes(whole.read_bytes() + tail)
    assert tables(padded) == [ROWS] * 3


_HOST = textwrap.dedent(
    """
    import sys, threading, time
    from kavo_ferrant.loader.pdf import TabulaLoader, tabula_bridge
    def report():
        while tabula_bridge._runtime is None:
            time.sleep(0.01)
        runtime = tabula_bridge._runtime
        print(runtime.process.pid, runtime.folder, flush=True)
    threading.Thread(target=report, daemon=True).start()
    TabulaLoader().load(sys.argv[1])
    print("done", flush=True)
    """
)


@pytest.mark.parametrize("when", ["starting", "reading"])
def test_a_host_killed_during_a_reading_takes_its_runtime_and_files_with_it(tmp_path, when):
    long = write_ruled_pages(tmp_path / "long.pdf", 400)
    host = subprocess.Popen([sys.executable, "-c", _HOST, str(long)], stdout=subprocess.PIPE, text=True)
    try:
        pid, folder = host.stdout.readline().split()
        child = int(pid)
        if when == "reading":
            deadline = time.monotonic() + 60
            while not _reading(child) and time.monotonic() < deadline:
                time.sleep(0.05)
            assert _reading(child)
        assert not gone(child, seconds=0)
        host.send_signal(signal.SIGKILL)
        host.wait()
        assert gone(child, seconds=10)
        deadline = time.monotonic() + 5
        while Path(folder).exists() and time.monotonic() < deadline:
            time.sleep(0.05)
        assert not Path(folder).exists()
    finally:
        host.kill()
        host.stdout.close()


def _reading(pid: int) -> bool:
    """Whether the child holds an open PDF, the document it reads."""
    try:
        return any(os.readlink(entry).endswith(".pdf") for entry in Path(f"/proc/{pid}/fd").iterdir())
    except OSError:
        return False


def test_a_fork_of_the_host_reads_with_a_runtime_of_its_own(tmp_path, fresh_runtime):
    path = write_ruled_table(tmp_path / "t.pdf")
    assert tables(path) == [ROWS]
    parents = tabula_bridge._runtime.process.pid
    reader, writer = os.pipe()
    pid = os.fork()
    if pid == 0:
        try:
            os.close(reader)
            answer = tables(path)
            own = tabula_bridge._runtime.process.pid
            tabula_bridge._end_runtime()
            os.write(writer, json.dumps([answer, own]).encode())
        finally:
            os._exit(0)
    os.close(writer)
    with os.fdopen(reader) as answers:
        answer, childs = json.loads(answers.read() or "[null, null]")
    os.waitpid(pid, 0)
    assert answer == [ROWS] and childs != parents
    assert tables(path) == [ROWS] and tabula_bridge._runtime.process.pid == parents


def test_the_default_wall_bound_is_not_sized_by_the_page_count_a_file_states(tmp_path):
    path = write_ruled_table(tmp_path / "t.pdf")
    data = path.read_bytes()
    assert data.count(b"/Count 1") == 1
    path.write_bytes(data.replace(b"/Count 1", b"/Count 999999999"))
    assert tabula_bridge._default_seconds(str(path), "TabulaLoader") < tabula_bridge.DEFAULT_BASE_SECONDS + 2 * len(data)


def test_the_runtimes_child_keeps_no_file_of_a_reading_after_it(tmp_path, fresh_runtime):
    paths = [write_ruled_table(tmp_path / f"t{n}.pdf") for n in range(4)]
    assert [tables(path) for path in paths] == [[ROWS]] * 4
    child = Path(f"/proc/{tabula_bridge._runtime.process.pid}/fd")
    held = [entry for entry in child.iterdir() if os.readlink(entry).endswith(".pdf")]
    assert held == []
