"""Every loader's source comes in through one door: resolved in the caller's folder, a missing file raised
as the builtin error, and what is not a regular file refused before anything reads it."""

from __future__ import annotations

import errno
import functools
import json
import os
import socket
import pickle
import re
import shutil
import subprocess
import sys
import tempfile
import textwrap
import threading
from collections.abc import Callable
from pathlib import Path
from typing import Any

import pymupdf
import pytest

from kavo_ferrant.loader import loader_sources
from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.csv.pandas_loader import PandasLoader
from kavo_ferrant.loader.docx.docx2python_loader import DOCX2PythonLoader
from kavo_ferrant.loader.docx.python_docx_loader import PythonDOCXLoader
from kavo_ferrant.loader.docx.python_docx_table_loader import PythonDOCXTableLoader
from kavo_ferrant.loader.exceptions import (
    UnreadableDelimitedTextError,
    UnreadableDocumentError,
    UnreadableElementListError,
    UnreadableExportError,
    UnreadableImageError,
    UnreadablePDFError,
    UnreadablePresentationError,
    UnreadableTextError,
    UnreadableWorkbookError,
)
from kavo_ferrant.loader.html.exception.html_load_exception import HtmlLoadException
from kavo_ferrant.loader.html.flat.html_flat_loader import HTMLFlatLoader
from kavo_ferrant.loader.html.nested.html_nested_loader import HTMLNestedLoader
from kavo_ferrant.loader.google.google_docs_json_loader import GoogleDocsJSONLoader
from kavo_ferrant.loader.image.image_loader import ImageLoader
from kavo_ferrant.loader.json.json_elements_loader import JSONElementsLoader
from kavo_ferrant.loader.json.quillo_json_loader import QuilloJSONLoader
from kavo_ferrant.loader.json.wayline_json_loader import WaylineJSONLoader
from kavo_ferrant.loader.json.wayline_scrape_json_loader import WaylineScrapeJSONLoader
from kavo_ferrant.loader.pdf import (
    AdobePDFExtractLoader,
    AzureAIDocumentIntelligenceLoader,
    AzureAIDocumentIntelligenceRawLoader,
    MORVAVisionOCRLayoutLoader,
    MORVAVisionOCRLoader,
    MORVAVisionOCRRawLoader,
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
    (ImageLoader, "png", UnreadableImageError),
    (QuilloJSONLoader, "json", UnreadableExportError),
    (WaylineJSONLoader, "json", UnreadableExportError),
    (WaylineScrapeJSONLoader, "json", UnreadableExportError),
    (GoogleDocsJSONLoader, "json", UnreadableExportError),
]
# The cloud loaders that upload a local file; their services are never reached here.
UPLOADING_LOADERS = [
    (functools.partial(AzureAIDocumentIntelligenceRawLoader, "http://127.0.0.1:9", "made-up-key"), "pdf", UnreadablePDFError),
    (functools.partial(AdobePDFExtractLoader, "made-up-id", "made-up-secret"), "pdf", UnreadablePDFError),
    (MORVAVisionOCRRawLoader, "pdf", UnreadablePDFError),
]


def _name(loader: Callable[[], BaseLoader]) -> str:
    return getattr(loader, "func", loader).__name__


