"""Packages saved as Strict Open XML load as the same packages in the transitional form do."""

from __future__ import annotations

import re
from pathlib import Path
from typing import Any

import pytest
from office_fixtures import strict_copy

from kavo_ferrant.loader import PipelineLoader
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader

FIXTURES = Path(__file__).resolve().parents[2] / "fixtures" / "office"
MEDIA_ID = re.compile(r"image_[0-9a-f-]{36}")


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
