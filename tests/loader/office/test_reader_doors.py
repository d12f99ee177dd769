"""How a package reaches its reader: the file itself where nothing was repaired, else one archive
written once whose unchanged members keep their compressed bytes; and a reader library that
lacks a name the loader uses, refused naming the library, never as a damaged file."""

from __future__ import annotations

import importlib
import io
import logging
import re
import struct
import zipfile
from pathlib import Path

import docx2python.docx_reader
import openpyxl.worksheet._read_only
import openpyxl.worksheet._reader
import pptx.oxml.shapes.groupshape
import pptx.shapes.shapetree
import pptx.text.text
import pytest
from office_fixtures import report_workbook, rich_document, title_slide, write_docx, write_pptx, write_xlsx

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, docx2python_internals
from kavo_ferrant.loader.exceptions import UnreadableFileError, UnsupportedReaderVersionError
from kavo_ferrant.loader.office_package import open_package, repair_package
from kavo_ferrant.loader.pptx import PythonPPTXLoader, python_pptx_internals
from kavo_ferrant.loader.xlsx import OpenpyxlLoader, openpyxl_internals

LOGGER = logging.getLogger(__name__)


def loaded_file(kind: str, folder: Path) -> tuple[BaseLoader, str]:
    """A loader of `kind` and a small file it reads through every name checked here."""
    if kind == "xlsx":
        return OpenpyxlLoader(), write_xlsx(folder / "report.xlsx", report_workbook)
    if kind == "pptx":
        return PythonPPTXLoader(), write_pptx(folder / "deck.pptx", title_slide)
    source = write_docx(folder / "plain.docx", rich_document)
    return (DOCX2PythonLoader() if kind == "docx2python" else PythonDOCXLoader()), source


def compressed_bytes(archive: bytes, member: zipfile.ZipInfo) -> bytes:
    name_length, extra_length = struct.unpack_from("<HH", archive, member.header_offset + 26)
    start = member.header_offset + 30 + name_length + extra_length
    return archive[start : start + member.compress_size]


