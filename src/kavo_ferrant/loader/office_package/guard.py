"""The Office Open XML package as the DOCX, PPTX and XLSX loaders read it: the guard against
packages that unpack or build far more than their size (zip bombs, encrypted files), the
transitional reading of Strict packages, the skipping of missing parts, and the wrapping of what
the third-party readers raise on a damaged package."""

from __future__ import annotations

import contextlib
import functools
import io
import logging
import os
import posixpath
import re
import shutil
import struct
import tempfile
import zipfile
import zlib
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from typing import IO, Any

import olefile
from lxml import etree

import kavo_ferrant
from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.loader.exceptions import EncryptedFileError, PackageTooLargeError, UnreadableFileError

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
_XML_PART_SUFFIXES = (".xml", ".rels", ".vml")
_PART_READ_SIZE = 1 << 18
# Readers find parts by relationship and content type, not by name: a member whose first bytes
# after a byte-order mark and white space are "<" is XML that a reader may parse.
_PART_HEAD_SIZE = 64
_BYTE_ORDER_MARKS = (b"\xef\xbb\xbf", b"\xff\xfe", b"\xfe\xff")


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


def refuse_encrypted_or_oversized_package(
    path: str,
    limits: PackageLimits | None = None,
    *,
    streamed: Callable[[str], bool] | None = None,
    component: str | None = None,
) -> None:
    """Refuse an encrypted Office file, a ZIP package whose central directory declares more than a
    reader should unpack, or one whose XML parts would build more than `limits` allow; `streamed`
    tells the parts that the reader parses as a stream, without a tree, whose elements are not counted.

    A file that is not a readable ZIP passes, so that the reader reports it in its own terms.
    """
    refuse_encrypted_package(path)
    limits = limits or PackageLimits()
    try:
        with zipfile.ZipFile(path) as archive:
            members = archive.infolist()
            xml_parts = parsed_parts(archive, members)
            _check_declared_sizes(path, members, xml_parts, limits, component)
            built = [member for member in xml_parts if not (streamed and streamed(member.filename))]
            _check_elements(path, archive, built, limits.max_elements, component)
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error):
        return


def parsed_parts(archive: zipfile.ZipFile, members: list[zipfile.ZipInfo]) -> list[zipfile.ZipInfo]:
    """The members a reader may parse as XML, whatever their names."""
    return [member for member in members if not member.is_dir() and _holds_xml(archive, member)]


def _holds_xml(archive: zipfile.ZipFile, member: zipfile.ZipInfo) -> bool:
    if member.filename.lower().endswith(_XML_PART_SUFFIXES):
        return True
    try:
        with archive.open(member) as part:
            head = part.read(_PART_HEAD_SIZE)
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error, RuntimeError, NotImplementedError):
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
    except (zipfile.BadZipFile, EOFError, zlib.error):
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
        with open(path, "rb") as file:
            header = file.read(_OLE_HEADER_SIZE)
        if not header.startswith(_OLE_SIGNATURE) or not _declares_standard_sectors(header):
            return
        with olefile.OleFileIO(path) as container:
            encrypted = container.exists(_ENCRYPTED_PACKAGE_STREAM)
    except (OSError, ValueError, TypeError, IndexError, struct.error, MemoryError, RecursionError):
        return  # not a readable OLE file: the reader reports it
    if encrypted:
        raise EncryptedFileError(
            f"The file {path!r} is encrypted or password-protected, so its content cannot be read. "
            "Open it with its password, remove the protection, save it again and load the saved copy."
        )


def _declares_standard_sectors(header: bytes) -> bool:
    if len(header) < _OLE_HEADER_SIZE:
        return False
    sector_shift, mini_sector_shift = _OLE_SHIFTS.unpack_from(header, _OLE_SHIFTS_OFFSET)
    return sector_shift in _OLE_SECTOR_SHIFTS and mini_sector_shift == _OLE_MINI_SECTOR_SHIFT


# Strict Open XML names every namespace and relationship type of the transitional form under
# another root: "http://purl.oclc.org/ooxml/<area>/<name>" for ".../<area>/2006/<name>".
_STRICT_PACKAGE_MARK = b"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument"
_STRICT_NAMESPACE = re.compile(rb"http://purl\.oclc\.org/ooxml/([A-Za-z]+)/")
_TRANSITIONAL_NAMESPACE = rb"http://schemas.openxmlformats.org/\1/2006/"
# A start or end tag; a quoted attribute value may hold ">" but never "<", so that a match never
# reaches past the next "<".
_TAG = re.compile(rb"""<[^<>"']*(?:(?:"[^"<]*"|'[^'<]*')[^<>"']*)*>""")