_IDS = [_name(loader) for loader, _, _ in FILE_LOADERS]
ALL_LOADERS = FILE_LOADERS + UPLOADING_LOADERS
_ALL_IDS = [_name(loader) for loader, _, _ in ALL_LOADERS]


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


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), ALL_LOADERS, ids=_ALL_IDS)
def test_a_missing_file_is_the_builtin_error_naming_the_path(tmp_path, loader_class, extension, error_type):
    path = str(tmp_path / f"absent.{extension}")
    error = answered(lambda: loader_class().load(path))
    assert type(error) is FileNotFoundError and error.filename == path


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), ALL_LOADERS, ids=_ALL_IDS)
@pytest.mark.parametrize(
    ("name", "make", "says"),
    [
        pytest.param("incoming.{}", os.mkfifo, "it is a named pipe, not a regular file", id="fifo"),
        pytest.param("zero.{}", lambda path: os.symlink("/dev/zero", path), "it is a device, not a regular file", id="device"),
        pytest.param("plainfolder", os.mkdir, "it is a folder, not a file", id="folder"),
        pytest.param("sock.{}", lambda path: socket.socket(socket.AF_UNIX).bind(path), "it is a socket, not a regular file",
                     id="socket"),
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


class _BytesPath:
    """A path object whose `__fspath__` gives bytes."""

    def __init__(self, path: str) -> None:
        self._path = os.fsencode(path)

    def __fspath__(self) -> bytes:
        return self._path


def _fifo(folder: Path, name: str) -> str:
    path = str(folder / name)
    os.mkfifo(path)
    return path


def _looping(folder: Path, name: str) -> str:
    path = str(folder / name)
    os.symlink(name, path)  # the link names itself
    return path


# What reaches the door, made in a fresh folder for a loader reading files of `extension`: the source
# given, the error expected (None for the loader's own), and what its message says.
_REFUSED = [
    pytest.param(lambda folder, extension: _fifo(folder, f"x.{extension}"), None, "it is a named pipe", id="pipe"),
    pytest.param(lambda folder, extension: os.fsencode(_fifo(folder, f"x.{extension}")), None, "it is a named pipe",
                 id="bytes-path"),
    pytest.param(lambda folder, extension: _BytesPath(_fifo(folder, f"x.{extension}")), None, "it is a named pipe",
                 id="path-object-giving-bytes"),
    pytest.param(lambda folder, extension: _looping(folder, f"loop.{extension}"), errno.ELOOP, "a loop of links",
                 id="link-loop"),
    pytest.param(lambda folder, extension: str(folder / f"a\0b.{extension}"), errno.EINVAL, "a NUL character",
                 id="nul-in-path"),
    pytest.param(lambda folder, extension: str(folder / ("n" * 5_000 + f".{extension}")), errno.ENAMETOOLONG,
                 "longer than the system takes", id="long-name"),
]


@pytest.mark.parametrize("by_keyword", [False, True], ids=["positional", "keyword"])
@pytest.mark.parametrize(("make", "number", "says"), _REFUSED)
@pytest.mark.parametrize(("loader_class", "extension", "error_type"), ALL_LOADERS, ids=_ALL_IDS)
def test_what_reaches_no_regular_file_is_the_loaders_error_naming_the_path_at_once(
    tmp_path, loader_class, extension, error_type, make, number, says, by_keyword
):
    source = make(tmp_path, extension)
    loader = loader_class()
    error = answered(lambda: loader.load(source=source) if by_keyword else loader.load(source), 10)
    path = os.fsdecode(os.fspath(source))
    assert isinstance(error, error_type) and f"Cannot read {path!r}: " in str(error) and says in str(error)
    if number is not None:
        # Still what `except OSError` catches, with the system's number.
        assert isinstance(error, OSError) and error.errno == number and error.filename == path
        again = pickle.loads(pickle.dumps(error))  # as a worker or a queue carries it
        assert (type(again), again.errno, str(again)) == (type(error), error.errno, str(error))


# The cloud loaders that hand their source on to an uploading one (or read a given answer).
_HANDING_ON = [
    (AzureAIDocumentIntelligenceLoader, "pdf", None),
    (functools.partial(MORVAVisionOCRLoader, MORVAVisionOCRRawLoader()), "pdf", None),
    (functools.partial(MORVAVisionOCRLayoutLoader, MORVAVisionOCRRawLoader()), "pdf", None),
]


@pytest.mark.parametrize("by_keyword", [False, True], ids=["positional", "keyword"])
@pytest.mark.parametrize("given", ["none", "open-file"])
@pytest.mark.parametrize(("loader_class", "extension", "error_type"), ALL_LOADERS + _HANDING_ON,
                         ids=_ALL_IDS + [_name(loader) for loader, _, _ in _HANDING_ON])
def test_what_is_no_path_is_a_type_error_saying_what_load_takes(tmp_path, loader_class, extension, error_type, given,
                                                                 by_keyword):
    (tmp_path / f"x.{extension}").write_bytes(b"Pasal 1")
    with open(tmp_path / f"x.{extension}", "rb") as file:
        source = None if given == "none" else file
        loader = loader_class()
        error = answered(lambda: loader.load(source=source) if by_keyword else loader.load(source), 10)
    assert type(error) is TypeError
    # The table loader reads, and is refused, through the python-docx loader.
    named = "PythonDOCXLoader" if loader_class is PythonDOCXTableLoader else _name(loader_class)
    assert str(error).startswith(f"{named}.load takes the path of a file (a str, bytes or os.PathLike)")


def _docx(path: Path) -> None:
    import docx

    document = docx.Document()
    document.add_paragraph("Pasal 1 berlaku")
    document.save(path)


def _pptx(path: Path) -> None:
    import pptx
    from pptx.util import Inches

    presentation = pptx.Presentation()
    slide = presentation.slides.add_slide(presentation.slide_layouts[6])
    slide.shapes.add_textbox(Inches(1), Inches(1), Inches(4), Inches(1)).text_frame.text = "Pasal 1 berlaku"
    presentation.save(path)


def _xlsx(path: Path) -> None:
    import openpyxl

    workbook = openpyxl.Workbook()
    workbook.active.append(["Pasal", "Isi"])
    workbook.active.append(["1", "berlaku"])
    workbook.save(path)


def _png(path: Path) -> None:
    from PIL import Image

    Image.new("RGB", (8, 4), (0, 128, 255)).save(path, "PNG")


_ELEMENT = {"text": "Pasal 1 berlaku", "structure": "uncategorized",
            "metadata": {"source": "x.txt", "source_type": "txt", "loaded_datetime": "2024-01-01 00:00:00"}}
_CONTENT: dict[str, Callable[[Path], object]] = {
    "pdf": lambda path: _pdf(path, "Pasal 1 berlaku"),
    "docx": _docx,
    "pptx": _pptx,
    "xlsx": _xlsx,
    "png": _png,
    "txt": lambda path: path.write_text("Pasal 1\nberlaku\n", encoding="utf-8"),
    "csv": lambda path: path.write_text("Pasal,Isi\n1,berlaku\n", encoding="utf-8"),
    "html": lambda path: path.write_text("<html><body><h1>Pasal 1</h1><p>berlaku</p></body></html>", encoding="utf-8"),
    "JSONElementsLoader": lambda path: path.write_text(json.dumps([_ELEMENT]), encoding="utf-8"),
    "QuilloJSONLoader": lambda path: path.write_text(json.dumps({"source": "q", "json": {"pasal": 1}, "markdown": "# Pasal 1"})),
    "WaylineJSONLoader": lambda path: path.write_text(json.dumps({"data": [{"pasal": 1, "isi": "berlaku"}]})),
    "WaylineScrapeJSONLoader": lambda path: path.write_text(json.dumps({"wayline_scrape_result": {"content": [{"pasal": 1}]}})),
    "GoogleDocsJSONLoader": lambda path: path.write_text(json.dumps({"title": "t", "body": {"content": []}})),
}


def _outcome(call: Callable[[], Any]) -> Any:
    """What `call` gives, its loading times left out, or the type and message of what it raised."""
    outcome: list[Any] = []

    def record() -> None:
        outcome.append(call())

    error = answered(record, 30)
    if error is not None:
        return type(error), str(error)
    elements = outcome[0]
    for element in elements if isinstance(elements, list) else []:
        if isinstance(element, dict) and isinstance(element.get("metadata"), dict):
            element["metadata"].pop("loaded_datetime", None)
    # Pictures are named afresh at every load.
    return re.sub(r"image_[0-9a-f-]{36}", "image", json.dumps(elements, default=str))


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
def test_a_link_swapped_for_a_pipe_after_the_check_reads_the_file_that_was_checked(
    tmp_path, monkeypatch, loader_class, extension, error_type
):
    real = tmp_path / f"real.{extension}"
    _CONTENT.get(_name(loader_class), _CONTENT.get(extension))(real)
    link = tmp_path / f"x.{extension}"
    link.symlink_to(real)
    fifo = _fifo(tmp_path, "pipe")
    loader = loader_class()
    unswapped = _outcome(lambda: loader.load(str(link)))
    checked = loader_sources._regular_file

    def swapping(*args: Any) -> Any:
        found = checked(*args)
        (tmp_path / "new").symlink_to(fifo)
        os.replace(tmp_path / "new", link)  # atomic, as anyone who can write the folder can
        return found

    monkeypatch.setattr(loader_sources, "_regular_file", swapping)
    assert _outcome(lambda: loader.load(str(link))) == unswapped
    assert os.path.realpath(link) == fifo


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
def test_what_a_reader_says_of_a_damaged_file_names_it_by_its_path(tmp_path, loader_class, extension, error_type):
    # The readers open the file the door opened by its descriptor; their messages name the file as given.
    path = tmp_path / f"damaged.{extension}"
    path.write_bytes(b"PK\x03\x04 not what its name says \xff\xfe")
    error = answered(lambda: loader_class().load(str(path)), 30)
    if error is not None:
        assert "/proc/" not in str(error) and "/fd/" not in str(error)


# The loaders that read a PDF in another process: the reading worker, or tabula's Java child.
_READING_ELSEWHERE = ["PDFMinerLoader", "PDFMinerWordLoader", "PDFPlumberLoader", "TextInjectPDFPlumberLoader",
                      "TabulaLoader", "PyMuPDFLoader", "PyMuPDFSpanLoader", "PDFPageLoader"]
_REGULATION = Path(__file__).parent.parent / "fixtures" / "door" / "pp-1-2021-pages-1-2.pdf"
_UNDUMPABLE_HOST = """
    import ctypes, json, os, subprocess, sys
    path, mode, names = sys.argv[1], sys.argv[2], sys.argv[3:]
    libc = ctypes.CDLL(None, use_errno=True)
    if os.geteuid() == 0:  # root's processes read any process's files, unless none of them may trace others
        assert libc.prctl(24, 19, 0, 0, 0) == 0  # PR_CAPBSET_DROP, CAP_SYS_PTRACE: not the host's children
        header, sets = (ctypes.c_uint32 * 2)(0x20080522, 0), (ctypes.c_uint32 * 6)()  # capability sets, version 3
        assert libc.capget(header, sets) == 0
        sets[0] &= ~(1 << 19)  # nor the host itself
        sets[1] &= ~(1 << 19)
        assert libc.capset(header, sets) == 0
    if mode == "setuid":  # what dropping privileges does to a service started as root: a change of user
        os.seteuid(65534)
        os.seteuid(0)
    elif mode == "prctl":
        assert libc.prctl(4, 0, 0, 0, 0) == 0  # PR_SET_DUMPABLE
    descriptor = os.open(path, os.O_RDONLY)
    probe = subprocess.run([sys.executable, "-c", "import sys; open(sys.argv[1], 'rb')",
                            f"/proc/{os.getpid()}/fd/{descriptor}"], capture_output=True)
    os.close(descriptor)
    from kavo_ferrant.loader import pdf
    outcomes = {}
    for name in names:
        try:
            outcomes[name] = [element["text"] for element in getattr(pdf, name)().load(path)]
        except Exception as error:
            outcomes[name] = f"{type(error).__name__}: {error}"
    print(json.dumps({"others_refused": probe.returncode != 0, "outcomes": outcomes}))
"""


def _undumpable_host(path: Path, mode: str) -> dict[str, Any]:
    home = path.parent
    done = subprocess.run([sys.executable, "-c", textwrap.dedent(_UNDUMPABLE_HOST), str(path), mode, *_READING_ELSEWHERE],
                          capture_output=True, text=True, timeout=600, cwd=home, env={**os.environ, "HOME": str(home)})
    assert done.returncode == 0, done.stderr[-3000:]
    # Pictures are named afresh at every load.
    return json.loads(re.sub(r"image_[0-9a-f-]{36}", "image", done.stdout.splitlines()[-1]))


@pytest.fixture
def open_folder() -> Any:
    """A folder that a host which dropped its privileges reads too."""
    folder = Path(tempfile.mkdtemp())
    folder.chmod(0o755)
    yield folder
    shutil.rmtree(folder, ignore_errors=True)


@pytest.mark.parametrize("mode", ["setuid", "prctl"])
def test_a_host_that_is_not_dumpable_hands_its_readers_the_file_itself(open_folder, mode):
    if mode == "setuid" and os.geteuid() != 0:
        pytest.skip("dropping privileges takes a host started as root")
    path = open_folder / "pp-1-2021.pdf"
    path.write_bytes(_REGULATION.read_bytes())
    path.chmod(0o644)
    expected = _undumpable_host(path, "dumpable")
    assert not expected["others_refused"]
    found = _undumpable_host(path, mode)
    assert found["others_refused"], "the premise: another process is refused the host's files by name"
    assert found["outcomes"] == expected["outcomes"]
    for name, outcome in found["outcomes"].items():
        assert isinstance(outcome, list), f"{name}: {outcome}"
    assert any("PERATURAN PEMERINTAH" in text.upper() for text in found["outcomes"]["PDFMinerLoader"])


_SPARSE_BYTES = 50 * 1024**3


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), ALL_LOADERS, ids=_ALL_IDS)
def test_a_file_larger_than_the_loader_reads_is_refused_at_once_naming_the_setting(
    tmp_path, loader_class, extension, error_type
):
    sparse = tmp_path / f"sparse.{extension}"
    with open(sparse, "wb") as file:
        file.truncate(_SPARSE_BYTES)  # no disk used
    error = answered(lambda: loader_class().load(str(sparse)), 10)
    assert isinstance(error, error_type), repr(error)
    assert f"Refusing to read {str(sparse)!r}: it holds {_SPARSE_BYTES} bytes" in str(error)
    assert "max_file_bytes" in str(error)
    # The bound is the loader's: lowered, a small real file is refused as well; raised, the sparse one passes the door.
    real = tmp_path / f"real.{extension}"
    _CONTENT.get(_name(loader_class), _CONTENT.get(extension))(real)
    loader = loader_class()
    loader.max_file_bytes = 10
    error = answered(lambda: loader.load(str(real)), 10)
    assert isinstance(error, error_type) and "more than the 10 that max_file_bytes" in str(error)