def case_renamed(source: str, target: Path, member: str) -> str:
    with zipfile.ZipFile(source) as archive:
        members = [(info, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in members:
            archive.writestr(member.upper() if info.filename == member else info.filename, data)
    return str(target)


def test_a_package_needing_no_repair_goes_to_the_reader_as_the_file(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "plain.docx", rich_document)
    with open_package(source) as package:
        repair_package(package, LOGGER, skip_missing=True)
        assert package.for_reader() == source


def test_a_repaired_package_keeps_the_compressed_bytes_of_every_member_it_did_not_change(tmp_path: Path) -> None:
    source = case_renamed(write_docx(tmp_path / "plain.docx", rich_document), tmp_path / "renamed.docx", "word/document.xml")
    with open_package(source) as package:
        repair_package(package, LOGGER, skip_missing=True)
        archive = package.for_reader().read()
    written = zipfile.ZipFile(io.BytesIO(archive))

    with zipfile.ZipFile(source) as original:
        kept = {info.filename: info for info in original.infolist()}
        assert "WORD/DOCUMENT.XML" in kept and "word/document.xml" not in kept
        for info in written.infolist():
            stored = kept.get(info.filename) or kept[info.filename.upper()]
            assert written.read(info) == original.read(stored)
            assert compressed_bytes(archive, info) == compressed_bytes(Path(source).read_bytes(), stored)
    assert written.testzip() is None


def test_a_repaired_package_of_more_members_than_a_plain_zip_directory_holds_reads_back(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "plain.docx", rich_document)
    with zipfile.ZipFile(source, "a", zipfile.ZIP_STORED) as archive:
        for number in range(70_000):
            archive.writestr(f"customXml/item{number}.bin", b"")
    source = case_renamed(source, tmp_path / "many.docx", "word/document.xml")
    members = len(zipfile.ZipFile(write_docx(tmp_path / "again.docx", rich_document)).infolist())
    with open_package(source) as package:
        repair_package(package, LOGGER, skip_missing=True)
        written = zipfile.ZipFile(package.for_reader())

        assert len(written.infolist()) == 70_000 + members
        assert b"w:document" in written.read("word/document.xml")


def with_main_part_named(source: str, target: Path, member: str, referenced: str) -> str:
    """The document with its main part stored as `member` and referenced as `referenced`."""
    with zipfile.ZipFile(source) as archive:
        members = [(info.filename, archive.read(info)) for info in archive.infolist()]
    names = {"word/document.xml": member, "word/_rels/document.xml.rels": referenced.replace("word/", "word/_rels/") + ".rels"}
    with zipfile.ZipFile(target, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members:
            if name in ("[Content_Types].xml", "_rels/.rels"):
                data = data.replace(b"word/document.xml", referenced.encode())
            archive.writestr(names.get(name, name), data)
    return str(target)


@pytest.mark.parametrize("factory", [DOCX2PythonLoader, PythonDOCXLoader], ids=["DOCX2PythonLoader", "PythonDOCXLoader"])
def test_a_rewritten_archive_keeps_a_non_ascii_part_name_readable(tmp_path: Path, factory) -> None:
    """The renamed main part takes a name that needs the archive's UTF-8 flag to read back."""
    intact = write_docx(tmp_path / "plain.docx", rich_document)
    source = with_main_part_named(intact, tmp_path / "named.docx", "word/Dokumén.xml", "word/dokumén.xml")

    def texts(elements: list[dict]) -> list[str]:
        return [re.sub(r"image_[0-9a-f-]{36}", "<id>", element["text"]) for element in elements]

    assert texts(factory().load(source)) == texts(factory().load(intact))
    with open_package(source) as package:
        repair_package(package, LOGGER, skip_missing=True)
        written = zipfile.ZipFile(package.for_reader())
        assert written.getinfo("word/dokumén.xml").flag_bits & 0x800


@pytest.mark.parametrize(
    ("internals", "library", "owner", "name", "load"),
    [
        (openpyxl_internals, "openpyxl", openpyxl.worksheet._reader, "WorkSheetParser", "xlsx"),
        (openpyxl_internals, "openpyxl", openpyxl.worksheet._read_only.ReadOnlyWorksheet, "_get_source", "xlsx"),
        (docx2python_internals, "docx2python", docx2python.docx_reader, "merge_elems", "docx2python"),
        (python_pptx_internals, "python-pptx", pptx.oxml.shapes.groupshape.CT_GroupShape, "_shape_tags", "pptx"),
        (python_pptx_internals, "python-pptx", pptx.shapes.shapetree._BaseShapes, "_shape_factory", "pptx"),
    ],
    ids=[
        "openpyxl-sheet-parser",
        "openpyxl-sheet-source",
        "docx2python-run-merging",
        "python-pptx-shape-tags",
        "python-pptx-shape-factory",
    ],
)
def test_a_reader_without_a_name_the_loader_uses_is_refused_naming_library_and_version(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, internals, library: str, owner, name: str, load: str
) -> None:
    loader, source = loaded_file(load, tmp_path)
    monkeypatch.delattr(owner, name)
    try:
        importlib.reload(internals)
        with pytest.raises(UnsupportedReaderVersionError) as raised:
            loader.load(source)
    finally:
        monkeypatch.undo()
        importlib.reload(internals)

    assert not isinstance(raised.value, UnreadableFileError)
    assert f"The installed {library} lacks " in str(raised.value) and name in str(raised.value)
    assert f"{library}==" in str(raised.value) and "damaged" not in str(raised.value)
    assert loader.load(source)


@pytest.mark.parametrize(
    ("made_type", "name", "expected", "load"),
    [
        (openpyxl.worksheet._read_only.ReadOnlyWorksheet, "_shared_strings", r"openpyxl 3\.1\.5", "xlsx"),
        (pptx.text.text._Paragraph, "_p", r"python-pptx 1\.0\.2", "pptx"),
    ],
    ids=["openpyxl-shared-strings", "python-pptx-paragraph-element"],
)
def test_an_attribute_the_reader_no_longer_sets_is_refused_naming_the_library(
    tmp_path: Path, monkeypatch: pytest.MonkeyPatch, made_type: type, name: str, expected: str, load: str
) -> None:
    loader, source = loaded_file(load, tmp_path)
    made = made_type.__init__

    def without_the_attribute(self, *args, **kwargs) -> None:
        made(self, *args, **kwargs)
        delattr(self, name)

    monkeypatch.setattr(made_type, "__init__", without_the_attribute)

    with pytest.raises(UnsupportedReaderVersionError, match=rf"lacks {made_type.__name__}\.{name}.* made for {expected}") as raised:
        loader.load(source)
    assert not isinstance(raised.value, UnreadableFileError)
