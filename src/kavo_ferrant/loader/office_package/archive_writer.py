"""A ZIP archive written in memory from the members of another: a member given new bytes is
compressed again, every other one keeps its compressed bytes as the source file holds them, so
that a repair costs the parts it changed and one copy of the rest."""

from __future__ import annotations

import struct
import zipfile
import zlib
from dataclasses import dataclass
from typing import BinaryIO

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


@dataclass(frozen=True)
class ArchiveEntry:
    """A member of the written archive: `name`, the source `member` it comes from, and its new
    bytes, or None to keep the source's compressed bytes."""

    name: str
    member: zipfile.ZipInfo
    data: bytes | None = None


def write_archive(source: str, entries: list[ArchiveEntry]) -> bytes:
    """The archive of `entries` in their order. A member whose local header in `source` cannot be
    read is left out, as no reader could unpack it either."""
    out = bytearray()
    central: list[bytes] = []
    with open(source, "rb") as file:
        for entry in entries:
            written = _member(file, entry)
            if written is None:
                continue
            header, body, method, flags, crc, compressed, size = written
            offset = len(out)
            out += header + body
            central.append(_central_entry(entry, method, flags, crc, compressed, size, offset))
    _finish(out, central)
    return bytes(out)


def _member(file: BinaryIO, entry: ArchiveEntry) -> tuple[bytes, bytes, int, int, int, int, int] | None:
    name = entry.name.encode("utf-8")
    flags = _UTF8_NAME if not entry.name.isascii() else 0
    member = entry.member
    if entry.data is None:
        body = _stored_bytes(file, member)
        if body is None:
            return None
        method, crc, size = member.compress_type, member.CRC, member.file_size
        flags |= member.flag_bits & ~(_DATA_DESCRIPTOR | _UTF8_NAME)
    else:
        compressor = zlib.compressobj(_COMPRESSION_LEVEL, zlib.DEFLATED, -zlib.MAX_WBITS)
        body = compressor.compress(entry.data) + compressor.flush()
        method, crc, size = zipfile.ZIP_DEFLATED, zlib.crc32(entry.data), len(entry.data)
    time, date = _dos_time(member.date_time)
    header = _LOCAL_HEADER.pack(_LOCAL_SIGNATURE, _VERSION, flags, method, time, date, crc, len(body), size, len(name), 0)
    return header + name, body, method, flags, crc, len(body), size


def _stored_bytes(file: BinaryIO, member: zipfile.ZipInfo) -> bytes | None:
    """The member's compressed bytes as the source holds them, after its local header."""
    file.seek(member.header_offset)
    header = file.read(_LOCAL_HEADER.size)
    if len(header) < _LOCAL_HEADER.size or not header.startswith(_LOCAL_SIGNATURE):
        return None
    *_, name_length, extra_length = _LOCAL_HEADER.unpack(header)
    file.seek(name_length + extra_length, 1)
    body = file.read(member.compress_size)
    return body if len(body) == member.compress_size else None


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


def _finish(out: bytearray, central: list[bytes]) -> None:
    start = len(out)
    for entry in central:
        out += entry
    size, count = len(out) - start, len(central)
    if count > _MAX_16 or start > _MAX_32 or size > _MAX_32:
        record = len(out)
        out += _ZIP64_END_RECORD.pack(b"PK\x06\x06", _ZIP64_END_RECORD.size - 12, _ZIP64_VERSION, _ZIP64_VERSION, 0, 0, count, count, size, start)
        out += _ZIP64_LOCATOR.pack(b"PK\x06\x07", 0, record, 1)
        out += _END_RECORD.pack(b"PK\x05\x06", 0, 0, _MAX_16, _MAX_16, _MAX_32, _MAX_32, 0)
        return
    out += _END_RECORD.pack(b"PK\x05\x06", 0, 0, count, count, size, start, 0)


def _dos_time(date_time: tuple[int, int, int, int, int, int]) -> tuple[int, int]:
    year, month, day, hour, minute, second = date_time
    return hour << 11 | minute << 5 | second // 2, max(year - 1980, 0) << 9 | month << 5 | day