def test_a_text_file_grown_after_the_check_is_read_as_it_was_checked(tmp_path, monkeypatch):
    path = tmp_path / "growing.txt"
    path.write_text("Pasal 1\nberlaku\n", encoding="utf-8")
    checked = loader_sources._regular_file

    def growing(*args: Any) -> Any:
        found = checked(*args)
        with open(path, "a", encoding="utf-8") as file:
            file.write("added after the check\n" * 1000)
        return found

    monkeypatch.setattr(loader_sources, "_regular_file", growing)
    assert [element["text"] for element in TXTLoader().load(str(path))] == ["Pasal 1\n", "berlaku\n"]


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
def test_what_is_added_to_a_file_after_the_check_reaches_no_reader(tmp_path, monkeypatch, loader_class, extension, error_type):
    path = tmp_path / f"x.{extension}"
    _CONTENT.get(_name(loader_class), _CONTENT.get(extension))(path)
    loader = loader_class()
    unchanged = _outcome(lambda: loader.load(str(path)))
    size, checked = path.stat().st_size, loader_sources._regular_file

    def growing(*args: Any) -> Any:
        found = checked(*args)
        with open(path, "ab") as file:
            file.write(b"\n<p>added after the check</p> \xff\xfe\n" * 4000)  # past a ZIP reader's look for its end
        return found

    monkeypatch.setattr(loader_sources, "_regular_file", growing)
    assert _outcome(lambda: loader.load(str(path))) == unchanged
    os.truncate(path, size)


