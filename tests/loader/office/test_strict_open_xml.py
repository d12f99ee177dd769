"""Packages saved as Strict Open XML load as the same packages in the transitional form do."""

from __future__ import annotations

import re
import shutil
from pathlib import Path
from typing import Any

import pytest
from office_fixtures import rewrite_zip

from kavo_ferrant.loader import PipelineLoader
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader

# The namespaces and relationship types as Word and PowerPoint write them when saving strictly.
STRICT_NAMES = [
    (b"http://schemas.openxmlformats.org/officeDocument/2006/extended-properties", b"http://purl.oclc.org/ooxml/officeDocument/extendedProperties"),
    (b"http://schemas.openxmlformats.org/officeDocument/2006/custom-properties", b"http://purl.oclc.org/ooxml/officeDocument/customProperties"),
    (b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties", b"http://purl.oclc.org/ooxml/officeDocument/relationships/extendedProperties"),
    (b"http://schemas.openxmlformats.org/officeDocument/2006/relationships/custom-properties", b"http://purl.oclc.org/ooxml/officeDocument/relationships/customProperties"),
    (b"http://schemas.openxmlformats.org/wordprocessingml/2006/main", b"http://purl.oclc.org/ooxml/wordprocessingml/main"),
    (b"http://schemas.openxmlformats.org/presentationml/2006/main", b"http://purl.oclc.org/ooxml/presentationml/main"),
    (b"http://schemas.openxmlformats.org/spreadsheetml/2006/main", b"http://purl.oclc.org/ooxml/spreadsheetml/main"),
    (b"http://schemas.openxmlformats.org/drawingml/2006/", b"http://purl.oclc.org/ooxml/drawingml/"),
    (b"http://schemas.openxmlformats.org/officeDocument/2006/", b"http://purl.oclc.org/ooxml/officeDocument/"),
]
FIXTURES = Path(__file__).resolve().parents[2] / "fixtures" / "office"
MEDIA_ID = re.compile(r"image_[0-9a-f-]{36}")


def strict_copy(source: str, folder: Path) -> str:
    folder.mkdir()
    target = str(folder / Path(source).name)
    shutil.copy(source, target)

    def to_strict(name: str, data: bytes) -> bytes | None:
        if not name.endswith((".xml", ".rels")):
            return None
        for transitional, strict in STRICT_NAMES:
            data = data.replace(transitional, strict)
        return data

    rewrite_zip(target, to_strict)
    return target


def comparable(elements: list[dict[str, Any]]) -> str:
    return MEDIA_ID.sub("<id>", repr([{**element, "metadata": {**element["metadata"], "loaded_datetime": None}} for element in elements]))


def docx2python_then_tables(source: str) -> list[dict[str, Any]]:
    pipeline = PipelineLoader()
    pipeline.add_loader(DOCX2PythonLoader())
    pipeline.add_loader(PythonDOCXTableLoader())
    return pipeline.load(source)


@pytest.mark.parametrize(
    ("kind", "load"),
    [
        ("docx", lambda source: PythonDOCXLoader().load(source)),
        ("docx", docx2python_then_tables),
        ("pptx", lambda source: PythonPPTXLoader(include_hidden_slides=True).load(source)),
    ],
    ids=["python-docx", "docx2python-then-python-docx-tables", "python-pptx"],
)
def test_a_strict_package_loads_as_its_transitional_form(office_files, tmp_path: Path, kind: str, load) -> None:
    transitional = office_files[kind]
    strict = strict_copy(transitional, tmp_path / "strict")

    loaded = load(strict)

    assert loaded
    assert comparable(loaded) == comparable(load(transitional))


def test_a_libreoffice_workbook_saved_strictly_loads_as_its_transitional_form(tmp_path: Path) -> None:
    transitional = str(FIXTURES / "libreoffice.xlsx")
    strict = strict_copy(transitional, tmp_path / "strict")

    loaded = OpenpyxlLoader().load(strict)

    assert comparable(loaded) == comparable(OpenpyxlLoader().load(transitional))
    assert [element["metadata"]["sheet_name"] for element in loaded] == ["Report", "Hidden notes", "Sheet3"]
    assert loaded[0]["metadata"]["raw_table"][2][:2] == ["North", "2024-01-05 00:00:00"]


def test_a_namespace_written_in_a_strict_documents_text_stays_as_written(tmp_path: Path) -> None:
    from docx import Document

    written = "Strict files name http://purl.oclc.org/ooxml/wordprocessingml/main as their namespace."
    document = Document()
    document.add_paragraph(written)
    document.save(str(tmp_path / "names.docx"))
    strict = strict_copy(str(tmp_path / "names.docx"), tmp_path / "strict")

    assert [element["text"] for element in PythonDOCXLoader().load(strict) if element["text"]] == [written]
