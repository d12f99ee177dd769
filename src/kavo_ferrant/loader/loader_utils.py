"""Helpers that loaders share: the extension check, base metadata, table trimming and rendering,
image media items, the zip guard, the refusal of encrypted Office files, the transitional reading
of Strict Open XML packages, the skipping of missing parts and the wrapping of reader failures."""

from __future__ import annotations

import base64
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
from datetime import datetime
from typing import IO, Any, TypeVar

import olefile
from kavo_core.schema.multimodal import Media, MediaContentType, MediaType
from lxml import etree

from kavo_ferrant import _native
from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.loader.exceptions import (
    EncryptedFileError,
    PackageTooLargeError,
    TableTooLargeError,
    UnreadableFileError,
    UnsupportedFileExtensionError,
)
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.table_utils import TableTextTooLongError, markdown_pipe_table

_Operation = TypeVar("_Operation", bound=Callable[..., Any])

LOADED_DATETIME_FORMAT = "%Y-%m-%d %H:%M:%S"


def validate_file_extension(expected_extensions: str | list[str]) -> Callable[[_Operation], _Operation]:
    """Decorate a loader operation so that it rejects sources of another file type.

    The source is the first positional argument after the loader, else the keyword `source`;
    its extension is the text after its last ".", compared without regard to letter case.
    """
    accepted = expected_extensions if isinstance(expected_extensions, list) else [expected_extensions]
    accepted_upper = {extension.upper() for extension in accepted}

    def decorator(operation: _Operation) -> _Operation:
        @functools.wraps(operation)
        def checked(self: object, *args: Any, **kwargs: Any) -> Any:
            source = args[0] if args else kwargs["source"]
            extension = source.rsplit(".", 1)[-1]
            if extension.upper() not in accepted_upper:
                expected = ", ".join(entry.lower() for entry in accepted)
                raise UnsupportedFileExtensionError(
                    f"The file type {extension.lower()!r} is not supported. "
                    f"Please use a file of type: {expected}.",
                    component=type(self).__name__,
                )
            return operation(self, *args, **kwargs)

        return checked  # type: ignore[return-value]

    return decorator


def create_base_element_metadata(source: str, source_type: str) -> ElementMetadata:
    """Start the metadata of a loaded element; an existing file is recorded by its name alone."""
    if os.path.isfile(source):
        source = os.path.basename(source)
    return ElementMetadata(
        source=source,
        source_type=source_type,
        loaded_datetime=datetime.now().strftime(LOADED_DATETIME_FORMAT),
    )


def trim_table_empty_cells(table: list[list[str]]) -> list[list[str]]:
    """Return a copy of `table` without trailing blank cells and blank rows, padded to one width."""
    return _native.tables.trim_empty_cells(table)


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


def check_zip_package(
    path: str,
    limits: PackageLimits | None = None,
    *,
    streamed: Callable[[str], bool] | None = None,
    component: str | None = None,
) -> None:
    """Refuse a ZIP package whose central directory declares more than a reader should unpack,
    or whose XML parts would build more than `limits` allow; `streamed` tells the parts that the
    reader parses as a stream, without a tree, whose elements are not counted.

    A file that is not a readable ZIP passes, so that the reader reports it in its own terms.
    """
    refuse_encrypted_package(path)
    limits = limits or PackageLimits()
    try:
        with zipfile.ZipFile(path) as archive:
            members = archive.infolist()
            _check_declared_sizes(path, members, limits, component)
            built = [member for member in _xml_parts(members) if not (streamed and streamed(member.filename))]
            _check_elements(path, archive, built, limits.max_elements, component)
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error):
        return


def _xml_parts(members: list[zipfile.ZipInfo]) -> list[zipfile.ZipInfo]:
    return [member for member in members if member.filename.lower().endswith(_XML_PART_SUFFIXES)]


