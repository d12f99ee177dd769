"""The child process that keeps one Java runtime for its host and reads documents with tabula-java on it.

Run as a script (`python tabula_process.py JVM JAR OPTIONS FOLDER HOST`), it imports nothing of this library,
so it starts in a fraction of a second. The Java runtime lives and dies with it: whatever the runtime prints
goes to the child's error stream, never into the host's output. Its standard input, a socket, carries the
host's requests, one JSON line each, `{"arguments": [...]}`, with the descriptor of the file to read sent
beside the line's first byte: the child reads the file it is handed, by its own name for it. Each line it writes on its standard output
is one JSON message: `{"ready": true}` once the runtime started, then for each request `{"page": n,
"tables": [...]}` per page, in page order, then `{"end": true}`, or `{"failure": kind, "error": class,
"message": text}` when the reading stops, `kind` being "no-java", "password", "memory" or "java".

The child ends with its host: when its standard input closes or its parent is no longer the process that
started it (HOST, its pid), it removes FOLDER (its working folder, where the runtime's crash reports and the host's
unlocked copies land) and exits at once, whatever the runtime is doing.
"""

from __future__ import annotations

import json
import os
import queue
import select
import shutil
import socket
import sys
import threading
from collections.abc import Iterator
from typing import Any, TextIO

# How often the child looks whether its host is still there.
_HOST_LOOK_SECONDS = 1.0


def read_pages(path: str, arguments: list[str]) -> Iterator[tuple[int, list[dict[str, Any]]]]:
    """(page number, tabula's JSON tables of that page) for every page of the PDF at `path`, read once, on the
    Java runtime started in this process, with tabula's command-line extractor set up by `arguments`."""
    from java.io import File  # type: ignore[import-not-found]
    from java.lang import StringBuilder  # type: ignore[import-not-found]
    from org.apache.commons.cli import DefaultParser  # type: ignore[import-not-found]
    from org.apache.pdfbox.pdmodel import PDDocument  # type: ignore[import-not-found]
    from technology.tabula import CommandLineApp, ObjectExtractor  # type: ignore[import-not-found]
    from technology.tabula.writers import JSONWriter  # type: ignore[import-not-found]

    # The extractor tabula's own command line would run with these arguments: area guessing and the
    # automatic choice of method, as `read_pdf` has them.
    command = DefaultParser().parse(CommandLineApp.buildOptions(), [path, *arguments])
    extractor = _private_field(CommandLineApp(StringBuilder(), command), "tableExtractor")
    document = PDDocument.load(File(path))
    try:
        pages = ObjectExtractor(document).extract()
        while pages.hasNext():
            page = pages.next()
            written = StringBuilder()
            JSONWriter().write(written, extractor.extractTables(page))
            yield int(page.getPageNumber()), json.loads(str(written.toString()))
    finally:
        document.close()


def _private_field(instance: Any, name: str) -> Any:
    field = instance.getClass().getDeclaredField(name)
    field.setAccessible(True)
    return field.get(instance)


def _send(results: TextIO, **message: Any) -> None:
    results.write(json.dumps(message) + "\n")
    results.flush()


def _failure(results: TextIO, kind: str, error: Any) -> None:
    _send(results, failure=kind, error=str(error.getClass().getName()), message=str(error.getMessage() or ""))


def _start_runtime(results: TextIO, jvm: str, jar: str, options: list[str]) -> bool:
    import jpype
    import jpype.imports  # noqa: F401  (Java packages as Python modules)

    try:
        jpype.startJVM(*options, jvmpath=jvm, classpath=[jar], convertStrings=False)
    except (OSError, jpype.JVMNotFoundException, jpype.JVMNotSupportedException) as error:
        _send(results, failure="no-java", error=type(error).__name__, message=str(error))
        return False
    _send(results, ready=True)
    return True


def _read(results: TextIO, path: str, arguments: list[str]) -> None:
    from java.lang import OutOfMemoryError, Throwable  # type: ignore[import-not-found]
    from org.apache.pdfbox.pdmodel.encryption import InvalidPasswordException  # type: ignore[import-not-found]

    try:
        for page_number, tables in read_pages(path, arguments):
            _send(results, page=page_number, tables=tables)
    except InvalidPasswordException as error:
        _failure(results, "password", error)
    except OutOfMemoryError as error:
        _failure(results, "memory", error)
    except Throwable as error:
        _failure(results, "java", error)
    else:
        _send(results, end=True)


def _end(folder: str) -> None:
    shutil.rmtree(folder, ignore_errors=True)
    # The runtime's own shutdown waits for its threads; the process has nothing left to do.
    os._exit(0)


def _watch_host(host: int, folder: str, requests: queue.Queue[dict[str, Any]]) -> None:
    """Hand on the host's requests, each with the descriptor that came with it; end the process when the host
    closes its end or is gone."""
    pending, descriptors = b"", []
    connection = socket.socket(fileno=os.dup(0))
    while os.getppid() == host:
        readable, _, _ = select.select([connection], [], [], _HOST_LOOK_SECONDS)
        if not readable:
            continue
        chunk, received, _, _ = socket.recv_fds(connection, 1 << 16, 1)
        if not chunk:
            break
        descriptors += received
        *lines, pending = (pending + chunk).split(b"\n")
        for line in lines:
            request = json.loads(line)
            if descriptors:
                request["descriptor"] = descriptors.pop(0)
            requests.put(request)
    _end(folder)


def main(argv: list[str]) -> None:
    """Start the runtime that `argv` names (JVM, JAR, OPTIONS, FOLDER, HOST) and read each document requested."""
    jvm, jar, options, folder, host = argv[0], argv[1], argv[2], argv[3], int(argv[4])
    # The results keep the standard output; what the runtime itself prints joins the error stream.
    results = os.fdopen(os.dup(sys.stdout.fileno()), "w", encoding="utf-8")
    os.dup2(sys.stderr.fileno(), sys.stdout.fileno())
    requests: queue.Queue[dict[str, Any]] = queue.Queue()
    threading.Thread(target=_watch_host, args=(host, folder, requests), daemon=True).start()
    if not _start_runtime(results, jvm, jar, json.loads(options)):
        _end(folder)
    while True:
        request = requests.get()
        descriptor = request.get("descriptor")
        try:
            _read(results, f"/proc/self/fd/{descriptor}", request["arguments"])
        finally:
            if descriptor is not None:
                os.close(descriptor)
        sys.stderr.flush()


if __name__ == "__main__":
    main(sys.argv[1:])
