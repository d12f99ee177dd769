"""A ZIP archive written to a stream from the members of another: a member given new bytes is
compressed again, every other one keeps its compressed bytes as the source file holds them,
copied piece by piece, so that a repair costs the parts it changed and one copy of the rest,
which is never held in memory whole."""

from __future__ import annotations

import struct
import zipfile
import zlib
from dataclasses import dataclass
from typing import BinaryIO

from kavo_ferrant.loader.loader_sources import file_size, opened_file

_LOCAL_HEADER = struct.Struct("<4s5H3L2H")
_CENTRAL_HEADER = struct.Struct("<4s6H3L5H2L")
_END_RECORD = struct.Struct("<4s4H2LH")
_ZIP64_END_RECORD = struct.Struct("<4sQ2H2L4Q")
_ZIP64_LOCATOR = struct.Struct("<4sLQL")
_ZIP64_OFFSET_FIELD = struct.Struct("<2HQ")
_LOCAL_SIGNATURE = b"PK\x03\x04"
_VERSION = 20
_ZIP64_VERSION = 45
_UTF8_NAME = 0x800
_DATA_DESCRIPTOR = 0x08
_MAX_16 = 0xFFFF
_MAX_32 = 0xFFFFFFFF
# Fast over small: the archive lives only while a reader reads it.
_COMPRESSION_LEVEL = 1
_COPY_PIECE_SIZE = 1 << 20


@dataclass(frozen=True)
class ArchiveEntry:
    """A member of the written archive: `name`, the source `member` it comes from, and its new
    bytes, or None to keep the source's compressed bytes."""

    name: str
    member: zipfile.ZipInfo
    data: bytes | None = None


def write_archive(source: str, entries: list[ArchiveEntry], out: BinaryIO) -> None:
    """Write the archive of `entries`, in their order, to `out`, an empty stream. A member whose local header or data in `source` cannot be read whole is left out, as no reader
    could unpack it either."""
    central: list[bytes] = []
    offset = 0
    with opened_file(source) as file:
        source_size = file_size(source)
        for entry in entries:
            written = _write_member(file, source_size, entry, out)
            if written is None:
                continue
            length, method, flags, crc, compressed, size = written
            central.append(_central_entry(entry, method, flags, crc, compressed, size, offset))
            offset += length
    _finish(out, offset, central)


def _write_member(file: BinaryIO, source_size: int, entry: ArchiveEntry, out: BinaryIO) -> tuple[int, int, int, int, int, int] | None:
    """Write the member's local header and data; its length in the archive and the fields of its
    directory entry, or None where its stored bytes cannot be read."""
    name = entry.name.encode("utf-8")
    flags = _UTF8_NAME if not entry.name.isascii() else 0
    member = entry.member
    body = b""
    if entry.data is None:
        start = _stored_start(file, source_size, member)
        if start is None:
            return None
        method, crc, size, compressed = member.compress_type, member.CRC, member.file_size, member.compress_size
        flags |= member.flag_bits & ~(_DATA_DESCRIPTOR | _UTF8_NAME)
    else:
        compressor = zlib.compressobj(_COMPRESSION_LEVEL, zlib.DEFLATED, -zlib.MAX_WBITS)
        body = compressor.compress(entry.data) + compressor.flush()
        method, crc, size, compressed = zipfile.ZIP_DEFLATED, zlib.crc32(entry.data), len(entry.data), len(body)
    time, date = _dos_time(member.date_time)
    header = _LOCAL_HEADER.pack(_LOCAL_SIGNATURE, _VERSION, flags, method, time, date, crc, compressed, size, len(name), 0)
    out.write(header + name)
    if entry.data is None:
        file.seek(start)
        _copy(file, out, compressed)
    else:
        out.write(body)
    return len(header) + len(name) + compressed, method, flags, crc, compressed, size


def _stored_start(file: BinaryIO, source_size: int, member: zipfile.ZipInfo) -> int | None:
    """Where the member's compressed bytes start in the source, after its local header; None
    where the header is not one or the bytes run past the end of the file."""
    file.seek(member.header_offset)
    header = file.read(_LOCAL_HEADER.size)
    if len(header) < _LOCAL_HEADER.size or not header.startswith(_LOCAL_SIGNATURE):
        return None
    *_, name_length, extra_length = _LOCAL_HEADER.unpack(header)
    start = member.header_offset + _LOCAL_HEADER.size + name_length + extra_length
    return start if start + member.compress_size <= source_size else None


def _copy(file: BinaryIO, out: BinaryIO, length: int) -> None:
    """Copy `length` bytes from the file's current position, a piece at a time."""
    while length > 0:
        piece = file.read(min(length, _COPY_PIECE_SIZE))
        if not piece:
            raise EOFError("the package ended while one of its members was copied")
        out.write(piece)
        length -= len(piece)


def _central_entry(entry: ArchiveEntry, method: int, flags: int, crc: int, compressed: int, size: int, offset: int) -> bytes:
    name = entry.name.encode("utf-8")
    extra = b""
    version = _VERSION
    if offset > _MAX_32:
        extra = _ZIP64_OFFSET_FIELD.pack(1, 8, offset)
        offset, version = _MAX_32, _ZIP64_VERSION
    time, date = _dos_time(entry.member.date_time)
    return _CENTRAL_HEADER.pack(
        b"PK\x01\x02", version, version, flags, method, time, date, crc, compressed, size,
        len(name), len(extra), 0, 0, 0, entry.member.external_attr, offset,
    ) + name + extra


def _finish(out: BinaryIO, start: int, central: list[bytes]) -> None:
    """Write the central directory, which starts at `start`, and its end records."""
    directory = b"".join(central)
    out.write(directory)
    size, count = len(directory), len(central)
    if count > _MAX_16 or start > _MAX_32 or size > _MAX_32:
        record = start + size
        out.write(_ZIP64_END_RECORD.pack(b"PK\x06\x06", _ZIP64_END_RECORD.size - 12, _ZIP64_VERSION, _ZIP64_VERSION, 0, 0, count, count, size, start))
        out.write(_ZIP64_LOCATOR.pack(b"PK\x06\x07", 0, record, 1))
        out.write(_END_RECORD.pack(b"PK\x05\x06", 0, 0, _MAX_16, _MAX_16, _MAX_32, _MAX_32, 0))
        return
    out.write(_END_RECORD.pack(b"PK\x05\x06", 0, 0, count, count, size, start, 0))


def _dos_time(date_time: tuple[int, int, int, int, int, int]) -> tuple[int, int]:
    year, month, day, hour, minute, second = date_time
    return hour << 11 | minute << 5 | second // 2, max(year - 1980, 0) << 9 | month << 5 | day