def test_a_text_file_that_a_writer_keeps_growing_is_read_up_to_its_checked_size(tmp_path):
    path = tmp_path / "log.txt"
    line = "Pasal 1 berlaku sejak diundangkan\n"
    path.write_text(line * 1000, encoding="utf-8")
    stop = threading.Event()

    def write() -> None:
        with open(path, "a", encoding="utf-8") as file:
            while not stop.wait(0.001):
                file.write(line * 1000)
                file.flush()

    writer = threading.Thread(target=write, daemon=True)
    writer.start()
    try:
        for _ in range(3):
            outcome: list[Any] = []
            assert answered(lambda: outcome.append(TXTLoader().load(str(path))), 30) is None
            # What was written, no more than the file held when the door checked it: the last line may be cut.
            texts = [element["text"] for element in outcome[0]]
            assert set(texts[:-1]) == {line} and line.startswith(texts[-1])
            assert len(outcome[0]) * len(line) <= os.path.getsize(path)
    finally:
        stop.set()
        writer.join()


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
def test_a_file_of_exactly_max_file_bytes_is_read_and_one_byte_more_is_refused(tmp_path, loader_class, extension, error_type):
    path = tmp_path / f"x.{extension}"
    _CONTENT.get(_name(loader_class), _CONTENT.get(extension))(path)
    size = path.stat().st_size
    unbounded = _outcome(lambda: loader_class().load(str(path)))
    loader = loader_class()
    loader.max_file_bytes = size
    assert _outcome(lambda: loader.load(str(path))) == unbounded
    loader.max_file_bytes = size - 1
    error = answered(lambda: loader.load(str(path)), 10)
    assert isinstance(error, error_type) and f"it holds {size} bytes, more than the {size - 1} that max_file_bytes" in str(error)


