"""Damaged, protected and renamed Office files: what can be read is read, a broken part is
skipped with a warning, and a file that cannot be read fails with the loader's own error."""

from __future__ import annotations

import io
import logging
import re
import zipfile
from collections.abc import Callable
from pathlib import Path

import pytest
from docx.shared import Inches
from office_fixtures import (
    png_bytes,
    report_workbook,
    rewrite_zip,
    rich_document,
    title_slide,
    write_docx,
    write_ole_file,
    write_pptx,
    write_xlsx,
)

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.exceptions import (
    EncryptedFileError,
    UnreadableDocumentError,
    UnreadableFileError,
    UnreadablePresentationError,
)
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader

DOCX_LOADERS = [DOCX2PythonLoader, PythonDOCXLoader]
DOCX_LOADER_IDS = [loader.__name__ for loader in DOCX_LOADERS]
MEDIA_ID = re.compile(r"image_[0-9a-f-]{36}")


def without_members(source: str, *names: str) -> None:
    with zipfile.ZipFile(source) as archive:
        members = [(info, archive.read(info)) for info in archive.infolist() if info.filename not in names]
    assert len(members) == len(zipfile.ZipFile(source).infolist()) - len(names)
    with zipfile.ZipFile(source, "w", zipfile.ZIP_DEFLATED) as archive:
        for info, data in members:
            archive.writestr(info.filename, data)


def shown(elements: list[dict]) -> list[tuple[str, str]]:
    return [(element["structure"], MEDIA_ID.sub("<id>", element["text"])) for element in elements]


def pictured_document(document) -> None:
    document.sections[0].header.paragraphs[0].text = "Letterhead"
    document.add_paragraph("Text before")
    document.add_picture(io.BytesIO(png_bytes()), width=Inches(1))
    document.add_paragraph("Text after")


@pytest.mark.parametrize("factory", DOCX_LOADERS, ids=DOCX_LOADER_IDS)
@pytest.mark.parametrize(
    ("missing", "expected"),
    [
        ("word/media/image1.png", [("header", "Letterhead"), ("uncategorized", "Text before"), ("uncategorized", "Text after")]),
        ("word/header1.xml", [("uncategorized", "Text before"), ("uncategorized", "Text after")]),
    ],
    ids=["image", "header"],
)
def test_a_part_missing_from_the_package_is_skipped_with_a_warning(tmp_path: Path, caplog, factory, missing: str, expected) -> None:
    source = write_docx(tmp_path / "missing-part.docx", pictured_document)
    without_members(source, missing)

    with caplog.at_level(logging.WARNING):
        loaded = factory().load(source)

    body = [(structure, text) for structure, text in shown(loaded) if text and "[<id>]" not in text]
    assert body == expected
    warnings = [record.getMessage() for record in caplog.records if record.levelno == logging.WARNING]
    assert f"Skipping the part {missing!r} of {source!r}: 'word/_rels/document.xml.rels' names it" in warnings[0]


WORD_FORMS = {
    "template": b"application/vnd.openxmlformats-officedocument.wordprocessingml.template.main+xml",
    "macro-enabled": b"application/vnd.ms-word.document.macroEnabled.main+xml",
    "macro-enabled template": b"application/vnd.ms-word.template.macroEnabledTemplate.main+xml",
}
WORD_DOCUMENT = b"application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"


def with_main_content_type(source: str, current: bytes, content_type: bytes) -> None:
    rewrite_zip(source, lambda name, data: data.replace(current, content_type) if name == "[Content_Types].xml" else None)


@pytest.mark.parametrize("form", WORD_FORMS, ids=list(WORD_FORMS))
@pytest.mark.parametrize("factory", [*DOCX_LOADERS, PythonDOCXTableLoader], ids=[*DOCX_LOADER_IDS, "PythonDOCXTableLoader"])
def test_a_word_template_or_macro_document_named_docx_loads_as_the_document(tmp_path: Path, factory, form: str) -> None:
    document = write_docx(tmp_path / "document.docx", rich_document)
    renamed = write_docx(tmp_path / "renamed.docx", rich_document)
    with_main_content_type(renamed, WORD_DOCUMENT, WORD_FORMS[form])

    assert shown(factory().load(renamed)) == shown(factory().load(document))


def test_python_docx_refuses_a_package_whose_main_part_is_not_a_word_document(tmp_path: Path) -> None:
    source = write_docx(tmp_path / "sheet.docx", rich_document)
    with_main_content_type(source, WORD_DOCUMENT, b"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml")

    with pytest.raises(UnreadableDocumentError, match=rf"^The file {re.escape(repr(source))} is not a Word document: its main part has the content "
                                                      r"type 'application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main\+xml'\.$"):
        PythonDOCXLoader().load(source)


POWERPOINT_PRESENTATION = b"application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"


