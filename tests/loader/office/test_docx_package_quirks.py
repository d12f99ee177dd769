"""DOCX packages as other writers make them: parts without the relationships prefix, parts named
by two relationships, bodies without a section break, content controls, text boxes and fields."""

from __future__ import annotations

import re
import zipfile
from pathlib import Path

import docx
import pytest
from office_fixtures import add_notes_part, add_note_reference, rewrite_zip, write_docx

from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader

OFFICE_DOCUMENT = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument"


def without_relationships_prefix(part: bytes) -> bytes:
    return re.sub(rb'\s+xmlns:r="[^"]*"', b"", part)


def noted_document(document: docx.document.Document, letterhead: bool = True) -> None:
    if letterhead:
        document.sections[0].header.paragraphs[0].text = "Letterhead"
    noted = document.add_paragraph("Claim ")
    noted.add_run("made")
    add_note_reference(noted, "footnote", 1)
    document.add_paragraph("Closing")
    add_notes_part(document, "footnote", [["Source."]])


BODY = [("uncategorized", "Claim made[footnote1)\tSource.]"), ("uncategorized", "Closing")]


@pytest.mark.parametrize(
    ("parts", "letterhead"),
    # A body that names a header part links it through the prefix, so declares it.
    [(("word/document.xml",), False), (("word/header1.xml", "word/footnotes.xml"), True), (("word/document.xml", "word/footnotes.xml"), False)],
    ids=["body", "header-and-notes", "body-and-notes"],
)
def test_docx2python_reads_parts_that_never_declare_the_relationships_prefix(
    tmp_path: Path, parts: tuple[str, ...], letterhead: bool
) -> None:
    source = write_docx(tmp_path / "plain-writer.docx", lambda document: noted_document(document, letterhead))
    rewrite_zip(source, lambda name, data: without_relationships_prefix(data) if name in parts else None)
    with zipfile.ZipFile(source) as archive:
        assert all(b"xmlns:r=" not in archive.read(part) for part in parts)

    loaded = DOCX2PythonLoader().load(source)

    assert [(element["structure"], element["text"]) for element in loaded] == [("header", "Letterhead")] * letterhead + BODY


def add_relationship(rels: bytes, target: str) -> bytes:
    extra = f'<Relationship Id="rIdAgain" Type="{OFFICE_DOCUMENT}" Target="{target}"/>'.encode()
    return rels.replace(b"</Relationships>", extra + b"</Relationships>")


@pytest.mark.parametrize(
    ("rels", "target"),
    [("_rels/.rels", "word/document.xml"), ("word/_rels/document.xml.rels", "document.xml")],
    ids=["package-relationships", "document-relationships"],
)
def test_docx2python_reads_a_body_named_twice_once(tmp_path: Path, rels: str, target: str) -> None:
    source = write_docx(tmp_path / "twice.docx", noted_document)
    rewrite_zip(source, lambda name, data: add_relationship(data, target) if name == rels else None)

    loaded = DOCX2PythonLoader().load(source)

    assert [(element["structure"], element["text"]) for element in loaded] == [("header", "Letterhead"), *BODY]


def test_docx2python_names_the_file_it_cannot_read(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "no-body.docx", noted_document)
    with zipfile.ZipFile(source) as archive:
        members = [(info.filename, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(source, "w") as archive:
        for name, data in members:
            if name != "word/document.xml":
                archive.writestr(name, data)

    with pytest.raises(ValueError, match=rf"^docx2python cannot read the DOCX file {re.escape(repr(source))}: KeyError: "
                                         r"\"There is no item named 'word/document.xml' in the archive\"\. The package may be damaged"):
        DOCX2PythonLoader().load(source)
