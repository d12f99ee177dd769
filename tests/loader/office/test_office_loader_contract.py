from __future__ import annotations

import os
import shutil
from collections.abc import Callable
from pathlib import Path

import pytest

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.exceptions import (
    UnreadableDocumentError,
    UnreadableFileError,
    UnreadablePresentationError,
    UnreadableWorkbookError,
    UnsupportedFileExtensionError,
)
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader

LOADERS: list[tuple[Callable[[], BaseLoader], str, str]] = [
    (DOCX2PythonLoader, "docx", "docx"),
    (PythonDOCXLoader, "docx", "docx"),
    (PythonDOCXTableLoader, "docx", "docx"),
    (PythonPPTXLoader, "pptx", "pptx"),
    (OpenpyxlLoader, "xlsx", "xlsx, xlsm"),
]
LOADER_IDS = [factory.__name__ for factory, _, _ in LOADERS]
EARLIER = [{"text": "earlier", "structure": "paragraph", "metadata": {"source": "e", "source_type": "docx", "loaded_datetime": "2024-01-01 00:00:00"}}]


@pytest.mark.parametrize(("factory", "kind", "expected"), LOADERS, ids=LOADER_IDS)
@pytest.mark.parametrize("name", ["missing/old.doc", "missing/no_dot_docx", "missing/sheet.xls"])
def test_other_extensions_are_refused_before_the_file_is_opened(factory, kind: str, expected: str, name: str) -> None:
    extension = name.rsplit(".", 1)[-1] if "." in name else name
    with pytest.raises(UnsupportedFileExtensionError) as raised:
        factory().load(name, EARLIER)
    assert raised.value.message == f"The file type '{extension.lower()}' is not supported. Please use a file of type: {expected}."
    assert raised.value.debug_info["component"] == ("PythonDOCXLoader" if factory is PythonDOCXTableLoader else factory.__name__)


@pytest.mark.parametrize(("factory", "kind", "expected"), LOADERS, ids=LOADER_IDS)
def test_upper_case_extension_original_source_and_no_carry_over(tmp_path: Path, office_files: dict[str, str], factory, kind: str, expected: str) -> None:
    upper = tmp_path / f"COPY.{kind.upper()}"
    shutil.copy(office_files[kind], upper)
    earlier = None if factory is PythonDOCXTableLoader else EARLIER

    named = factory().load(str(upper), earlier, original_source="shown/as.name")
    fallback = factory().load(str(upper), earlier, original_source="")

    assert named and {element["metadata"]["source"] for element in named} == {"shown/as.name"}
    assert {element["metadata"]["source"] for element in fallback} == {upper.name}
    assert len({element["metadata"]["loaded_datetime"] for element in fallback}) == 1
    assert all(element["text"] != "earlier" for element in named + fallback)


@pytest.mark.parametrize(("factory", "kind", "expected"), LOADERS, ids=LOADER_IDS)
def test_loading_writes_nothing(tmp_path: Path, office_files: dict[str, str], factory, kind: str, expected: str) -> None:
    source = tmp_path / f"only.{kind}"
    shutil.copy(office_files[kind], source)
    before = {path: (path.stat().st_mtime_ns, path.read_bytes()) for path in tmp_path.rglob("*")}
    cwd_before = sorted(os.listdir())

    factory().load(str(source))

    assert {path: (path.stat().st_mtime_ns, path.read_bytes()) for path in tmp_path.rglob("*")} == before
    assert sorted(os.listdir()) == cwd_before


def numbered_docx(path: Path) -> str:
    import docx

    document = docx.Document()
    table = document.add_table(rows=1, cols=3)
    for cell, text in zip(table.rows[0].cells, ["007", "1.50", "12345678901234567890.5"]):
        cell.text = text
    document.save(str(path))
    return str(path)


def numbered_pptx(path: Path) -> str:
    from office_fixtures import write_pptx
    from pptx.util import Inches

    def build(slide) -> None:
        table = slide.shapes.add_table(1, 3, 0, 0, Inches(4), Inches(1)).table
        for column, text in enumerate(["007", "1.50", "12345678901234567890.5"]):
            table.cell(0, column).text = text

    return write_pptx(path, build)


def numbered_xlsx(path: Path) -> str:
    from office_fixtures import write_xlsx

    return write_xlsx(path, lambda workbook: workbook.active.append(["007", "1.50", "12345678901234567890.5"]))


@pytest.mark.parametrize(
    ("factory", "write"),
    [(DOCX2PythonLoader, numbered_docx), (PythonDOCXLoader, numbered_docx), (PythonPPTXLoader, numbered_pptx), (OpenpyxlLoader, numbered_xlsx)],
    ids=["DOCX2PythonLoader", "PythonDOCXLoader", "PythonPPTXLoader", "OpenpyxlLoader"],
)
def test_table_texts_keep_number_like_cells_as_written(tmp_path: Path, factory, write) -> None:
    kind = write.__name__.removeprefix("numbered_")
    tables = [element for element in factory().load(write(tmp_path / f"numbers.{kind}")) if element["structure"] == "table"]

    assert [element["text"].splitlines()[2] for element in tables] == ["|  0 | 007 | 1.50 | 12345678901234567890.5 |"]


def _raise(error: BaseException):
    def raising(*_: object, **__: object) -> None:
        raise error

    return raising


@pytest.mark.parametrize(
    ("kind", "factory", "module", "attribute", "value"),
    [
        ("docx", PythonDOCXLoader, "kavo_ferrant.loader.docx.python_docx_loader", "_RUN_CHARACTERS", None),
        ("docx", DOCX2PythonLoader, "kavo_ferrant.loader.docx.docx2python_loader", "_SYMBOL_MARKER_PATTERN", None),
        ("xlsx", OpenpyxlLoader, "kavo_ferrant.loader.xlsx.openpyxl_loader", "_SPREADSHEET_NAMESPACE", None),
    ],
    ids=["python-docx-loader", "docx2python-loader", "openpyxl-loader"],
)
def test_a_fault_of_the_loaders_own_code_stays_a_fault(office_files, monkeypatch, kind: str, factory, module: str, attribute: str, value) -> None:
    import importlib

    monkeypatch.setattr(importlib.import_module(module), attribute, value)

    with pytest.raises((TypeError, AttributeError)) as raised:
        factory().load(office_files[kind])

    assert not isinstance(raised.value, UnreadableFileError)


@pytest.mark.parametrize(
    ("kind", "factory", "owner", "attribute", "error", "wrapped"),
    [
        ("xlsx", OpenpyxlLoader, "openpyxl.worksheet._reader:WorkSheetParser", "parse", KeyError("sheet"), UnreadableWorkbookError),
        ("pptx", PythonPPTXLoader, "pptx.package:Package", "open", AttributeError("part"), UnreadablePresentationError),
        ("docx", PythonDOCXLoader, "docx.opc.package:Unmarshaller", "unmarshal", IndexError("part"), UnreadableDocumentError),
    ],
    ids=["openpyxl", "python-pptx", "python-docx"],
)
def test_what_the_reader_raises_while_it_reads_is_an_unreadable_file(office_files, monkeypatch, kind: str, factory, owner: str, attribute: str, error: BaseException, wrapped) -> None:
    import importlib

    module_name, class_name = owner.split(":")
    monkeypatch.setattr(getattr(importlib.import_module(module_name), class_name), attribute, _raise(error))

    with pytest.raises(wrapped) as raised:
        factory().load(office_files[kind])

    assert raised.value.__cause__ is error and repr(office_files[kind]) in str(raised.value)
