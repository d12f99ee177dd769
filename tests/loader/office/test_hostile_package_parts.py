"""Packages a hostile round built to be slow or to fail with foreign errors: many Strict namespace
names in one text node, long runs without "<", and parts a reader parses under names that are
not ".xml". Each loads in a child with capped memory and processor time."""

from __future__ import annotations

import re
import struct
import zipfile
from collections.abc import Callable
from pathlib import Path

import docx
import pytest
from limited_child import run_limited
from office_fixtures import rewrite_zip, shared_strings_workbook, spoiled_data, with_member_first

WORD = "http://schemas.openxmlformats.org/wordprocessingml/2006/main"
STRICT_WORD = "http://purl.oclc.org/ooxml/wordprocessingml/main"
STRICT_RELATIONSHIPS = "http://purl.oclc.org/ooxml/officeDocument/relationships"
MAIN_CONTENT_TYPE = "application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"

CHILD = """
import json, resource, sys
resource.setrlimit(resource.RLIMIT_CPU, ({seconds}, {seconds}))
from kavo_ferrant.loader.docx import DOCX2PythonLoader, PythonDOCXLoader
from kavo_ferrant.loader.xlsx import OpenpyxlLoader
from kavo_ferrant.loader.exceptions import UnreadableFileError
loader = globals()[sys.argv[1]]()
try:
    elements = loader.load(sys.argv[2])
    print(json.dumps({{"outcome": "loaded", "texts": [element["text"][:200] for element in elements], "length": sum(len(element["text"]) for element in elements)}}))
except (UnreadableFileError, ValueError) as error:
    print(json.dumps({{"outcome": type(error).__name__, "message": str(error)}}))
"""


def load_limited(loader: str, source: str, seconds: int = 20, memory: int = 1536 << 20) -> dict:
    return run_limited(CHILD.format(seconds=seconds), [loader, source], memory=memory)


def package(path: Path, members: dict[str, bytes]) -> str:
    with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as archive:
        for name, data in members.items():
            archive.writestr(name, data)
    return str(path)


def word_package(path: Path, body: bytes, *, main: str = "word/document.xml", strict: bool = False, extra: dict[str, bytes] | None = None) -> str:
    relationships = STRICT_RELATIONSHIPS if strict else "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
    namespace = STRICT_WORD if strict else WORD
    return package(path, {
        "[Content_Types].xml": (
            '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">'
            '<Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>'
            '<Default Extension="xml" ContentType="application/xml"/>'
            f'<Override PartName="/{main}" ContentType="{MAIN_CONTENT_TYPE}"/></Types>'
        ).encode(),
        "_rels/.rels": (
            '<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">'
            f'<Relationship Id="rId1" Type="{relationships}/officeDocument" Target="{main}"/></Relationships>'
        ).encode(),
        main: f'<w:document xmlns:w="{namespace}"><w:body>'.encode() + body + b"</w:body></w:document>",
        **(extra or {}),
    })


def test_a_strict_text_node_of_many_namespace_names_is_rewritten_in_one_pass(tmp_path: Path) -> None:
    """50,000 namespace names in one 2.5 MB text node: reading back to the tag start from each
    would scan terabytes."""
    text = (STRICT_WORD + " ") * 50_000
    source = word_package(tmp_path / "strict.docx", f"<w:p><w:r><w:t>{text}</w:t></w:r></w:p><w:p><w:r><w:t>End</w:t></w:r></w:p>".encode(), strict=True)

    outcome = load_limited("PythonDOCXLoader", source)

    assert outcome["outcome"] == "loaded", outcome
    assert outcome["texts"][0] == text.rstrip()[:200] and outcome["texts"][1] == "End"
    assert outcome["length"] == len(text.rstrip()) + len("End")


def test_long_runs_without_a_tag_are_counted_in_one_pass(tmp_path: Path) -> None:
    """Six parts of 30 MiB of text without "<", under every limit: carrying a whole run from piece
    to piece would count each part again for every piece read."""
    run = b"x" * (30 << 20)
    parts = {f"customXml/item{number}.xml": b"<a>" + run + b"</a>" for number in range(6)}
    source = word_package(tmp_path / "runs.docx", b"<w:p><w:r><w:t>Body</w:t></w:r></w:p>", extra=parts)
    assert Path(source).stat().st_size < 2 << 20

    outcome = load_limited("DOCX2PythonLoader", source, seconds=15)

    assert outcome == {"outcome": "loaded", "texts": ["Body"], "length": 4}


def with_shared_strings_renamed(path: Path, strings: int) -> str:
    """A workbook whose shared strings, `strings` empty ones, are the part `xl/strings.bin`."""
    source = shared_strings_workbook(path, ["North", "South"], part="xl/strings.bin")
    rewrite_zip(source, lambda name, data: data.replace(b"</sst>", b"<si><t/></si>" * strings + b"</sst>") if name == "xl/strings.bin" else None)
    return source


PARSED_UNDER_OTHER_NAMES: list[tuple[str, str, Callable[[Path], str]]] = [
    ("DOCX2PythonLoader", "word/document.bin", lambda path: word_package(path / "bin.docx", b"<w:p/>" * 3_000_000, main="word/document.bin")),
    ("PythonDOCXLoader", "word/document.bin", lambda path: word_package(path / "bin.docx", b"<w:p/>" * 3_000_000, main="word/document.bin")),
    ("PythonDOCXLoader", "word/Body", lambda path: word_package(path / "noext.docx", b"\n<w:p/>" * 3_000_000, main="word/Body")),
    ("OpenpyxlLoader", "xl/strings.bin", lambda path: with_shared_strings_renamed(path / "strings.xlsx", 2_000_000)),
]