def transitional_package(path: str, *, in_memory: bool = False) -> contextlib.AbstractContextManager[str | IO[bytes]]:
    """The package at `path`, or, when it is written in Strict Open XML (Word, Excel and PowerPoint
    save it so on request), a copy in the transitional namespaces that python-docx, python-pptx and
    openpyxl know: the two forms name the same elements under other namespaces. The copy is a
    temporary file, or held in memory when `in_memory` is set (the zip guard bounds its size).

    A file that is not a readable ZIP is given as it is, so that the reader reports it in its own terms.
    """
    return _copy_or_given(path, _transitional_copy(path, io.BytesIO if in_memory else tempfile.TemporaryFile))


@contextlib.contextmanager
def _copy_or_given(package: str | IO[bytes], copy: IO[bytes] | None) -> Iterator[str | IO[bytes]]:
    """The copy, closed on leaving, or the package as given where there is none."""
    if copy is None:
        yield package
        return
    with copy:
        yield copy


def _transitional_copy(path: str, new_file: Callable[[], IO[bytes]]) -> IO[bytes] | None:
    try:
        with zipfile.ZipFile(path) as archive:
            if _STRICT_PACKAGE_MARK not in _package_relationships(archive):
                return None
            xml_parts = {member.filename for member in parsed_parts(archive, archive.infolist())}
            return _rewritten_copy(archive, new_file, functools.partial(_transitional_member, archive, xml_parts))
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error):
        return None


def _package_relationships(archive: zipfile.ZipFile) -> bytes:
    try:
        return archive.read("_rels/.rels")
    except KeyError:
        return b""


def _transitional_member(archive: zipfile.ZipFile, xml_parts: set[str], member: zipfile.ZipInfo) -> bytes | None:
    if member.filename not in xml_parts:
        return None
    return transitional_names(archive.read(member))


def transitional_names(data: bytes) -> bytes:
    """The part with its Strict namespaces and relationship types in the transitional form; only
    names inside tags change, a namespace written in the text stays as it is.

    One forward pass: the tag around a name is the one opened at the last "<" before it, found
    from where the previous search ended and matched once however many names it holds."""
    searched = 0
    tag_end = -1

    def rename(found: re.Match[bytes]) -> bytes:
        nonlocal searched, tag_end
        tag_start = data.rfind(b"<", searched, found.start())
        searched = found.start()
        if tag_start >= 0:
            tag = _TAG.match(data, tag_start)
            tag_end = tag.end() if tag is not None else -1
        return found.expand(_TRANSITIONAL_NAMESPACE) if tag_end > found.start() else found.group()

    return _STRICT_NAMESPACE.sub(rename, data)


def _rewritten_copy(
    archive: zipfile.ZipFile,
    new_file: Callable[[], IO[bytes]],
    rewrite: Callable[[zipfile.ZipInfo], bytes | None],
    *,
    renamed: dict[str, str] | None = None,
    left_out: set[str] | None = None,
) -> IO[bytes]:
    """A copy of the package in a new file, read from its start: each member as `rewrite` gives
    it, or as it is where that gives None, under the name `renamed` gives it, those `left_out` left out."""
    copy = new_file()
    try:
        with zipfile.ZipFile(copy, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as target:
            for member in archive.infolist():
                if member.is_dir() or (left_out and member.filename in left_out):
                    continue
                name = renamed.get(member.filename, member.filename) if renamed else member.filename
                rewritten = rewrite(member)
                if rewritten is not None:
                    target.writestr(name, rewritten)
                else:
                    with archive.open(member) as source, target.open(name, "w") as destination:
                        shutil.copyfileobj(source, destination)
    except BaseException:
        copy.close()
        raise
    copy.seek(0)
    return copy


# A package without its main part cannot be read at all; the reader says so in its own terms.
_MAIN_PART_RELATIONSHIP = "/officeDocument"
_RELATIONSHIPS_PARSER = etree.XMLParser(resolve_entities=False, no_network=True)


def without_missing_parts(
    package: str | IO[bytes], source: str, logger: logging.Logger
) -> contextlib.AbstractContextManager[str | IO[bytes]]:
    """The package, or, where its relationships name parts that it does not hold, a temporary copy
    without those relationships, each dropped with a warning naming the file and the part: a reader
    that loads every part a relationship names would give up on the whole package at the first
    missing one. A file that is not a readable ZIP is given as it is."""
    return _copy_or_given(package, _copy_without_missing_parts(package, source, logger))


def _copy_without_missing_parts(package: str | IO[bytes], source: str, logger: logging.Logger) -> IO[bytes] | None:
    try:
        with zipfile.ZipFile(package) as archive:
            members = set(archive.namelist())

            def missing(name: str, part: str) -> bool:
                if part in members:
                    return False
                logger.warning(f"Skipping the part {part!r} of {source!r}: {name!r} names it, but the package does not hold it.")
                return True

            edited = _relationships_without(archive, members, missing)
            if not edited:
                return None
            return _rewritten_copy(archive, tempfile.TemporaryFile, lambda member: edited.get(member.filename))
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error):
        return None


