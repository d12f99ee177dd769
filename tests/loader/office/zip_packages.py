"""Rewrites of real Office packages into hostile ones: zip bombs, understated sizes, entity bombs."""

from __future__ import annotations

import struct
import zipfile
import zlib
from collections.abc import Iterable
from dataclasses import dataclass
from pathlib import Path

PADDING_CHUNK = 1 << 20

# Ten levels of ten references: 10**9 copies of "lol" once expanded.
ENTITY_BOMB_DTD = (
    '<!DOCTYPE bomb [<!ENTITY lol0 "lol">'
    + "".join(f'<!ENTITY lol{level} "{f"&lol{level - 1};" * 10}">' for level in range(1, 10))
    + "]>"
)
ENTITY_BOMB_REFERENCE = "&lol9;"


@dataclass
class _Member:
    name: str
    crc: int
    size: int
    chunks: list[bytes]
    repeats: int = 1  # the chunks between the first and the last are written this many times

    @property
    def compressed_size(self) -> int:
        first, middle, last = self.chunks
        return len(first) + len(middle) * self.repeats + len(last)

    def stream(self) -> Iterable[bytes]:
        first, middle, last = self.chunks
        yield first
        for _ in range(self.repeats):
            yield middle
        yield last


def _deflated(name: str, data: bytes, padding: int) -> _Member:
    """`data` followed by `padding` spaces, deflated so that the spaces cost about 1 KiB per MiB."""
    compressor = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    first = compressor.compress(data) + compressor.flush(zlib.Z_FULL_FLUSH)
    repeats, rest = divmod(padding, PADDING_CHUNK)
    assert rest == 0, "padding comes in whole MiB"
    chunk = b" " * PADDING_CHUNK
    # A full flush resets the compressor, so every further chunk deflates to the same bytes.
    middle = compressor.compress(chunk) + compressor.flush(zlib.Z_FULL_FLUSH) if repeats else b""
    last = compressor.flush(zlib.Z_FINISH)
    crc = zlib.crc32(data)
    for _ in range(repeats):
        crc = zlib.crc32(chunk, crc)
    return _Member(name, crc, len(data) + padding, [first, middle, last], repeats)


def rewrite_package(
    source: str | Path,
    target: str | Path,
    *,
    padding: dict[str, int] | None = None,
    declared_sizes: dict[str, int] | None = None,
    replace: dict[str, bytes] | None = None,
) -> str:
    """Copy a package, padding members with spaces, replacing their bytes, or declaring sizes
    other than their real ones in both headers."""
    padding, declared_sizes, replace = padding or {}, declared_sizes or {}, replace or {}
    with zipfile.ZipFile(source) as archive:
        missing = (padding.keys() | declared_sizes.keys() | replace.keys()) - set(archive.namelist())
        assert not missing, f"no members {sorted(missing)} in {source}"
        members = [
            _deflated(info.filename, replace.get(info.filename, archive.read(info)), padding.get(info.filename, 0))
            for info in archive.infolist()
        ]
    central = []
    with open(target, "wb") as out:
        for member in members:
            offset = out.tell()
            size = declared_sizes.get(member.name, member.size)
            name = member.name.encode()
            out.write(struct.pack("<4s5H3L2H", b"PK\x03\x04", 20, 0, 8, 0, 0x21, member.crc,
                                  member.compressed_size, size, len(name), 0) + name)
            for block in member.stream():
                out.write(block)
            central.append(struct.pack("<4s6H3L5H2L", b"PK\x01\x02", 20, 20, 0, 8, 0, 0x21, member.crc,
                                       member.compressed_size, size, len(name), 0, 0, 0, 0, 0, offset) + name)
        directory_offset = out.tell()
        directory = b"".join(central)
        out.write(directory)
        out.write(struct.pack("<4s4H2LH", b"PK\x05\x06", 0, 0, len(central), len(central), len(directory),
                              directory_offset, 0))
    return str(target)


def with_entity_bomb(xml: bytes, text: bytes) -> bytes:
    """The part with the entity bomb declared and `text`, which must occur in it, replaced by a
    reference to the bomb."""
    assert text in xml, f"{text!r} is not in the part"
    declaration_end = xml.index(b"?>") + 2 if xml.startswith(b"<?xml") else 0
    return (
        xml[:declaration_end] + ENTITY_BOMB_DTD.encode() + xml[declaration_end:].replace(text, ENTITY_BOMB_REFERENCE.encode(), 1)
    )
