"""Every loader's source comes in through one door: resolved in the caller's folder, a missing file raised
as the builtin error, and what is not a regular file refused before anything reads it."""

from __future__ import annotations

import os
import subprocess
import sys
import textwrap
import threading
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pymupdf
import pytest

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.docx.docx2python_loader import DOCX2PythonLoader
from kavo_ferrant.loader.docx.python_docx_loader import PythonDOCXLoader
from kavo_ferrant.loader.docx.python_docx_table_loader import PythonDOCXTableLoader
from kavo_ferrant.loader.exceptions import (
    UnreadableDelimitedTextError,
    UnreadableDocumentError,
    UnreadableElementListError,
    UnreadablePDFError,
    UnreadablePresentationError,
    UnreadableTextError,
    UnreadableWorkbookError,
)
from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.flat.html_flat_loader import HTMLFlatLoader
from kavo_ferrant.loader.html.nested.html_nested_loader import HTMLNestedLoader
from kavo_ferrant.loader.json.json_elements_loader import JSONElementsLoader
from kavo_ferrant.loader.pdf import (
    PDFMinerLoader,
    PDFMinerWordLoader,
    PDFPageLoader,
    PDFPlumberLoader,
    PyMuPDFLoader,
    PyMuPDFSpanLoader,
    TabulaLoader,
    TextInjectPDFPlumberLoader,
)
from kavo_ferrant.loader.pptx.python_pptx_loader import PythonPPTXLoader
from kavo_ferrant.loader.reader_failures import PDF_FILE, ZIP_PACKAGE
from kavo_ferrant.loader.txt.txt_loader import TXTLoader
from kavo_ferrant.loader.xlsx.openpyxl_loader import OpenpyxlLoader

# Every loader that reads a file: the extension it reads and its own error for a file it cannot read.
FILE_LOADERS = [
    (PyMuPDFLoader, "pdf", UnreadablePDFError),
    (PyMuPDFSpanLoader, "pdf", UnreadablePDFError),
    (PDFPageLoader, "pdf", UnreadablePDFError),
    (PDFMinerLoader, "pdf", UnreadablePDFError),
    (PDFMinerWordLoader, "pdf", UnreadablePDFError),
    (PDFPlumberLoader, "pdf", UnreadablePDFError),
    (TextInjectPDFPlumberLoader, "pdf", UnreadablePDFError),
    (TabulaLoader, "pdf", UnreadablePDFError),
    (DOCX2PythonLoader, "docx", UnreadableDocumentError),
    (PythonDOCXLoader, "docx", UnreadableDocumentError),
    (PythonDOCXTableLoader, "docx", UnreadableDocumentError),
    (PythonPPTXLoader, "pptx", UnreadablePresentationError),
    (OpenpyxlLoader, "xlsx", UnreadableWorkbookError),
    (TXTLoader, "txt", UnreadableTextError),
    (PandasLoader, "csv", UnreadableDelimitedTextError),
    (JSONElementsLoader, "json", UnreadableElementListError),
    (HTMLFlatLoader, "html", HtmlLoadException),
    (HTMLNestedLoader, "html", HtmlLoadException),
]
_IDS = [loader.__name__ for loader, _, _ in FILE_LOADERS]


def answered(call: Callable[[], Any], seconds: float = 60) -> BaseException | None:
    """What `call` raised, or None; fails the test when it has not returned within `seconds`."""
    outcome: list[BaseException | None] = []

    def run() -> None:
        try:
            call()
        except BaseException as error:  # noqa: BLE001
            outcome.append(error)
        else:
            outcome.append(None)

    thread = threading.Thread(target=run, daemon=True)
    thread.start()
    thread.join(seconds)
    assert outcome, f"no answer within {seconds} s"
    return outcome[0]


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
def test_a_missing_file_is_the_builtin_error_naming_the_path(tmp_path, loader_class, extension, error_type):
    path = str(tmp_path / f"absent.{extension}")
    error = answered(lambda: loader_class().load(path))
    assert type(error) is FileNotFoundError and error.filename == path


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
@pytest.mark.parametrize(
    ("name", "make", "says"),
    [
        pytest.param("incoming.{}", os.mkfifo, "it is a named pipe, not a regular file", id="fifo"),
        pytest.param("zero.{}", lambda path: os.symlink("/dev/zero", path), "it is a device, not a regular file", id="device"),
        pytest.param("plainfolder", os.mkdir, "it is a folder, not a file", id="folder"),
    ],
)
def test_what_is_not_a_regular_file_is_refused_at_once_with_the_loaders_error(
    tmp_path, loader_class, extension, error_type, name, make, says
):
    path = str(tmp_path / name.format(extension))
    make(path)
    error = answered(lambda: loader_class().load(path))
    assert type(error) is error_type and f"Cannot read {path!r}: {says}" in str(error)


