"""tabula-java in a child process: one Java runtime for the host's readings, one pass over each document.

A Java runtime can end the process it lives in and print into its output (it does both when it cannot
reserve its memory), so it never runs in the host: a child (`tabula_process`) starts it, reads the
document once with tabula's own table extractor (the one its command line uses, with area guessing and
the automatic choice of method) and sends back every page's tables in tabula's JSON form, as
`read_pdf(..., output_format="json")` gives them. The child is started at the host's first reading and
serves the ones after it, one at a time; it ends with its host. It runs in a folder of its own, so the
crash reports of a runtime land there and go with it.
"""

from __future__ import annotations

import atexit
import contextlib
import errno
import json
import os
import select
import shutil
import socket
import subprocess
import tempfile
import threading
import time
from collections.abc import Iterator
from typing import Any

import jpype
import pymupdf
from tabula.backend import JAVA_NOT_FOUND_ERROR, jar_path
from tabula.errors import JavaNotFoundError
from tabula.util import TabulaOption

import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger, not to stdout)
from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.loader_sources import CheckedSource, file_size, reading_path
from kavo_ferrant.loader.pdf import tabula_process
from kavo_ferrant.loader.pdf.pdf_encryption import locked_file_error, pdf_encrypted_error
from kavo_ferrant.loader.pdf.pymupdf_bounds import mupdf_page_count, read_in_worker, reading_limits
from kavo_ferrant.utils.helper_interpreter import helper_command

# The runtime jpype finds is Debian's default-jre-headless (OpenJDK 17 HotSpot), whose options these are.
# Every reservation of the runtime is bounded, so that it starts under an address-space limit of a few
# gigabytes (how services cap a worker): heap, code cache, class space, metadata, thread stacks, and one
# collector thread. Its performance data file and crash report stay out of the shared folders.
JAVA_HEAP_BYTES = 1024**3
_JAVA_OPTIONS = (
    f"-Xmx{JAVA_HEAP_BYTES // 1024**2}m",
    "-Xss1m",
    "-XX:ReservedCodeCacheSize=96m",
    "-XX:CompressedClassSpaceSize=64m",
    "-XX:MaxMetaspaceSize=192m",
    "-XX:+UseSerialGC",
    "-XX:CICompilerCount=2",
    "-XX:-UsePerfData",
    "-XX:ErrorFile=hs_err_pid%p.log",
    "-Djava.awt.headless=true",
    "-Dfile.encoding=UTF8",
    "-Dorg.slf4j.simpleLogger.defaultLogLevel=off",
    "-Dorg.apache.commons.logging.Log=org.apache.commons.logging.impl.NoOpLog",
)
# glibc reserves 64 MiB of address space for each thread's arena; the runtime's threads need few.
_CHILD_ENVIRONMENT = {"MALLOC_ARENA_MAX": "2"}
# The last lines of what the runtime printed, for an error that says why it ended.
_MESSAGE_LINES = 5

Pages = list[tuple[int, list[dict[str, Any]]]]
# A reading may take this long, and this long more for each page, unless the loader sets its own bound.
DEFAULT_BASE_SECONDS = 60
DEFAULT_SECONDS_PER_PAGE = 2
_LEAST_BYTES_PER_PAGE = 16
# Where a reader looks for the end of a PDF, from the end of the file.
_END_BYTES = 1024
_READ_SIZE = 1 << 16


class _RuntimeEnded(Exception):
    """The child ended, or was ended, before it finished its answer; `log` is the tail of what it printed."""

    def __init__(self, returncode: int | None, log: str) -> None:
        super().__init__(returncode, log)
        self.returncode, self.log = returncode, log


class _Overdue(Exception):
    """The reading did not end within its wall bound; the child was ended."""


