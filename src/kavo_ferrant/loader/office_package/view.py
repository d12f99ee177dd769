"""One view of an Office package for the DOCX, PPTX and XLSX readers: the archive opened once
(its central directory read once), checked by the guard, its members held in one part map (name
to member, or to the bytes a repair gave it) that the repairs edit and the readers read. Part
names compare without regard to letter case, as the Open Packaging rules say."""

from __future__ import annotations

import contextlib
import io
import zipfile
import zlib
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from typing import IO

from kavo_ferrant.loader.office_package.guard import PackageLimits, check_package, parsed_parts, refuse_encrypted_package

_ARCHIVE_FAILURES = (zipfile.BadZipFile, OSError, EOFError, zlib.error)


@dataclass
class _Part:
    member: zipfile.ZipInfo
    position: int
    holds_xml: bool
    data: bytes | None = None


class PackageView:
    """The parts of an open package by name, read through `rewrite` where one is set (it applies
    to the XML parts as the package holds them). It offers what the readers take from a
    `zipfile.ZipFile` (`read`, `open`, `namelist`, `filename`), so that each reads this view and
    never the file again; `close` leaves the archive to the view's owner."""

    def __init__(self, archive: zipfile.ZipFile, source: str, xml_parts: set[str]) -> None:
        self.archive = archive
        self.filename = source
        self.rewrite: Callable[[bytes], bytes] | None = None
        self._parts: dict[str, _Part] = {}
        self._folded: dict[str, list[str]] = {}
        # The names in the order of the members, None where a part was dropped or a later
        # member of the same name took its place (zipfile reads the last of such members).
        self._order: list[str | None] = []
        for member in archive.infolist():
            if not member.is_dir():
                self._add(member.filename, member, member.filename in xml_parts)

    def _add(self, name: str, member: zipfile.ZipInfo, holds_xml: bool) -> None:
        if name in self._parts:
            self._order[self._parts[name].position] = None
        else:
            self._folded.setdefault(name.casefold(), []).append(name)
        self._parts[name] = _Part(member, len(self._order), holds_xml)
        self._order.append(name)

    def namelist(self) -> list[str]:
        """The part names in the order of the package's members."""
        return [name for name in self._order if name is not None]

    def resolve(self, name: str) -> str | None:
        """The name of the part `name` stands for: the part of that very name, else the one part
        whose name differs from it in letter case only; None where there is neither."""
        if name in self._parts:
            return name
        found = self._folded.get(name.casefold(), [])
        return found[0] if len(found) == 1 else None

    def holds_exactly(self, name: str) -> bool:
        return name in self._parts

    def same_but_case(self, name: str) -> list[str]:
        """The parts whose names differ from `name` in letter case at most."""
        return list(self._folded.get(name.casefold(), []))

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self.resolve(name) is not None

    def read(self, name: str | zipfile.ZipInfo, pwd: bytes | None = None) -> bytes:
        part = self._part(name)
        if part.data is not None:
            return part.data
        data = self.archive.read(part.member)
        # Rewritten on every read, so that no more than the part being read is held twice.
        return self.rewrite(data) if self.rewrite is not None and part.holds_xml else data

    def open(self, name: str | zipfile.ZipInfo, mode: str = "r", pwd: bytes | None = None) -> IO[bytes]:
        if mode != "r":
            raise ValueError(f"The package view is read-only; it cannot be opened with mode {mode!r}.")
        part = self._part(name)
        if part.data is None and (self.rewrite is None or not part.holds_xml):
            return self.archive.open(part.member)
        return io.BytesIO(self.read(name))

    def close(self) -> None:
        """Readers close what they read from; the view's owner closes the archive."""

    def replace(self, name: str, data: bytes) -> None:
        self._parts[name].data = data

    def rename(self, name: str, new_name: str) -> None:
        """Give the part `name` the name `new_name`, which differs from it in letter case only."""
        folded = self._folded[name.casefold()]
        folded[folded.index(name)] = new_name
        part = self._parts[new_name] = self._parts.pop(name)
        self._order[part.position] = new_name

    def drop(self, name: str) -> None:
        self._order[self._parts.pop(name).position] = None
        self._folded[name.casefold()].remove(name)

    def _part(self, name: str | zipfile.ZipInfo) -> _Part:
        wanted = name.filename if isinstance(name, zipfile.ZipInfo) else name
        found = self.resolve(wanted)
        if found is None:
            raise KeyError(f"There is no item named {wanted!r} in the archive")
        return self._parts[found]


@contextlib.contextmanager
def open_package(
    path: str,
    limits: PackageLimits | None = None,
    *,
    streamed: Callable[[str], bool] | None = None,
    component: str | None = None,
) -> Iterator[PackageView | str]:
    """The package at `path` as one view, after refusing an encrypted Office file and a package
    that the guard finds would unpack or build more than `limits` allow (see `check_package`).

    A file that is not a readable ZIP is given as its path, so that the reader reports it in its
    own terms; so are the members the guard cannot unpack."""
    refuse_encrypted_package(path)
    try:
        archive = zipfile.ZipFile(path)
    except _ARCHIVE_FAILURES:
        archive = None
    if archive is None:
        yield path
        return
    with archive:
        members = archive.infolist()
        xml_parts = parsed_parts(archive, members)
        check_package(archive, path, members, xml_parts, limits, streamed=streamed, component=component)
        yield PackageView(archive, path, {member.filename for member in xml_parts})
