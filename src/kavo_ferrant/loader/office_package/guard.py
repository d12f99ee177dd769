"""The guard against Office packages that unpack or build far more than their size (zip bombs)
and against encrypted Office files, which no package reader opens."""

from __future__ import annotations

import lzma
import re
import struct
import zipfile
import zlib
from collections.abc import Callable
from dataclasses import dataclass
from typing import Any

import olefile

from kavo_ferrant.loader.exceptions import PackageTooLargeError
from kavo_ferrant.loader.loader_sources import opened_file, reading_path
from kavo_ferrant.loader.reader_failures import encrypted_file_error

# An Office package expands far beyond its own size only when it was built to; real files stay
# well below these limits. zipfile never yields more than a member's declared size, so checking the
# declared sizes bounds what a reader can unpack. The ratio rule holds only for members large
# enough to hurt: real media of a few MiB (EMF and BMP pictures, repetitive XML) deflate at
# several hundred to one.
MAX_ZIP_TOTAL_UNCOMPRESSED_SIZE = 1 << 30
MAX_ZIP_MEMBER_UNCOMPRESSED_SIZE = 512 << 20
MAX_ZIP_COMPRESSION_RATIO = 200
ZIP_COMPRESSION_RATIO_MIN_SIZE = 32 << 20


# What a reader builds from a package's XML parts is bounded apart from their compression ratio,
# which lets through parts below the ratio floor however far they expand: the expanded size of all
# XML parts, and the elements of the parts a reader builds as trees.
MAX_PACKAGE_XML_SIZE = 256 << 20
MAX_PACKAGE_ELEMENTS = 500_000
XML_PART_SUFFIXES = (".xml", ".rels", ".vml")
_PART_READ_SIZE = 1 << 18
# Readers find parts by relationship and content type, not by name: a member whose first bytes
# after a byte-order mark and white space are "<" is XML that a reader may parse.
_PART_HEAD_SIZE = 64
_BYTE_ORDER_MARKS = (b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff")
# What unpacking one damaged, encrypted or unsupported member raises; the other members still unpack,
# so the guard goes on with them and leaves that member to the repair and the reader.
UNPACK_FAILURES = (zipfile.BadZipFile, OSError, EOFError, zlib.error, lzma.LZMAError, RuntimeError, NotImplementedError)


@dataclass(frozen=True)
class PackageLimits:
    """The bounds a loader sets on an Office package's XML parts: `max_xml_size` bytes expanded in
    all, and `max_elements` elements over the parts it builds as trees."""

    max_xml_size: int = MAX_PACKAGE_XML_SIZE
    max_elements: int = MAX_PACKAGE_ELEMENTS


def package_limits(settings: dict[str, Any]) -> PackageLimits:
    """The package bounds a loader's `max_package_xml_size` and `max_package_elements` settings give."""
    return PackageLimits(
        settings.get("max_package_xml_size", MAX_PACKAGE_XML_SIZE), settings.get("max_package_elements", MAX_PACKAGE_ELEMENTS)
    )


def check_package(
    archive: zipfile.ZipFile,
    path: str,
    members: list[zipfile.ZipInfo],
    xml_parts: list[zipfile.ZipInfo],
    limits: PackageLimits | None = None,
    *,
    streamed: Callable[[str], bool] | None = None,
    component: str | None = None,
) -> None:
    """Refuse a package whose central directory declares more than a reader should unpack, or
    whose XML parts (`xml_parts` among its `members`, see `parsed_parts`) would build more than
    `limits` allow; `streamed` tells the parts that the reader parses as a stream, without a
    tree, whose elements are not counted."""
    limits = limits or PackageLimits()
    _check_declared_sizes(path, members, xml_parts, limits, component)
    built = [member for member in xml_parts if not (streamed and streamed(member.filename))]
    _check_elements(path, archive, built, limits.max_elements, component)


def parsed_parts(archive: zipfile.ZipFile, members: list[zipfile.ZipInfo]) -> list[zipfile.ZipInfo]:
    """The members a reader may parse as XML, whatever their names."""
    return [member for member in members if not member.is_dir() and _holds_xml(archive, member)]


def _holds_xml(archive: zipfile.ZipFile, member: zipfile.ZipInfo) -> bool:
    if member.filename.lower().endswith(XML_PART_SUFFIXES):
        return True
    try:
        with archive.open(member) as part:
            head = part.read(_PART_HEAD_SIZE)
    except UNPACK_FAILURES:
        return False  # a member no reader can unpack builds nothing
    for mark in _BYTE_ORDER_MARKS:
        if head.startswith(mark):
            head = head[len(mark):]
            break
    return head.lstrip(b" \t\r\n\0").startswith(b"<")


def _check_declared_sizes(
    path: str, members: list[zipfile.ZipInfo], xml_parts: list[zipfile.ZipInfo], limits: PackageLimits, component: str | None
) -> None:
    total = 0
    for member in members:
        size = member.file_size
        total += size
        if size > MAX_ZIP_MEMBER_UNCOMPRESSED_SIZE:
            _refuse_zip_member(path, member, f"above the limit of {MAX_ZIP_MEMBER_UNCOMPRESSED_SIZE} bytes per member", component)
        if size > ZIP_COMPRESSION_RATIO_MIN_SIZE and size > MAX_ZIP_COMPRESSION_RATIO * member.compress_size:
            _refuse_zip_member(
                path,
                member,
                f"from {member.compress_size} compressed bytes, above the limit of "
                f"{MAX_ZIP_COMPRESSION_RATIO}:1 for members above {ZIP_COMPRESSION_RATIO_MIN_SIZE} bytes",
                component,
            )
        if total > MAX_ZIP_TOTAL_UNCOMPRESSED_SIZE:
            _refuse_zip_member(
                path,
                member,
                f"which brings the package to {total} bytes, above the limit of "
                f"{MAX_ZIP_TOTAL_UNCOMPRESSED_SIZE} bytes in all",
                component,
            )
    xml_total = 0
    for member in xml_parts:
        xml_total += member.file_size
        if xml_total > limits.max_xml_size:
            _refuse_zip_member(
                path,
                member,
                f"which brings its XML parts to {xml_total} bytes, above the limit of {limits.max_xml_size} "
                "bytes of XML in all",
                component,
            )


# The fewest bytes an element takes in XML ("<a/>"): parts of fewer bytes in all than this many
# times the limit cannot pass it, and are not unpacked to be counted.
_SMALLEST_ELEMENT_SIZE = 4


def _check_elements(path: str, archive: zipfile.ZipFile, parts: list[zipfile.ZipInfo], limit: int, component: str | None) -> None:
    if sum(member.file_size for member in parts) <= _SMALLEST_ELEMENT_SIZE * limit:
        return
    elements = 0
    for member in parts:
        elements += count_part_tags(archive, member)
        if elements > limit:
            raise PackageTooLargeError(
                f"Refusing to read {path!r}: its XML parts up to {member.filename!r} hold {elements} elements, "
                f"above the limit of {limit} elements. Split the document, or check where it came from.",
                component=component,
            )


# Tags opened in a piece of XML: each "<" but those of end tags (a declaration or comment counts
# as one element more, which the limits leave room for).
def _opened_tags(piece: bytes) -> int:
    return piece.count(b"<") - piece.count(b"</")


def count_part_tags(
    archive: zipfile.ZipFile, member: zipfile.ZipInfo | str, pattern: re.Pattern[bytes] | None = None
) -> int:
    """The elements of a part, or the matches of `pattern` in it (a tag pattern starting at its
    "<"), counted as the part is unpacked: each piece ends before a "<", so no tag is cut. What
    follows the last "<" is carried to the next piece, up to a piece's size: a longer run without
    "<" holds no other tag start. A part that breaks off midway counts what was read of it (the
    reader reports the rest)."""

    def counted(piece: bytes) -> int:
        return _opened_tags(piece) if pattern is None else pattern.subn(b"", piece)[1]

    count = 0
    carried = b""
    try:
        with archive.open(member) as part:
            while chunk := part.read(_PART_READ_SIZE):
                data = carried + chunk
                cut = data.rfind(b"<")
                if cut < 0:
                    count += counted(data)
                    carried = b""
                elif len(data) - cut > _PART_READ_SIZE:
                    count += counted(data)
                    carried = b""
                else:
                    count += counted(data[:cut])
                    carried = data[cut:]
    except UNPACK_FAILURES:
        pass
    return count + counted(carried)


def _refuse_zip_member(path: str, member: zipfile.ZipInfo, reason: str, component: str | None = None) -> None:
    raise PackageTooLargeError(
        f"Refusing to read {path!r}: its member {member.filename!r} declares {member.file_size} "
        f"bytes uncompressed, {reason}. The file may be a zip bomb; check where it came from.",
        component=component,
    )


_OLE_SIGNATURE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
# The header's sector and mini-sector shifts (little-endian, at offset 30): 512- or 4096-byte
# sectors and 64-byte mini sectors are all a compound file can declare.
_OLE_HEADER_SIZE = 512
_OLE_SHIFTS = struct.Struct("<HH")
_OLE_SHIFTS_OFFSET = 30
_OLE_SECTOR_SHIFTS = (9, 12)
_OLE_MINI_SECTOR_SHIFT = 6
# The stream in which Word, Excel and PowerPoint keep a package saved with a password.
_ENCRYPTED_PACKAGE_STREAM = "EncryptedPackage"


def refuse_encrypted_package(path: str) -> None:
    """Refuse an Office file saved with a password or a rights-management protection: it is an
    OLE compound file whose stream holds the encrypted package, which no OOXML reader opens.

    A compound file whose header declares sectors of another size, or whose directory the OLE
    reader cannot walk, is not probed: it holds no package either, and the reader reports it.
    """
    try:
        with opened_file(path) as file:
            header = file.read(_OLE_HEADER_SIZE)
        if not header.startswith(_OLE_SIGNATURE) or not _declares_standard_sectors(header):
            return
        with olefile.OleFileIO(reading_path(path)) as container:
            encrypted = container.exists(_ENCRYPTED_PACKAGE_STREAM)
    except (OSError, ValueError, TypeError, IndexError, struct.error, MemoryError, RecursionError):
        return  # not a readable OLE file: the reader reports it
    if encrypted:
        raise encrypted_file_error(path)


def _declares_standard_sectors(header: bytes) -> bool:
    if len(header) < _OLE_HEADER_SIZE:
        return False
    sector_shift, mini_sector_shift = _OLE_SHIFTS.unpack_from(header, _OLE_SHIFTS_OFFSET)
    return sector_shift in _OLE_SECTOR_SHIFTS and mini_sector_shift == _OLE_MINI_SECTOR_SHIFT