class _Runtime:
    """One child holding one Java runtime (`tabula_process`), in a folder of its own, for this host's readings.

    The host sends one request a reading, with the descriptor of the file to read, on the child's standard
    input (a socket), and reads its answer line by line within the reading's wall bound.
    The child ends when the host closes its end or goes; the host ends it at its own exit and whenever a
    reading overruns its bound, ran the heap out or broke the answer off.
    """

    def __init__(self, jvm: str) -> None:
        interpreter = helper_command("tabula's Java runtime")
        self.folder = tempfile.mkdtemp(prefix="kavo-tabula-")
        self.log_path = os.path.join(self.folder, "runtime.log")
        self._pending = b""
        options = json.dumps(_JAVA_OPTIONS)
        self.requests, child_end = socket.socketpair()
        try:
            with open(self.log_path, "ab") as log:
                self.process = subprocess.Popen(
                    # -P: the script's folder stays off the module path; the environment is the host's, where jpype is found.
                    [*interpreter, "-P", tabula_process.__file__, jvm, jar_path(), options, self.folder, str(os.getpid())],
                    cwd=self.folder,
                    env={**os.environ, **_CHILD_ENVIRONMENT},
                    stdin=child_end.fileno(),
                    stdout=subprocess.PIPE,
                    stderr=log,
                )
        except BaseException:
            self.requests.close()
            raise
        finally:
            child_end.close()
        self.pid = os.getpid()

    def start(self, seconds: float) -> dict[str, Any]:
        """The child's first message: ready, or the failure to start its runtime."""
        return self._next_message(time.monotonic() + seconds)

    def read(self, descriptor: int, arguments: list[str], seconds: float) -> list[dict[str, Any]]:
        """The messages of one reading of the file open at `descriptor`, up to its end or its failure."""
        deadline = time.monotonic() + seconds
        os.truncate(self.log_path, 0)
        request = json.dumps({"arguments": arguments}).encode() + b"\n"
        try:
            # The descriptor goes with the request's first byte; the child takes the rest of the line after it.
            sent = socket.send_fds(self.requests, [request], [descriptor])
            self.requests.sendall(request[sent:])
        except OSError:
            raise self._ended() from None
        messages = []
        while True:
            messages.append(self._next_message(deadline))
            if "page" not in messages[-1]:
                return messages

    def _next_message(self, deadline: float) -> dict[str, Any]:
        assert self.process.stdout is not None
        answers = self.process.stdout.fileno()
        while b"\n" not in self._pending:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([answers], [], [], left)[0]:
                self.end()
                raise _Overdue
            chunk = os.read(answers, _READ_SIZE)
            if not chunk:
                # A line the child did not finish is no answer.
                raise self._ended()
            self._pending += chunk
        line, _, self._pending = self._pending.partition(b"\n")
        message = _message(line)
        if message is None:
            # What is no message of the child's (a line broken off and joined to another) ends its answer.
            raise self._ended()
        return message

    def _ended(self) -> _RuntimeEnded:
        self.end()
        try:
            with open(self.log_path, "rb") as log:
                said = log.read()[-_LOG_TAIL_BYTES:].decode("utf-8", "replace")
        except OSError:
            said = ""
        return _RuntimeEnded(self.process.returncode, said)

    def alive(self) -> bool:
        return self.pid == os.getpid() and self.process.poll() is None

    def end(self) -> None:
        """End the child; its folder, and the log in it, stay until `remove`."""
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        self.forget()

    def remove(self) -> None:
        self.end()
        shutil.rmtree(self.folder, ignore_errors=True)

    def forget(self) -> None:
        """In a fork of the host: let go of the pipes without touching the child, which is the parent's."""
        self.requests.close()
        with contextlib.suppress(OSError):
            self.process.stdout.close()  # type: ignore[union-attr]


_LOG_TAIL_BYTES = 4096
_lock = threading.Lock()
_runtime: _Runtime | None = None


def read_tables_by_page(path: str, component: str, settings: object | None = None) -> Pages:
    """(page number, tabula's JSON tables of that page) for every page of the PDF at `path`.

    The readings of a host share one Java runtime, started at the first and ended with the host. A reading
    may take the `max_reading_seconds` of `settings`, the loader's (by default 60 s and 2 s a page); past it, the runtime is ended and the
    reading is a `PDFTooLargeError` naming the setting. A missing file is a FileNotFoundError and an empty
    one a ValueError, as for `read_pdf`; no Java runtime is tabula's `JavaNotFoundError`. A file that needs a
    password is an `EncryptedFileError`, one whose reading runs out of the runtime's heap a
    `PDFTooLargeError`, and any other failure of the reading an `UnreadablePDFError` naming the file and the
    cause (tabula's own where MuPDF opens the file), as is a file cut short of which tabula read fewer pages
    than MuPDF finds, and an answer that the child broke off.
    """
    if not os.path.exists(path):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    if file_size(path) == 0:
        raise ValueError(f"{path} is empty. Check the file, or download it manually.")
    max_reading_seconds = getattr(settings, "max_reading_seconds", None)
    seconds = max_reading_seconds if max_reading_seconds is not None else _default_seconds(path, component, settings)
    # The command line read_pdf(path, output_format="json", multiple_tables=True) gives tabula.
    arguments = TabulaOption(pages="all", guess=True, format="JSON", multiple_tables=True).build_option_list()
    with _lock, _opened(path) as descriptor:
        try:
            messages = _read_once(descriptor, arguments, seconds)
            if _failure_kind(messages) == "password" and (runtime := _runtime) is not None:
                copy = _unlocked_copy(path, component, runtime.folder, settings)
                if copy is not None:
                    try:
                        with _opened(copy) as unlocked:
                            messages = _read_once(unlocked, arguments, seconds)
                    finally:
                        with contextlib.suppress(OSError):
                            os.remove(copy)
        except _Overdue:
            _end_runtime()
            raise _overdue_error(path, component, seconds, max_reading_seconds is None) from None
        except _RuntimeEnded as ended:
            _end_runtime()
            raise _ended_error(path, component, ended) from None
        if _failure_kind(messages) == "memory":
            # A runtime that ran out of heap may hold on to what it reached; the next reading gets a new one.
            _end_runtime()
    return _pages(messages, path, component, settings)