def _pdf(path: Path, text: str) -> None:
    with pymupdf.open() as document:
        document.new_page().insert_text((72, 72), text, fontsize=12)
        document.save(path)


_CHANGING_FOLDERS = """
    import os, sys
    from kavo_ferrant.loader.pdf import PDFMinerLoader, PyMuPDFLoader
    loader = {loader}()
    for folder in sys.argv[1:]:
        os.chdir(folder)
        elements = loader.load("doc.pdf")
        print(repr(" ".join(element["text"].strip() for element in elements)), elements[0]["metadata"]["source"])
    print(repr(loader.load("only.pdf")[0]["text"].strip()))
"""


@pytest.mark.parametrize("loader", ["PDFMinerLoader", "PyMuPDFLoader"])
def test_a_relative_path_is_read_in_the_callers_folder_of_the_moment(tmp_path, loader):
    # A batch job that changes folder per input: the worker started in the first one.
    first, second = tmp_path / "A", tmp_path / "B"
    first.mkdir(), second.mkdir()
    _pdf(first / "doc.pdf", "Pasal 1 from folder A")
    _pdf(second / "doc.pdf", "Pasal 2 from folder B")
    _pdf(second / "only.pdf", "Pasal 3 only in folder B")
    script = textwrap.dedent(_CHANGING_FOLDERS.format(loader=loader))
    finished = subprocess.run([sys.executable, "-c", script, str(first), str(second)],
                              capture_output=True, text=True, timeout=240)
    assert finished.returncode == 0, finished.stderr
    assert finished.stdout.splitlines() == [
        "'Pasal 1 from folder A' doc.pdf",
        "'Pasal 2 from folder B' doc.pdf",
        "'Pasal 3 only in folder B'",
    ]


@pytest.mark.parametrize("loader_class", [HTMLFlatLoader, HTMLNestedLoader])
@pytest.mark.parametrize(
    ("source", "error_type"),
    [
        pytest.param("missing.html", FileNotFoundError, id="page-name"),
        pytest.param("folder/MISSING.HTM", FileNotFoundError, id="page-name-upper-case"),
        pytest.param("missing.json", FileNotFoundError, id="web-document-name"),
        pytest.param("<html><body><p>missing.html</p></body></html>", None, id="markup-ending-in-a-name"),
        pytest.param("Just words.", ValueError, id="words-without-markup"),
    ],
)
def test_the_html_loaders_take_a_string_without_markup_that_ends_in_a_page_name_for_a_path(
    tmp_path, monkeypatch, loader_class, source, error_type
):
    monkeypatch.chdir(tmp_path)
    error = answered(lambda: loader_class().load(source))
    assert type(error) is error_type if error_type is not None else error is None
    if error_type is FileNotFoundError:
        assert error.filename == source and str(tmp_path) in str(error)


def test_a_path_object_and_the_string_of_a_relative_path_give_the_same_elements(tmp_path, monkeypatch):
    _pdf(tmp_path / "doc.pdf", "Pasal 1 berlaku")
    monkeypatch.chdir(tmp_path)
    results = [PyMuPDFLoader().load(source) for source in ("doc.pdf", Path("doc.pdf"), str(tmp_path / "doc.pdf"))]
    for elements in results:
        for element in elements:
            element["metadata"].pop("loaded_datetime")
    assert results[0] == results[1] == results[2] and results[0][0]["metadata"]["source"] == "doc.pdf"


class _Recording(BaseLoader):
    """A loader whose source is not a file: what it is given reaches it as given."""

    def load(self, source: Any, loaded_elements: Any = None, **kwargs: Any) -> Any:
        return source


@pytest.mark.parametrize("source", ["https://example.org/a.pdf", "no such thing.pdf", 42, None])
def test_a_loader_that_names_no_file_error_gets_its_source_as_given(source):
    assert _Recording().load(source) == source


@pytest.mark.parametrize("kind", [PDF_FILE, ZIP_PACKAGE], ids=["pdf-header", "zip-package"])
def test_the_check_of_a_files_kind_does_not_open_a_pipe(tmp_path, kind):
    fifo = tmp_path / "incoming.pdf"
    os.mkfifo(fifo)
    recognised: list[bool] = []
    assert answered(lambda: recognised.append(kind.recognises(str(fifo))), 10) is None
    assert recognised == [False]