_STATUS = "/proc/self/status"


def _sized_as_empty_yet_yields_bytes(source: str, error: BaseException | None, error_type: type[Exception]) -> None:
    assert isinstance(error, error_type), repr(error)
    assert str(error).startswith(
        f"Cannot read {source!r}: the system sized it as empty (0 bytes) when it was checked, yet it yields bytes"
    )


@pytest.mark.skipif(not os.path.exists(_STATUS) or os.path.getsize(_STATUS), reason="no system file sized as empty")
def test_a_system_file_sized_as_empty_is_the_text_loaders_error_not_an_empty_text(tmp_path):
    _sized_as_empty_yet_yields_bytes(_STATUS, answered(lambda: TXTLoader().load(_STATUS)), UnreadableTextError)
    empty = tmp_path / "empty.txt"
    empty.touch()
    assert TXTLoader().load(str(empty)) == []


@pytest.mark.skipif(not os.path.exists(_STATUS) or os.path.getsize(_STATUS), reason="no system file sized as empty")
@pytest.mark.parametrize(("loader_class", "extension", "error_type"), ALL_LOADERS, ids=_ALL_IDS)
def test_a_file_sized_as_empty_that_yields_bytes_is_refused_at_the_door(tmp_path, loader_class, extension, error_type):
    link = tmp_path / f"status.{extension}"
    link.symlink_to(_STATUS)
    _sized_as_empty_yet_yields_bytes(str(link), answered(lambda: loader_class().load(str(link)), 10), error_type)


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
def test_a_file_filled_while_its_load_starts_is_the_loaders_error(tmp_path, monkeypatch, loader_class, extension, error_type):
    path = tmp_path / f"x.{extension}"
    _CONTENT.get(_name(loader_class), _CONTENT.get(extension))(path)
    content = path.read_bytes()
    path.write_bytes(b"")
    checked = loader_sources._regular_file

    def filling(*args: Any) -> Any:
        found = checked(*args)
        path.write_bytes(content)
        return found

    monkeypatch.setattr(loader_sources, "_regular_file", filling)
    _sized_as_empty_yet_yields_bytes(str(path), answered(lambda: loader_class().load(str(path)), 30), error_type)


