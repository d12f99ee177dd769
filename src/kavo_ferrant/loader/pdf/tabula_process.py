"""The child process that runs tabula-java on one document and sends back every page's tables.

Run as a script (`python tabula_process.py JVM JAR OPTIONS ARGUMENTS PATH`), it imports nothing of this library,
so it starts in a fraction of a second. The Java runtime lives and dies with it: whatever the runtime prints
goes to the child's error stream, never into the host's output. Each line it writes on its standard output
is one JSON message: `{"page": n, "tables": [...]}` per page, in page order, then `{"end": true}`, or
`{"failure": kind, "error": class, "message": text}` when the reading stops, `kind` being "no-java",
"password", "memory" or "java".
"""

from __future__ import annotations

import json
import os
import sys
from collections.abc import Iterator
from typing import Any, TextIO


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


def _failure(results: TextIO, kind: str, error: Any) -> None:
    _send(results, failure=kind, error=str(error.getClass().getName()), message=str(error.getMessage() or ""))


def _serve(results: TextIO, jvm: str, jar: str, options: list[str], arguments: list[str], path: str) -> None:
    import jpype
    import jpype.imports  # noqa: F401  (Java packages as Python modules)

    try:
        jpype.startJVM(*options, jvmpath=jvm, classpath=[jar], convertStrings=False)
    except (OSError, jpype.JVMNotFoundException, jpype.JVMNotSupportedException) as error:
        _send(results, failure="no-java", error=type(error).__name__, message=str(error))
        return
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


def main(argv: list[str]) -> None:
    """Read the document that `argv` names (JVM, JAR, OPTIONS, ARGUMENTS, PATH) and send its pages."""
    jvm, jar, options, arguments, path = argv
    # The results keep the standard output; what the runtime itself prints joins the error stream.
    results = os.fdopen(os.dup(sys.stdout.fileno()), "w", encoding="utf-8")
    os.dup2(sys.stderr.fileno(), sys.stdout.fileno())
    _serve(results, jvm, jar, json.loads(options), json.loads(arguments), path)
    results.flush()
    sys.stderr.flush()
    # The runtime's own shutdown waits for its threads; the process has nothing left to do.
    os._exit(0)


if __name__ == "__main__":
    main(sys.argv[1:])