def _relationships_without(
    archive: zipfile.ZipFile, members: set[str], dropped: Callable[[str, str], bool]
) -> dict[str, bytes]:
    """The relationship parts of the package's `members` that name a part `dropped` tells (given
    the relationship part's name and the part's), written without those relationships."""
    edited: dict[str, bytes] = {}
    for name, owner_folder in _relationship_parts(members):
        relationships_name = posixpath.basename(name)
        owner = posixpath.join(owner_folder, relationships_name.removesuffix(".rels"))
        if relationships_name != ".rels" and owner not in members:
            continue  # the relationships of a part that is not there are never read
        root = _parsed(archive, name)
        if root is None:
            continue  # the reader reports it
        removed = [
            relationship
            for relationship in root
            if relationship.get("TargetMode") != "External"
            and not relationship.get("Type", "").endswith(_MAIN_PART_RELATIONSHIP)
            and relationship.get("Target")
            and dropped(name, _target_part(owner_folder, relationship.get("Target")))
        ]
        for relationship in removed:
            root.remove(relationship)
        if removed:
            edited[name] = etree.tostring(root, xml_declaration=True, encoding="UTF-8", standalone=True)
    return edited


def _relationship_parts(members: set[str]) -> Iterator[tuple[str, str]]:
    """The relationship parts among `members`, in name order, each with the folder of the part it belongs to."""
    for name in sorted(members):
        folder, relationships_name = posixpath.split(name)
        if posixpath.basename(folder) == "_rels" and relationships_name.endswith(".rels"):
            yield name, posixpath.dirname(folder)


def _target_part(owner_folder: str, target: str) -> str:
    return posixpath.normpath(posixpath.join("/" + owner_folder, target)).lstrip("/")


# Parts that hold none of a document's text: themes, styles, fonts and settings, slide masters,
# layouts and note and handout masters, properties and thumbnails. Readers load them all, so that
# a damaged one would refuse the whole file.
_TEXT_FREE_PART = re.compile(
    r"(?:.*/)?(?:theme/[^/]+|styles(?:WithEffects)?\.xml|fontTable\.xml|(?:web)?[sS]ettings\.xml"
    r"|(?:slideMasters|slideLayouts|notesMasters|handoutMasters)/[^/]+|presProps\.xml|viewProps\.xml|tableStyles\.xml)"
    r"|docProps/[^/]+",
    re.IGNORECASE,
)
_CONTENT_TYPES_PART = "[Content_Types].xml"
_PART_NAME_ATTRIBUTE = "PartName"


def readable_package(
    package: str | IO[bytes], source: str, logger: logging.Logger
) -> contextlib.AbstractContextManager[str | IO[bytes]]:
    """The package, or a temporary copy in which the readers find every part they can read: a
    member whose name differs only in letter case from the one relationships and content types
    give takes that name (part names compare without case), and a damaged part that holds no text
    (a bad checksum or truncated data, XML that does not parse) is left out with the relationships
    to it, with a warning naming the file and the part. A file that is not a readable ZIP is given
    as it is."""
    return _copy_or_given(package, _readable_copy(package, source, logger))


def _readable_copy(package: str | IO[bytes], source: str, logger: logging.Logger) -> IO[bytes] | None:
    try:
        with zipfile.ZipFile(package) as archive:
            members = [member for member in archive.infolist() if not member.is_dir()]
            renamed = _case_renamed_members(archive, {member.filename for member in members})
            damaged = {member.filename for member in members if _damaged_text_free_part(archive, member, source, logger)}
            if not renamed and not damaged:
                return None
            edited = _relationships_without(archive, {member.filename for member in members}, lambda _, part: part in damaged)
            return _rewritten_copy(
                archive, tempfile.TemporaryFile, lambda member: edited.get(member.filename), renamed=renamed, left_out=damaged
            )
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error):
        return None