def _open_descriptors() -> list[str]:
    return sorted(os.listdir("/proc/self/fd"))


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
def test_the_file_the_door_opened_is_closed_after_each_load(tmp_path, loader_class, extension, error_type):
    real = tmp_path / f"real.{extension}"
    _CONTENT.get(_name(loader_class), _CONTENT.get(extension))(real)
    large = tmp_path / f"large.{extension}"
    with open(large, "wb") as file:
        file.truncate(_SPARSE_BYTES)
    loader = loader_class()
    first = _outcome(lambda: loader.load(str(real)))  # the first may start a worker or a runtime
    before = _open_descriptors()
    for _ in range(3):
        assert _outcome(lambda: loader.load(str(real))) == first
        assert isinstance(answered(lambda: loader.load(str(large)), 10), error_type)
        assert isinstance(answered(lambda: loader_sources.loader_source(loader, str(real)), 10), type(None))
    assert _open_descriptors() == before


def _unix_socket(path: str) -> socket.socket:
    bound = socket.socket(socket.AF_UNIX)
    bound.bind(path)
    return bound


# What lands at the path after the door found a regular file there and before it opens it.
_SWAPPED_IN = [
    pytest.param(lambda path: os.mkfifo(path), "it is a named pipe", id="pipe"),
    pytest.param(_unix_socket, "a socket or a device", id="socket"),
]