@pytest.mark.parametrize(
    ("loader", "part", "build"), PARSED_UNDER_OTHER_NAMES, ids=["docx2python-bin", "python-docx-bin", "python-docx-no-extension", "openpyxl-shared-strings-bin"]
)
def test_a_part_parsed_under_another_name_counts_against_the_budgets(tmp_path: Path, loader: str, part: str, build) -> None:
    source = build(tmp_path)
    assert Path(source).stat().st_size < 200_000

    outcome = load_limited(loader, source, seconds=20, memory=1 << 30)

    assert outcome["outcome"] == "PackageTooLargeError", outcome
    assert repr(part) in outcome["message"] and "elements" in outcome["message"]


def test_a_part_under_another_name_within_the_budgets_still_loads(tmp_path: Path) -> None:
    source = word_package(tmp_path / "small.docx", b"<w:p><w:r><w:t>Kept</w:t></w:r></w:p>" * 3, main="word/document.bin")

    assert [element["text"] for element in __import__("kavo_ferrant.loader.docx", fromlist=["x"]).PythonDOCXLoader().load(source)] == ["Kept"] * 3


def test_media_parts_are_not_counted_as_xml(tmp_path: Path) -> None:
    """A large picture (its bytes are no XML) leaves the XML budget to the parts a reader parses."""
    document = docx.Document()
    document.add_paragraph("Caption")
    document.save(tmp_path / "plain.docx")
    with zipfile.ZipFile(tmp_path / "plain.docx") as archive:
        members = {name: archive.read(name) for name in archive.namelist()}
    members["word/media/big.emf"] = b"\x01\x00\x00\x00" + b"<" * (4 << 20)
    source = package(tmp_path / "media.docx", members)

    from kavo_ferrant.loader.docx import PythonDOCXLoader

    assert "Caption" in [element["text"] for element in PythonDOCXLoader().load(source, max_package_xml_size=1 << 20)]


def with_header_field(path: str, name: str, local_offset: int, central_offset: int, value: int) -> None:
    """Set a two-byte field of the member's local and central headers (its flags or its method)."""
    with zipfile.ZipFile(path) as archive:
        info = archive.getinfo(name)
        central = archive.start_dir
    raw = bytearray(Path(path).read_bytes())
    struct.pack_into("<H", raw, info.header_offset + local_offset, value)
    while raw[central:central + 4] == b"PK\x01\x02":
        name_length, extra_length, comment_length = struct.unpack_from("<HHH", raw, central + 28)
        if raw[central + 46:central + 46 + name_length] == name.encode():
            struct.pack_into("<H", raw, central + central_offset, value)
        central += 46 + name_length + extra_length + comment_length
    Path(path).write_bytes(bytes(raw))


UNUNPACKABLE_MEMBERS: dict[str, tuple[int, Callable[[str, str], None]]] = {
    "damaged-bzip2-data": (zipfile.ZIP_BZIP2, spoiled_data),
    "damaged-lzma-data": (zipfile.ZIP_LZMA, spoiled_data),
    "damaged-deflate-data": (zipfile.ZIP_DEFLATED, spoiled_data),
    "encrypted": (zipfile.ZIP_DEFLATED, lambda path, name: with_header_field(path, name, 6, 8, 1)),
    "unknown-method": (zipfile.ZIP_DEFLATED, lambda path, name: with_header_field(path, name, 8, 10, 99)),
}
DAMAGED_MEMBER = "customXml/item1.xml"


def with_ununpackable_member(source: str, target: Path, shape: str) -> str:
    compression, spoil = UNUNPACKABLE_MEMBERS[shape]
    path = with_member_first(source, target, DAMAGED_MEMBER, b"<item>" + b"<v>1</v>" * 4_000 + b"</item>", compression)
    spoil(path, DAMAGED_MEMBER)
    return path


@pytest.mark.parametrize("loader", ["DOCX2PythonLoader", "PythonDOCXLoader"])
@pytest.mark.parametrize("shape", UNUNPACKABLE_MEMBERS, ids=UNUNPACKABLE_MEMBERS)
def test_a_member_the_guard_cannot_unpack_does_not_stop_it_counting_the_others(tmp_path: Path, loader: str, shape: str) -> None:
    """3,000,000 paragraphs in 40 KiB: a guard that stopped at the member before them let the reader build them all."""
    many = word_package(tmp_path / "many.docx", b"<w:p/>" * 3_000_000)
    source = with_ununpackable_member(many, tmp_path / "damaged.docx", shape)
    assert Path(source).stat().st_size < 100_000

    outcome = load_limited(loader, source, seconds=20, memory=1 << 30)

    assert outcome["outcome"] == "PackageTooLargeError", outcome
    assert "'word/document.xml'" in outcome["message"] and "elements" in outcome["message"]


@pytest.mark.parametrize("shape", UNUNPACKABLE_MEMBERS, ids=UNUNPACKABLE_MEMBERS)
def test_a_member_the_guard_cannot_unpack_is_left_to_the_repair(tmp_path: Path, shape: str) -> None:
    small = word_package(tmp_path / "small.docx", b"<w:p><w:r><w:t>Kept</w:t></w:r></w:p>" * 3)
    source = with_ununpackable_member(small, tmp_path / "damaged.docx", shape)

    outcome = load_limited("PythonDOCXLoader", source)

    assert outcome == {"outcome": "loaded", "texts": ["Kept"] * 3, "length": 12}
