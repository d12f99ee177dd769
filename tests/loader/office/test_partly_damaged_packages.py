"""Packages with one bad part that holds no text, part names in another letter case, and OLE
containers whose header or directory would make the encryption probe allocate or recurse; each
load reads the package's central directory once."""

from __future__ import annotations

import io
import logging
import re
import struct
import zipfile
from collections.abc import Callable
from pathlib import Path

import pytest
from office_fixtures import (
    member_data_offset,
    report_workbook,
    rich_document,
    shared_strings_workbook,
    strict_copy,
    title_slide,
    write_docx,
    write_ole_file,
    write_ole_sibling_chain,
    write_pptx,
    write_xlsx,
)
from limited_child import run_limited

from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.exceptions import UnreadableFileError
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader

DOCX_LOADERS = [DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader]


def rebuilt(source: str, target: Path, edit: Callable[[str, bytes], tuple[str, bytes] | None]) -> str:
    """The package written again member by member: `edit` gives a member's new name and bytes,
    or None to keep it. Members are stored, so that a byte of one can be changed in place."""
    with zipfile.ZipFile(source) as archive:
        members = [(info.filename, archive.read(info)) for info in archive.infolist()]
    with zipfile.ZipFile(target, "w", zipfile.ZIP_STORED) as archive:
        for name, data in members:
            archive.writestr(*(edit(name, data) or (name, data)))
    return str(target)