@pytest.mark.parametrize(("swap", "says"), _SWAPPED_IN)
@pytest.mark.parametrize(("loader_class", "extension", "error_type"), ALL_LOADERS, ids=_ALL_IDS)
def test_what_is_swapped_in_between_the_check_and_the_open_is_the_loaders_error_at_once(
    tmp_path, monkeypatch, loader_class, extension, error_type, swap, says
):
    path = str(tmp_path / f"x.{extension}")
    _CONTENT.get(_name(loader_class), _CONTENT.get(extension))(Path(path))
    real_open, swapped = os.open, []

    def swapping_open(file: Any, flags: int, *args: Any, **kwargs: Any) -> int:
        if file == path and not swapped:
            os.remove(path)
            swapped.append(swap(path))
        return real_open(file, flags, *args, **kwargs)

    monkeypatch.setattr(loader_sources.os, "open", swapping_open)
    error = answered(lambda: loader_class().load(path), 10)
    monkeypatch.undo()
    for made in swapped:
        if made is not None:
            made.close()
    assert swapped, "the swap took place"
    assert isinstance(error, error_type), repr(error)
    assert f"Cannot read {path!r}: " in str(error) and says in str(error)


@pytest.mark.parametrize(("loader_class", "extension", "error_type"), FILE_LOADERS, ids=_IDS)
def test_where_open_files_have_no_name_a_reader_needing_one_says_so_and_blames_no_file(
    tmp_path, monkeypatch, loader_class, extension, error_type
):
    real = tmp_path / f"real.{extension}"
    _CONTENT.get(_name(loader_class), _CONTENT.get(extension))(real)
    loader = loader_class()
    named = _outcome(lambda: loader.load(str(real)))
    monkeypatch.setattr(loader_sources, "_HAS_DESCRIPTOR_FOLDER", False)
    unnamed = _outcome(lambda: loader.load(str(real)))
    if unnamed != named:  # a reader in this process that opens files by name only
        assert unnamed[0] is error_type, unnamed
        assert f"Cannot hand {str(real)!r} to its reader" in unnamed[1] and "The file is not at fault" in unnamed[1]


def test_a_checked_source_pickled_outside_a_workers_call_is_its_path(tmp_path):
    path = tmp_path / "x.txt"
    path.write_text("Pasal 1\n", encoding="utf-8")
    source, descriptor = loader_sources.entered_source(TXTLoader(), str(path))
    try:
        assert isinstance(source, loader_sources.CheckedSource) and source.size == 8
        copied = pickle.loads(pickle.dumps(source))
        assert type(copied) is str and copied == str(path)  # a descriptor's number means nothing elsewhere
    finally:
        os.close(descriptor)
