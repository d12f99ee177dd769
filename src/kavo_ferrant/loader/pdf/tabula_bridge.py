"""tabula-java in a child process: one Java runtime per document, one pass over each document.

A Java runtime can end the process it lives in and print into its output (it does both when it cannot
reserve its memory), so it never runs in the host: a child (`tabula_process`) starts it, reads the
document once with tabula's own table extractor (the one its command line uses, with area guessing and
the automatic choice of method) and sends back every page's tables in tabula's JSON form, as
`read_pdf(..., output_format="json")` gives them. The child runs in a folder of its own, so the crash
reports of a runtime land there and go with it.
"""

from __future__ import annotations

import errno
import json
import os
import subprocess
import sys
import tempfile
from typing import Any

import jpype
import pymupdf
from tabula.backend import JAVA_NOT_FOUND_ERROR, jar_path
from tabula.errors import JavaNotFoundError
from tabula.util import TabulaOption

import kavo_ferrant.utils.pymupdf_messages  # noqa: F401  (MuPDF's messages go to the logger, not to stdout)
from kavo_ferrant.loader.exceptions import PDFTooLargeError, UnreadablePDFError
from kavo_ferrant.loader.loader_sources import reading_path
from kavo_ferrant.loader.pdf import tabula_process
from kavo_ferrant.loader.pdf.pdf_encryption import locked_file_error, pdf_encrypted_error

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


def read_tables_by_page(path: str, component: str) -> Pages:
    """(page number, tabula's JSON tables of that page) for every page of the PDF at `path`.

    A missing file is a FileNotFoundError and an empty one a ValueError, as for `read_pdf`; no Java runtime
    is tabula's `JavaNotFoundError`. A file that needs a password is an `EncryptedFileError`, one whose
    reading runs out of the runtime's heap a `PDFTooLargeError`, and any other failure of the reading an
    `UnreadablePDFError` naming the file and the cause.
    """
    if not os.path.exists(path):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    if os.path.getsize(reading_path(path)) == 0:
        raise ValueError(f"{path} is empty. Check the file, or download it manually.")
    jvm = _jvm_path()
    # The command line read_pdf(path, output_format="json", multiple_tables=True) gives tabula.
    arguments = TabulaOption(pages="all", guess=True, format="JSON", multiple_tables=True).build_option_list()
    with tempfile.TemporaryDirectory(prefix="kavo-tabula-") as folder:
        done = _read_in_child(jvm, os.path.abspath(reading_path(path)), arguments, folder)
        if _failure_kind(done) == "password" and (copy := _unlocked_copy(path, folder)) is not None:
            done = _read_in_child(jvm, copy, arguments, folder)
    return _pages(done, path, component)


def _jvm_path() -> str:
    try:
        return str(jpype.getDefaultJVMPath())
    except (jpype.JVMNotFoundException, jpype.JVMNotSupportedException) as error:
        raise JavaNotFoundError(JAVA_NOT_FOUND_ERROR) from error


def _read_in_child(jvm: str, path: str, arguments: list[str], folder: str) -> subprocess.CompletedProcess[bytes]:
    options = json.dumps(_JAVA_OPTIONS)
    return subprocess.run(
        # -P: the script's folder stays off the module path; the environment is the host's, where jpype is found.
        [sys.executable, "-P", tabula_process.__file__, jvm, jar_path(), options, json.dumps(arguments), path],
        cwd=folder,
        env={**os.environ, **_CHILD_ENVIRONMENT},
        stdin=subprocess.DEVNULL,
        capture_output=True,
        check=False,
    )


def _failure_kind(done: subprocess.CompletedProcess[bytes]) -> str | None:
    last = done.stdout.rstrip().rpartition(b"\n")[2]
    return json.loads(last).get("failure") if last else None


def _unlocked_copy(path: str, folder: str) -> str | None:
    """An unencrypted copy, in `folder`, of a file encrypted with an empty user password, or None for another.

    PDFBox takes the key length of a file from its encryption's `/Length`, 40 bits when it is left out,
    even where the crypt filter fixes it (AESV2 is always 128 bits); the key it derives then fails the
    empty password. MuPDF derives the key as the crypt filter says.
    """
    try:
        with pymupdf.open(reading_path(path), filetype="pdf") as document:
            if document.needs_pass or not (document.metadata or {}).get("encryption"):
                return None
            copy = os.path.join(folder, "unlocked.pdf")
            document.save(copy, encryption=pymupdf.PDF_ENCRYPT_NONE)
    except (RuntimeError, pymupdf.mupdf.FzErrorBase):
        return None
    return copy


def _pages(done: subprocess.CompletedProcess[bytes], path: str, component: str) -> Pages:
    pages: Pages = []
    for line in done.stdout.decode("utf-8").splitlines():
        message = json.loads(line)
        if "page" in message:
            pages.append((message["page"], message["tables"]))
        elif message.get("end"):
            return pages
        else:
            raise _failure_error(message, path, component, len(pages))
    messages = done.stderr.decode("utf-8", "replace").strip().splitlines()[-_MESSAGE_LINES:]
    raise UnreadablePDFError(
        f"Cannot read {path!r}: tabula's Java runtime ended (exit status {done.returncode}) before it read the "
        f"file, saying: {' '.join(messages) or 'nothing'}. If it ran out of memory, give the process more "
        "room; otherwise load the file with PDFPlumberLoader.",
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
    return locked_file_error(path, component) or UnreadablePDFError(
        f"Cannot read {path!r}: tabula's reading of it failed ({cause}). It may be damaged; save it again with "
        "a PDF program, or load it with PyMuPDFLoader.",
        component=component,
    )