def with_bad_checksum(path: str, member: str) -> str:
    """Change one byte of a stored member's data, so that its CRC-32 no longer matches."""
    start, info = member_data_offset(path, member)
    data = bytearray(Path(path).read_bytes())
    data[start + info.compress_size // 2] ^= 0x20
    Path(path).write_bytes(bytes(data))
    return path


def texts(elements: list[dict]) -> list[str]:
    """The elements' texts, each media id (new on every load) as "image"."""
    return [re.sub(r"image_[0-9a-f-]{36}", "image", element["text"]) for element in elements]


@pytest.mark.parametrize("factory", DOCX_LOADERS, ids=[factory.__name__ for factory in DOCX_LOADERS])
@pytest.mark.parametrize(
    ("part", "damage"),
    [("word/theme/theme1.xml", "checksum"), ("word/styles.xml", "checksum"), ("word/theme/theme1.xml", "xml"), ("docProps/core.xml", "xml")],
    ids=["theme-crc", "styles-crc", "theme-xml", "properties-xml"],
)
def test_a_damaged_part_without_text_is_skipped_with_a_warning(tmp_path: Path, caplog, factory, part: str, damage: str) -> None:
    intact = write_docx(tmp_path / "intact.docx", rich_document)
    expected = texts(factory().load(intact))
    cut = (lambda name, data: (name, data[: len(data) // 2]) if name == part else None) if damage == "xml" else (lambda name, data: None)
    source = rebuilt(intact, tmp_path / "damaged.docx", cut)
    if damage == "checksum":
        with_bad_checksum(source, part)

    with caplog.at_level(logging.WARNING):
        loaded = factory().load(source)

    assert texts(loaded) == expected
    warnings = [record.getMessage() for record in caplog.records if "cannot be read" in record.getMessage()]
    assert warnings and all(repr(part) in message and repr(source) in message for message in warnings)


def test_a_damaged_part_that_holds_text_still_refuses_the_file(tmp_path: Path) -> None:
    source = with_bad_checksum(rebuilt(write_docx(tmp_path / "intact.docx", rich_document), tmp_path / "damaged.docx", lambda *_: None), "word/document.xml")

    with pytest.raises(UnreadableFileError, match="CRC"):
        PythonDOCXLoader().load(source)


def test_a_malformed_slide_master_leaves_the_slides_readable(tmp_path: Path, caplog) -> None:
    intact = write_pptx(tmp_path / "deck.pptx", title_slide)
    expected = texts(PythonPPTXLoader().load(intact))
    master = "ppt/slideMasters/slideMaster1.xml"
    source = rebuilt(intact, tmp_path / "damaged.pptx", lambda name, data: (name, data[: len(data) // 3]) if name == master else None)

    with caplog.at_level(logging.WARNING):
        assert texts(PythonPPTXLoader().load(source)) == expected
    assert any(repr(master) in record.getMessage() for record in caplog.records)


@pytest.mark.parametrize(
    ("kind", "factory", "part", "stored_as"),
    [
        ("xlsx", OpenpyxlLoader, "xl/worksheets/sheet1.xml", "xl/Worksheets/Sheet1.XML"),
        ("docx", PythonDOCXLoader, "word/document.xml", "word/Document.xml"),
        ("docx", DOCX2PythonLoader, "word/document.xml", "Word/document.xml"),
        ("pptx", PythonPPTXLoader, "ppt/slides/slide1.xml", "ppt/Slides/slide1.xml"),
    ],
    ids=["xlsx-sheet", "python-docx-body", "docx2python-body", "pptx-slide"],
)
def test_part_names_resolve_without_letter_case(tmp_path: Path, kind: str, factory, part: str, stored_as: str) -> None:
    build = {"xlsx": lambda path: write_xlsx(path, report_workbook), "docx": lambda path: write_docx(path, rich_document), "pptx": lambda path: write_pptx(path, title_slide)}[kind]
    intact = build(tmp_path / f"intact.{kind}")
    expected = texts(factory().load(intact))
    source = rebuilt(intact, tmp_path / f"renamed.{kind}", lambda name, data: (stored_as, data) if name == part else None)

    assert texts(factory().load(source)) == expected


@pytest.mark.parametrize("stored_as", ["xl/SharedStrings.xml", "XL/sharedstrings.XML"])
def test_shared_strings_stored_under_another_letter_case_are_read(tmp_path: Path, stored_as: str) -> None:
    source = shared_strings_workbook(tmp_path / "strings.xlsx", ["North", "South"], part=stored_as, named="xl/sharedStrings.xml")

    [sheet] = OpenpyxlLoader().load(source)

    assert sheet["metadata"]["raw_table"] == [["North"], ["South"]]


@pytest.mark.parametrize("state", ["show", "shown", "VISIBLE"])
def test_a_sheet_of_an_unknown_state_is_read(tmp_path: Path, state: str) -> None:
    intact = write_xlsx(tmp_path / "intact.xlsx", report_workbook)
    expected = texts(OpenpyxlLoader().load(intact))
    source = rebuilt(
        intact,
        tmp_path / "state.xlsx",
        lambda name, data: (name, data.replace(b'state="visible"', f'state="{state}"'.encode())) if name == "xl/workbook.xml" else None,
    )

    assert texts(OpenpyxlLoader().load(source)) == expected


ALL_LOADERS = [*DOCX_LOADERS, PythonPPTXLoader, OpenpyxlLoader]
KINDS = {DOCX2PythonLoader: "docx", PythonDOCXLoader: "docx", PythonDOCXTableLoader: "docx", PythonPPTXLoader: "pptx", OpenpyxlLoader: "xlsx"}


def with_sector_shift(path: Path, shift: int) -> str:
    """A valid protected container whose header claims sectors of 2**shift bytes."""
    source = write_ole_file(path, {"EncryptionInfo": b"\x04\x00\x04\x00", "EncryptedPackage": b"\x9c" * 600})
    data = bytearray(Path(source).read_bytes())
    struct.pack_into("<H", data, 30, shift)
    Path(source).write_bytes(bytes(data))
    return source


CHILD = """
import json, sys
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader, PythonDOCXTableLoader
from kavo_ferrant.loader.pptx import PythonPPTXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader
from kavo_ferrant.loader.exceptions import UnreadableFileError
loader = globals()[sys.argv[1]]()
try:
    loader.load(sys.argv[2])
    print(json.dumps({"outcome": "loaded"}))
except UnreadableFileError as error:
    print(json.dumps({"outcome": "own", "error": type(error).__name__, "message": str(error)}))
except BaseException as error:
    print(json.dumps({"outcome": "foreign", "error": type(error).__name__, "message": str(error)[:300]}))
"""


@pytest.mark.parametrize("factory", ALL_LOADERS, ids=[factory.__name__ for factory in ALL_LOADERS])
@pytest.mark.parametrize(
    "container",
    [lambda path: with_sector_shift(path, 40), lambda path: with_sector_shift(path, 30), lambda path: write_ole_sibling_chain(path, 2000)],
    ids=["sectors-of-2-to-the-40", "sectors-of-2-to-the-30", "2000-sibling-chain"],
)
def test_a_hostile_ole_container_ends_in_the_loaders_own_error(tmp_path: Path, factory, container) -> None:
    source = container(tmp_path / f"claimed.{KINDS[factory]}")

    outcome = run_limited(CHILD, [factory.__name__, source], memory=768 << 20)

    assert outcome["outcome"] == "own", outcome
    assert repr(source) in outcome["message"]


WRITERS = {
    "xlsx": lambda path: write_xlsx(path, report_workbook),
    "docx": lambda path: write_docx(path, rich_document),
    "pptx": lambda path: write_pptx(path, title_slide),
}
MAIN_PARTS = {"xlsx": "xl/workbook.xml", "docx": "word/document.xml", "pptx": "ppt/presentation.xml"}
LOADERS_BY_KIND = [
    ("xlsx", OpenpyxlLoader), ("docx", PythonDOCXLoader), ("docx", DOCX2PythonLoader), ("pptx", PythonPPTXLoader),
]
LOADER_IDS = ["openpyxl", "python-docx", "docx2python", "python-pptx"]


def in_case(name: str, upper: bool) -> str:
    """The name with the first letter of its file name in the other case."""
    folder, _, base = name.rpartition("/")
    return f"{folder}/{base[0].upper() if upper else base[0].lower()}{base[1:]}"


@pytest.mark.parametrize(("kind", "factory"), LOADERS_BY_KIND, ids=LOADER_IDS)
def test_a_main_part_stored_with_its_relationships_under_another_case_is_read(tmp_path: Path, kind: str, factory) -> None:
    intact = WRITERS[kind](tmp_path / f"intact.{kind}")
    main = MAIN_PARTS[kind]
    folder, _, base = main.rpartition("/")
    renamed = {main: in_case(main, True), f"{folder}/_rels/{base}.rels": f"{folder}/_rels/{in_case(base, True)}.rels"}
    source = rebuilt(intact, tmp_path / f"renamed.{kind}", lambda name, data: (renamed[name], data) if name in renamed else None)

    assert texts(factory().load(source)) == texts(factory().load(intact))


@pytest.mark.parametrize(("kind", "factory"), LOADERS_BY_KIND, ids=LOADER_IDS)
def test_a_member_that_its_relationship_names_exactly_keeps_its_name(tmp_path: Path, kind: str, factory) -> None:
    """The content types spell the main part in another case than the member and its relationship."""
    intact = WRITERS[kind](tmp_path / f"intact.{kind}")
    main = MAIN_PARTS[kind]
    spelled = f'PartName="/{in_case(main, True)}"'.encode()
    source = rebuilt(
        intact,
        tmp_path / f"override.{kind}",
        lambda name, data: (name, data.replace(f'PartName="/{main}"'.encode(), spelled)) if name == "[Content_Types].xml" else None,
    )
    assert spelled in zipfile.ZipFile(source).read("[Content_Types].xml")

    assert texts(factory().load(source)) == texts(factory().load(intact))


THEMES = {"xlsx": "xl/theme/theme1.xml", "docx": "word/theme/theme1.xml", "pptx": "ppt/theme/theme1.xml"}


@pytest.mark.parametrize("shape", ["intact", "main-part-in-another-case", "damaged-theme", "strict-in-another-case"])
@pytest.mark.parametrize(("kind", "factory"), LOADERS_BY_KIND, ids=LOADER_IDS)
def test_a_load_reads_the_package_once_and_gives_the_reader_the_file_or_one_repaired_archive(
    tmp_path: Path, monkeypatch, kind: str, factory, shape: str
) -> None:
    """Every repair is made on the one view of the package, each on top of the others; the reader
    opens the file itself where nothing was repaired, else the one archive written from the view,
    which bears the file's name."""
    source = WRITERS[kind](tmp_path / f"intact.{kind}")
    expected = texts(factory().load(source))
    if shape.startswith("strict"):
        source = strict_copy(source, tmp_path / "strict")
    if shape.endswith("in-another-case"):
        source = rebuilt(source, tmp_path / f"renamed.{kind}", lambda name, data: (in_case(name, True), data) if name == MAIN_PARTS[kind] else None)
    elif shape == "damaged-theme":
        source = rebuilt(source, tmp_path / f"damaged.{kind}", lambda name, data: (name, data[: len(data) // 2]) if name == THEMES[kind] else None)
    reads = []
    read_directory = zipfile.ZipFile._RealGetContents

    def counted(archive: zipfile.ZipFile) -> None:
        reads.append((archive.filename, "the file" if isinstance(archive.fp, io.BufferedReader) else "a written archive"))
        read_directory(archive)

    monkeypatch.setattr(zipfile.ZipFile, "_RealGetContents", counted)
    loaded = factory().load(source)

    assert reads == [(source, "the file"), (source, "the file" if shape == "intact" else "a written archive")]
    assert texts(loaded) == expected