@pytest.mark.parametrize("form", ["slideshow", "template"])
def test_a_slide_show_or_template_named_pptx_loads_as_the_deck(tmp_path: Path, form: str) -> None:
    deck = write_pptx(tmp_path / "deck.pptx", title_slide)
    renamed = write_pptx(tmp_path / "renamed.pptx", title_slide)
    with_main_content_type(renamed, POWERPOINT_PRESENTATION, POWERPOINT_PRESENTATION.replace(b"presentation.main", f"{form}.main".encode()))

    loaded = PythonPPTXLoader().load(renamed)

    assert shown(loaded) == shown(PythonPPTXLoader().load(deck)) == [("uncategorized", "Quarterly review"), ("uncategorized", "Jakarta\nIndonesia, slide 1")]


def test_a_package_whose_main_part_is_no_presentation_is_refused_naming_it(tmp_path: Path) -> None:
    source = write_pptx(tmp_path / "sheet.pptx", title_slide)
    with_main_content_type(source, POWERPOINT_PRESENTATION, b"application/vnd.ms-powerpoint.slideshow.macroEnabled.main+xml")

    with pytest.raises(UnreadablePresentationError, match=rf"^The file {re.escape(repr(source))} is not a PowerPoint presentation: its main part has "
                                                          r"the content type 'application/vnd.ms-powerpoint.slideshow.macroEnabled.main\+xml'\.$"):
        PythonPPTXLoader().load(source)


ALL_LOADERS: list[tuple[Callable[[], BaseLoader], str]] = [
    (DOCX2PythonLoader, "docx"),
    (PythonDOCXLoader, "docx"),
    (PythonDOCXTableLoader, "docx"),
    (PythonPPTXLoader, "pptx"),
    (OpenpyxlLoader, "xlsx"),
]
ALL_LOADER_IDS = [factory.__name__ for factory, _ in ALL_LOADERS]


@pytest.mark.parametrize(("factory", "kind"), ALL_LOADERS, ids=ALL_LOADER_IDS)
def test_a_password_protected_file_is_named_as_such(tmp_path: Path, factory, kind: str) -> None:
    source = write_ole_file(tmp_path / f"protected.{kind}", {"EncryptionInfo": b"\x04\x00\x04\x00\x40\x00\x00\x00", "EncryptedPackage": b"\x9c" * 600})

    with pytest.raises(EncryptedFileError) as raised:
        factory().load(source)

    assert str(raised.value).startswith(f"The file {source!r} is encrypted or password-protected, so its content cannot be read.")
    assert isinstance(raised.value, UnreadableFileError) and isinstance(raised.value, ValueError)


def a_docx(folder: Path) -> str:
    return write_docx(folder / "document.docx", rich_document)


def a_pptx(folder: Path) -> str:
    return write_pptx(folder / "deck.pptx", title_slide)


def truncated(source: str) -> None:
    data = Path(source).read_bytes()
    Path(source).write_bytes(data[: len(data) // 2])


def with_broken_main_part(source: str) -> None:
    main = "word/document.xml" if source.endswith(".docx") else "ppt/slides/slide1.xml"
    rewrite_zip(source, lambda name, data: data[: len(data) // 2] if name == main else None)


def without_main_part(source: str) -> None:
    without_members(source, "word/document.xml" if source.endswith(".docx") else "ppt/presentation.xml")


def as_legacy_binary_file(source: str) -> None:
    write_ole_file(source, {"WordDocument": b"\xec\xa5" * 100})


DAMAGES = {
    "text": lambda source: Path(source).write_text("not a package"),
    "truncated": truncated,
    "broken-xml": with_broken_main_part,
    "no-main-part": without_main_part,
    "legacy-binary": as_legacy_binary_file,
}


@pytest.mark.parametrize("damage", DAMAGES, ids=list(DAMAGES))
@pytest.mark.parametrize(("factory", "kind"), ALL_LOADERS[:4], ids=ALL_LOADER_IDS[:4])
def test_a_damaged_file_fails_with_the_loaders_own_error_naming_the_file_and_the_cause(tmp_path: Path, factory, kind: str, damage: str) -> None:
    source = (a_docx if kind == "docx" else a_pptx)(tmp_path)
    DAMAGES[damage](source)
    expected = UnreadableDocumentError if kind == "docx" else UnreadablePresentationError

    with pytest.raises(expected) as raised:
        factory().load(source)

    cause = raised.value.__cause__
    assert cause is not None and not isinstance(cause, UnreadableFileError)
    assert repr(source) in str(raised.value)
    assert type(cause).__name__ in str(raised.value) or "docx2python" in str(raised.value)
    assert ("it is not a ZIP package" in str(raised.value)) == (damage in ("text", "truncated", "legacy-binary"))


@pytest.mark.parametrize(("factory", "kind"), ALL_LOADERS[:4], ids=ALL_LOADER_IDS[:4])
def test_a_path_without_a_file_gets_the_readers_own_error(tmp_path: Path, factory, kind: str) -> None:
    with pytest.raises(Exception) as raised:
        factory().load(str(tmp_path / f"absent.{kind}"))

    assert not isinstance(raised.value, UnreadableFileError)
    assert type(raised.value).__name__ in ("FileNotFoundError", "PackageNotFoundError")
