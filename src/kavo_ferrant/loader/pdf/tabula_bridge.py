"""tabula-java in this process: one Java runtime for all documents, one pass over each document.

tabula-py's `read_pdf` starts the extraction anew for every call, and reads the whole
document each time, so reading page by page costs a document read per page. Here the
document is opened once and tabula's own table extractor (the one its command line uses,
with area guessing and the automatic choice of method) runs page after page; every page's
tables come out in tabula's JSON form, as `read_pdf(..., output_format="json")` gives them.
"""

from __future__ import annotations

import errno
import json
import os
import threading
from collections.abc import Iterator
from typing import Any

import jpype
import jpype.imports
from tabula.backend import JAVA_NOT_FOUND_ERROR, jar_path
from tabula.errors import JavaNotFoundError
from tabula.util import TabulaOption

from kavo_ferrant.loader.reader_failures import encrypted_file_error

# The options tabula-py starts its runtime with, quiet as its `silent` option makes it; the heap
# is capped because a runtime that lives as long as the process would otherwise let garbage
# pile up toward a quarter of the host's memory on a long document.
_JAVA_OPTIONS = (
    "-Xmx1g",
    "-Djava.awt.headless=true",
    "-Dfile.encoding=UTF8",
    "-Dorg.slf4j.simpleLogger.defaultLogLevel=off",
    "-Dorg.apache.commons.logging.Log=org.apache.commons.logging.impl.NoOpLog",
)
_start_lock = threading.Lock()


def _start_java() -> None:
    with _start_lock:
        if jpype.isJVMStarted():
            return
        jpype.addClassPath(jar_path())
        try:
            jpype.startJVM(*_JAVA_OPTIONS, convertStrings=False)
        except (jpype.JVMNotFoundException, jpype.JVMNotSupportedException) as error:
            raise JavaNotFoundError(JAVA_NOT_FOUND_ERROR) from error


def read_tables_by_page(path: str) -> Iterator[tuple[int, list[dict[str, Any]]]]:
    """Yield (page number, tabula's JSON tables of that page) for every page of the PDF at `path`.

    A missing file is a FileNotFoundError and an empty one a ValueError, as for `read_pdf`; one that needs a
    password is an `EncryptedFileError`.
    """
    if not os.path.exists(path):
        raise FileNotFoundError(errno.ENOENT, os.strerror(errno.ENOENT), path)
    if os.path.getsize(path) == 0:
        raise ValueError(f"{path} is empty. Check the file, or download it manually.")
    _start_java()
    from java.io import File  # type: ignore[import-not-found]
    from java.lang import StringBuilder  # type: ignore[import-not-found]
    from org.apache.commons.cli import DefaultParser  # type: ignore[import-not-found]
    from org.apache.pdfbox.pdmodel import PDDocument  # type: ignore[import-not-found]
    from technology.tabula import CommandLineApp, ObjectExtractor  # type: ignore[import-not-found]
    from technology.tabula.writers import JSONWriter  # type: ignore[import-not-found]

    # The command line read_pdf(path, output_format="json", multiple_tables=True) gives
    # tabula, so its extractor is set up exactly as there.
    arguments = TabulaOption(pages="all", guess=True, format="JSON", multiple_tables=True).build_option_list()
    command = DefaultParser().parse(CommandLineApp.buildOptions(), [path, *arguments])
    extractor = _private_field(CommandLineApp(StringBuilder(), command), "tableExtractor")
    from org.apache.pdfbox.pdmodel.encryption import InvalidPasswordException  # type: ignore[import-not-found]

    try:
        document = PDDocument.load(File(path))
    except InvalidPasswordException as error:
        raise encrypted_file_error(path) from error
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