@contextlib.contextmanager
def _opened(path: str) -> Iterator[int]:
    """The descriptor that the child reads `path` by: the door's, or one opened here for the call."""
    if isinstance(path, CheckedSource):
        yield path.descriptor.fileno()
        return
    descriptor = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    try:
        yield descriptor
    finally:
        os.close(descriptor)


def _default_seconds(path: str, component: str, settings: object | None = None) -> float:
    stated = _mupdf_page_count(path, component, settings)
    if stated is None:
        stated = 1
    # The count a file states is no bound: a page takes some bytes of the file, whatever the count says.
    pages = min(stated, file_size(path) // _LEAST_BYTES_PER_PAGE + 1)
    return DEFAULT_BASE_SECONDS + DEFAULT_SECONDS_PER_PAGE * pages


def _read_once(descriptor: int, arguments: list[str], seconds: float) -> list[dict[str, Any]]:
    """One reading on the host's runtime, started first where there is none (its start counts in `seconds`)."""
    global _runtime
    deadline = time.monotonic() + seconds
    if _runtime is None or not _runtime.alive():
        _end_runtime()
        runtime = _Runtime(_jvm_path())
        _runtime = runtime
        started = runtime.start(seconds)
        if "ready" not in started:
            _end_runtime()
            return [started]
    return _runtime.read(descriptor, arguments, max(deadline - time.monotonic(), 0.001))


def _end_runtime() -> None:
    global _runtime
    runtime, _runtime = _runtime, None
    if runtime is not None and runtime.pid == os.getpid():
        runtime.remove()


def _forget_runtime() -> None:
    global _runtime, _lock
    runtime, _runtime = _runtime, None
    _lock = threading.Lock()
    if runtime is not None:
        runtime.forget()


atexit.register(_end_runtime)
os.register_at_fork(after_in_child=_forget_runtime)


def _jvm_path() -> str:
    try:
        return str(jpype.getDefaultJVMPath())
    except (jpype.JVMNotFoundException, jpype.JVMNotSupportedException) as error:
        raise JavaNotFoundError(JAVA_NOT_FOUND_ERROR) from error


def _failure_kind(messages: list[dict[str, Any]]) -> str | None:
    return messages[-1].get("failure") if messages else None


def _unlocked_copy(path: str, component: str, folder: str, settings: object | None) -> str | None:
    """An unencrypted copy, in `folder`, of a file encrypted with an empty user password, or None for another;
    made in the PyMuPDF loaders' warm reader, within the bounds of the loader's `settings`.

    PDFBox takes the key length of a file from its encryption's `/Length`, 40 bits when it is left out,
    even where the crypt filter fixes it (AESV2 is always 128 bits); the key it derives then fails the
    empty password. MuPDF derives the key as the crypt filter says.
    """
    return read_in_worker(_unlocked_copy_of, (folder,), path, component, reading_limits(path, settings))


def _unlocked_copy_of(data: bytes, folder: str) -> str | None:
    try:
        with pymupdf.open(stream=data, filetype="pdf") as document:
            if document.needs_pass or not (document.metadata or {}).get("encryption"):
                return None
            copy = os.path.join(folder, "unlocked.pdf")
            document.save(copy, encryption=pymupdf.PDF_ENCRYPT_NONE)
    except (RuntimeError, pymupdf.mupdf.FzErrorBase):
        return None
    return copy


def _message(line: bytes) -> dict[str, Any] | None:
    """The child's message on the line, or None for a line that holds none."""
    try:
        message = json.loads(line)
    except ValueError:
        return None
    return message if isinstance(message, dict) else None


def _pages(messages: list[dict[str, Any]], path: str, component: str, settings: object | None) -> Pages:
    pages: Pages = []
    for message in messages:
        if "page" in message:
            pages.append((message["page"], message["tables"]))
        elif message.get("end"):
            _check_whole(path, component, len(pages), settings)
            return pages
        else:
            raise _failure_error(message, path, component, len(pages))
    raise _failure_error({"failure": "java", "error": "", "message": "no end of the answer"}, path, component, len(pages))


def _check_whole(path: str, component: str, pages_read: int, settings: object | None) -> None:
    """UnreadablePDFError for a file cut short of which tabula read fewer pages than MuPDF finds in it: its
    tables, none of them found, would pass for a document without tables."""
    if _ends_whole(reading_path(path)):
        return
    pages = _mupdf_page_count(path, component, settings)
    if pages is not None and pages > pages_read:
        raise UnreadablePDFError(
            f"Cannot read {path!r}: it ends without the end of a PDF (no %%EOF in its last {_END_BYTES} bytes), "
            f"so it was probably cut short, and tabula read {pages_read} of the {pages} pages MuPDF finds in it. "
            "Download or save the file again; PyMuPDFLoader reads what is left of it.",
            component=component,
        )


def _ends_whole(path: str) -> bool:
    """Whether the file ends as a PDF does: with %%EOF within its last bytes."""
    with open(path, "rb") as file:
        file.seek(max(0, os.path.getsize(path) - _END_BYTES))
        return b"%%EOF" in file.read(_END_BYTES)


def _mupdf_page_count(path: str, component: str, settings: object | None = None) -> int | None:
    """The pages MuPDF finds in the file (see `mupdf_page_count`), within the bounds of the loader's `settings`."""
    return mupdf_page_count(path, component, settings)


def _ended_error(path: str, component: str, ended: _RuntimeEnded) -> UnreadablePDFError:
    messages = ended.log.strip().splitlines()[-_MESSAGE_LINES:]
    return UnreadablePDFError(
        f"Cannot read {path!r}: tabula's Java runtime ended (exit status {ended.returncode}) before it read the "
        f"file, saying: {' '.join(messages) or 'nothing'}. If it ran out of memory, give the process more "
        "room; otherwise load the file with PDFPlumberLoader.",
        component=component,
    )


def _overdue_error(path: str, component: str, seconds: float, by_default: bool) -> PDFTooLargeError:
    bound = (
        f"the bound that max_reading_seconds sets by default ({DEFAULT_BASE_SECONDS} s and "
        f"{DEFAULT_SECONDS_PER_PAGE} s a page)" if by_default else "the bound of max_reading_seconds"
    )
    return PDFTooLargeError(
        f"Refusing to read {path!r}: tabula's reading of it did not end within {seconds:g} seconds, {bound}. "
        f"If the document is that long, load it with TabulaLoader(max_reading_seconds={max(2 * seconds, 1):.0f}) "
        "(or more); otherwise load it with PDFPlumberLoader.",
        component=component,
    )


def _failure_error(message: dict[str, Any], path: str, component: str, pages_read: int) -> Exception:
    kind, cause = message["failure"], f"{message['error']}: {message['message']}"
    if kind == "no-java":
        return JavaNotFoundError(JAVA_NOT_FOUND_ERROR)
    if kind == "password":
        return pdf_encrypted_error(path, component)
    if kind == "memory":
        return PDFTooLargeError(
            f"Refusing to read {path!r}: tabula needed more than the {JAVA_HEAP_BYTES} bytes of its Java heap on "
            f"page {pages_read + 1} ({cause}). The page may hold a huge picture; load the file with "
            "PyMuPDFLoader, or split the document.",
            component=component,
        )
    locked = locked_file_error(path, component)
    if locked is not None:
        return locked
    pages = _mupdf_page_count(path, component)
    if pages:
        return UnreadablePDFError(
            f"Cannot read {path!r} with tabula: tabula-java failed on it ({cause}), though MuPDF opens the file "
            f"and finds its {pages} page(s), so the fault is tabula's reading, not the file. Load its tables with "
            "PDFPlumberLoader, or its text with PyMuPDFLoader.",
            component=component,
        )
    return UnreadablePDFError(
        f"Cannot read {path!r}: tabula's reading of it failed ({cause}). It may be damaged; save it again with "
        "a PDF program, or load it with PyMuPDFLoader.",
        component=component,
    )