def _check_declared_sizes(path: str, members: list[zipfile.ZipInfo], limits: PackageLimits, component: str | None) -> None:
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
    for member in _xml_parts(members):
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
    "<"), counted as the part is unpacked: each piece ends before a "<", so no tag is cut."""
    count = 0
    carried = b""
    with archive.open(member) as part:
        while chunk := part.read(_PART_READ_SIZE):
            data = carried + chunk
            cut = data.rfind(b"<")
            piece, carried = (data[:cut], data[cut:]) if cut > 0 else (b"", data)
            count += _opened_tags(piece) if pattern is None else pattern.subn(b"", piece)[1]
    return count + (_opened_tags(carried) if pattern is None else pattern.subn(b"", carried)[1])


def _refuse_zip_member(path: str, member: zipfile.ZipInfo, reason: str, component: str | None = None) -> None:
    raise PackageTooLargeError(
        f"Refusing to read {path!r}: its member {member.filename!r} declares {member.file_size} "
        f"bytes uncompressed, {reason}. The file may be a zip bomb; check where it came from.",
        component=component,
    )


_OLE_SIGNATURE = b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1"
# The stream in which Word, Excel and PowerPoint keep a package saved with a password.
_ENCRYPTED_PACKAGE_STREAM = "EncryptedPackage"


def refuse_encrypted_package(path: str) -> None:
    """Refuse an Office file saved with a password or a rights-management protection: it is an
    OLE compound file whose stream holds the encrypted package, which no OOXML reader opens."""
    try:
        with open(path, "rb") as file:
            if file.read(len(_OLE_SIGNATURE)) != _OLE_SIGNATURE:
                return
        with olefile.OleFileIO(path) as container:
            encrypted = container.exists(_ENCRYPTED_PACKAGE_STREAM)
    except (OSError, ValueError, TypeError, IndexError, struct.error):
        return  # not a readable OLE file: the reader reports it
    if encrypted:
        raise EncryptedFileError(
            f"The file {path!r} is encrypted or password-protected, so its content cannot be read. "
            "Open it with its password, remove the protection, save it again and load the saved copy."
        )


# Strict Open XML names every namespace and relationship type of the transitional form under
# another root: "http://purl.oclc.org/ooxml/<area>/<name>" for ".../<area>/2006/<name>".
_STRICT_PACKAGE_MARK = b"http://purl.oclc.org/ooxml/officeDocument/relationships/officeDocument"
_STRICT_NAMESPACE = re.compile(rb"http://purl\.oclc\.org/ooxml/([A-Za-z]+)/")
_TRANSITIONAL_NAMESPACE = rb"http://schemas.openxmlformats.org/\1/2006/"
# A start or end tag; a quoted attribute value may hold ">".
_TAG = re.compile(rb"""<[^<>"']*(?:(?:"[^"]*"|'[^']*')[^<>"']*)*>""")


@contextlib.contextmanager
def transitional_package(path: str, *, in_memory: bool = False) -> Iterator[str | IO[bytes]]:
    """The package at `path`, or, when it is written in Strict Open XML (Word, Excel and PowerPoint
    save it so on request), a copy in the transitional namespaces that python-docx, python-pptx and
    openpyxl know: the two forms name the same elements under other namespaces. The copy is a
    temporary file, or held in memory when `in_memory` is set (the zip guard bounds its size).

    A file that is not a readable ZIP is given as it is, so that the reader reports it in its own terms.
    """
    copy = _transitional_copy(path, io.BytesIO if in_memory else tempfile.TemporaryFile)
    if copy is None:
        yield path
        return
    with copy:
        yield copy


def _transitional_copy(path: str, new_file: Callable[[], IO[bytes]]) -> IO[bytes] | None:
    try:
        with zipfile.ZipFile(path) as archive:
            if _STRICT_PACKAGE_MARK not in _package_relationships(archive):
                return None
            return _rewritten_copy(archive, new_file, functools.partial(_transitional_member, archive))
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error):
        return None


def _package_relationships(archive: zipfile.ZipFile) -> bytes:
    try:
        return archive.read("_rels/.rels")
    except KeyError:
        return b""


def _transitional_member(archive: zipfile.ZipFile, member: zipfile.ZipInfo) -> bytes | None:
    if not member.filename.lower().endswith(_XML_PART_SUFFIXES):
        return None
    return _transitional_names(archive.read(member))


def _rewritten_copy(
    archive: zipfile.ZipFile, new_file: Callable[[], IO[bytes]], rewrite: Callable[[zipfile.ZipInfo], bytes | None]
) -> IO[bytes]:
    """A copy of the package in a new file, read from its start: each member as `rewrite` gives
    it, or as it is where that gives None."""
    copy = new_file()
    try:
        with zipfile.ZipFile(copy, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as target:
            for member in archive.infolist():
                if member.is_dir():
                    continue
                rewritten = rewrite(member)
                if rewritten is not None:
                    target.writestr(member.filename, rewritten)
                else:
                    with archive.open(member) as source, target.open(member.filename, "w") as destination:
                        shutil.copyfileobj(source, destination)
    except BaseException:
        copy.close()
        raise
    copy.seek(0)
    return copy


# A package without its main part cannot be read at all; the reader says so in its own terms.
_MAIN_PART_RELATIONSHIP = "/officeDocument"
_RELATIONSHIPS_PARSER = etree.XMLParser(resolve_entities=False, no_network=True)


@contextlib.contextmanager
def without_missing_parts(
    package: str | IO[bytes], source: str, logger: logging.Logger
) -> Iterator[str | IO[bytes]]:
    """The package, or, where its relationships name parts that it does not hold, a temporary copy
    without those relationships, each dropped with a warning naming the file and the part: a reader
    that loads every part a relationship names would give up on the whole package at the first
    missing one. A file that is not a readable ZIP is given as it is."""
    copy = _copy_without_missing_parts(package, source, logger)
    if copy is None:
        yield package
        return
    with copy:
        yield copy


def _copy_without_missing_parts(package: str | IO[bytes], source: str, logger: logging.Logger) -> IO[bytes] | None:
    try:
        with zipfile.ZipFile(package) as archive:
            edited = _relationships_without_missing_parts(archive, source, logger)
            if not edited:
                return None
            return _rewritten_copy(archive, tempfile.TemporaryFile, lambda member: edited.get(member.filename))
    except (zipfile.BadZipFile, OSError, EOFError, zlib.error):
        return None


def _relationships_without_missing_parts(archive: zipfile.ZipFile, source: str, logger: logging.Logger) -> dict[str, bytes]:
    """The relationship parts that name missing parts, written without those relationships."""
    members = set(archive.namelist())
    edited: dict[str, bytes] = {}
    for name in sorted(members):
        folder, relationships_name = posixpath.split(name)
        if posixpath.basename(folder) != "_rels" or not relationships_name.endswith(".rels"):
            continue
        owner_folder = posixpath.dirname(folder)
        owner = posixpath.join(owner_folder, relationships_name.removesuffix(".rels"))
        if relationships_name != ".rels" and owner not in members:
            continue  # the relationships of a part that is not there are never read
        try:
            root = etree.fromstring(archive.read(name), _RELATIONSHIPS_PARSER)
        except etree.XMLSyntaxError:
            continue  # the reader reports it
        missing = [
            (relationship, part)
            for relationship in root
            if relationship.get("TargetMode") != "External"
            and not relationship.get("Type", "").endswith(_MAIN_PART_RELATIONSHIP)
            and relationship.get("Target")
            and (part := posixpath.normpath(posixpath.join("/" + owner_folder, relationship.get("Target"))).lstrip("/")) not in members
        ]
        for relationship, part in missing:
            logger.warning(f"Skipping the part {part!r} of {source!r}: {name!r} names it, but the package does not hold it.")
            root.remove(relationship)
        if missing:
            edited[name] = etree.tostring(root, xml_declaration=True, encoding="UTF-8", standalone=True)
    return edited


# What readers raise on a damaged package: a broken archive or part, a part or relationship
# missing, a tree of an unexpected shape, a size the reader cannot allocate.
_READER_FAILURES: tuple[type[BaseException], ...] = (
    zipfile.BadZipFile, zlib.error, EOFError, OSError, KeyError, IndexError, AttributeError, TypeError,
    ValueError, etree.LxmlError, MemoryError, RecursionError,
)


@contextlib.contextmanager
def reader_failures_as(
    error_type: type[UnreadableFileError], source: str, component: str, library_errors: tuple[type[BaseException], ...] = ()
) -> Iterator[None]:
    """Raise a reader's failure on the file at `source` as `error_type`, naming the file and the
    cause, with the original as its cause; the library's own errors, and the reader's on a path
    where there is no file, pass as they are."""
    try:
        yield
    except BaseFerrantError:
        raise
    except (*_READER_FAILURES, *library_errors) as error:
        if not os.path.exists(source):
            raise
        # A reader may say of a file that is no ZIP at all that it finds no package there.
        cause = f"{type(error).__name__}: {error}" if zipfile.is_zipfile(source) else f"it is not a ZIP package ({type(error).__name__}: {error})"
        raise error_type(
            f"The file {source!r} cannot be read: {cause}. It may be damaged or not of the kind its name says; "
            "open it and save it again in the program that made it.",
            component=component,
            error=error,
        ) from error


def _transitional_names(data: bytes) -> bytes:
    """The part with its Strict namespaces and relationship types in the transitional form; only
    names inside tags change, a namespace written in the text stays as it is."""

    def rename(found: re.Match[bytes]) -> bytes:
        tag_start = data.rfind(b"<", 0, found.start())
        tag = _TAG.match(data, tag_start) if tag_start >= 0 else None
        return found.expand(_TRANSITIONAL_NAMESPACE) if tag is not None and tag.end() > found.start() else found.group()

    return _STRICT_NAMESPACE.sub(rename, data)


def image_media_item(image_bytes: bytes) -> dict[str, Any]:
    """A base64 image media item; the record gives itself its id."""
    return Media(
        media_type=MediaType.IMAGE,
        media_content=base64.b64encode(image_bytes).decode("ascii"),
        media_content_type=MediaContentType.BASE64,
    ).model_dump()


def markdown_table(grid: list[list[str]]) -> str:
    """A grid as the house Markdown table, headed by the column positions from 0, each row led by
    its position from 0; cells stand as they are written."""
    return markdown_pipe_table(grid)


# A table as a loader writes it: its slots (rows times columns of its extent) and the characters of
# its Markdown text, the padding of every cell to its column's widest included. The defaults of the
# loaders' `max_table_cells` and `max_table_characters`.
MAX_TABLE_CELLS = 5_000_000
MAX_TABLE_CHARACTERS = 32_000_000


def check_table_cells(table: str, cells: int, what: str, limit: int, component: str) -> None:
    """Refuse a table of more slots than `limit`; `table` names it ("The sheet 'S' of 'f.xlsx'")
    and `what` says how it comes to `cells` ("a table of 3 rows by 4 columns")."""
    if cells > limit:
        raise TableTooLargeError(
            f"{table} makes {what}, {cells} cells, above the limit of {limit} cells per table "
            "(max_table_cells). Remove far-away cells or merged ranges, or split the table.",
            component=component,
        )


def bounded_markdown_table(
    rows: list[list[Any]], table: str, limit: int, component: str, headers: list[Any] | None = None
) -> str:
    """`markdown_pipe_table` of `rows`, refused before it is written when its text would pass
    `limit` characters; `table` names the table in the error."""
    try:
        return markdown_pipe_table(rows, headers=headers, max_characters=limit)
    except TableTextTooLongError as error:
        raise TableTooLargeError(
            f"{table} would be written as {error.length} characters of Markdown, above the limit of {limit} "
            "characters per table (max_table_characters). Shorten its longest cells, or split the table.",
            component=component,
        ) from error