def _case_renamed_members(archive: zipfile.ZipFile, members: set[str]) -> dict[str, str]:
    """The members to rename, each to the name that a relationship or a content type gives a
    part the package holds only under another letter case."""
    by_folded = {}
    for name in members:
        by_folded.setdefault(name.casefold(), []).append(name)
    renamed: dict[str, str] = {}
    for wanted in _named_parts(archive, members):
        if wanted in members or wanted in renamed.values():
            continue
        found = by_folded.get(wanted.casefold(), [])
        if len(found) == 1 and found[0] not in renamed:
            renamed[found[0]] = wanted
    return renamed


def _named_parts(archive: zipfile.ZipFile, members: set[str]) -> Iterator[str]:
    """The part names that the package's content types and relationships give."""
    if _CONTENT_TYPES_PART in members:
        root = _parsed(archive, _CONTENT_TYPES_PART)
        for override in () if root is None else root:
            if (part_name := override.get(_PART_NAME_ATTRIBUTE)) is not None:
                yield part_name.lstrip("/")
    for name, owner_folder in _relationship_parts(members):
        root = _parsed(archive, name)
        for relationship in () if root is None else root:
            if relationship.get("TargetMode") != "External" and (target := relationship.get("Target")):
                yield _target_part(owner_folder, target)


def _parsed(archive: zipfile.ZipFile, name: str) -> etree._Element | None:
    try:
        return etree.fromstring(archive.read(name), _RELATIONSHIPS_PARSER)
    except (etree.XMLSyntaxError, zipfile.BadZipFile, zlib.error, EOFError, KeyError):
        return None


def _damaged_text_free_part(archive: zipfile.ZipFile, member: zipfile.ZipInfo, source: str, logger: logging.Logger) -> bool:
    if not _TEXT_FREE_PART.fullmatch(member.filename):
        return False
    try:
        data = archive.read(member)
        if member.filename.lower().endswith(_XML_PART_SUFFIXES):
            etree.fromstring(data, _RELATIONSHIPS_PARSER)
    except (zipfile.BadZipFile, zlib.error, EOFError, etree.XMLSyntaxError) as error:
        logger.warning(
            f"Skipping the part {member.filename!r} of {source!r}, which cannot be read ({type(error).__name__}: {error}); "
            "it holds none of the text."
        )
        return True
    return False


# What a reader raises on a damaged package, wherever it is raised: a broken archive or part, a
# size the reader cannot allocate, a tree nested deeper than it can walk.
_PACKAGE_FAILURES: tuple[type[BaseException], ...] = (
    zipfile.BadZipFile, zlib.error, EOFError, OSError, etree.LxmlError, MemoryError, RecursionError,
)
# What a reader raises on a part or relationship missing or a tree of an unexpected shape; raised
# by this library's own code, they are faults of the library and pass as they are.
_READER_FAULTS: tuple[type[BaseException], ...] = (KeyError, IndexError, AttributeError, TypeError, ValueError)
_PACKAGE_FOLDER = os.path.dirname(os.path.abspath(kavo_ferrant.__file__)) + os.sep


@contextlib.contextmanager
def reader_failures_as(
    error_type: type[UnreadableFileError],
    source: str,
    component: str,
    library_errors: tuple[type[BaseException], ...] = (),
) -> Iterator[None]:
    """Raise a reader's failure on the file at `source` as `error_type`, naming the file and the
    cause, with the original as its cause. `library_errors` are the reader's own error types, or
    (`Exception`) all that the reader raises: what the library's own code raises passes as it is,
    as do the library's errors and the reader's on a path where there is no file."""
    try:
        yield
    except BaseFerrantError:
        raise
    except (*_PACKAGE_FAILURES, *_READER_FAULTS, *library_errors) as error:
        if not os.path.exists(source) or (not isinstance(error, _PACKAGE_FAILURES) and _raised_in_this_library(error)):
            raise
        # A reader may say of a file that is no ZIP at all that it finds no package there.
        cause = f"{type(error).__name__}: {error}" if zipfile.is_zipfile(source) else f"it is not a ZIP package ({type(error).__name__}: {error})"
        raise error_type(
            f"The file {source!r} cannot be read: {cause}. It may be damaged or not of the kind its name says; "
            "open it and save it again in the program that made it.",
            component=component,
            error=error,
        ) from error


def _raised_in_this_library(error: BaseException) -> bool:
    """Whether the innermost frame of the error's traceback is code of this library."""
    trace = error.__traceback__
    if trace is None:
        return False
    while trace.tb_next is not None:
        trace = trace.tb_next
    return os.path.abspath(trace.tb_frame.f_code.co_filename).startswith(_PACKAGE_FOLDER)
