"""One view of an Office package for the DOCX, PPTX and XLSX loaders: the archive opened once
(its central directory read once), checked by the guard, its members held in one part map that
the repairs edit. Part names compare without regard to letter case, as the Open Packaging rules
say. The readers get the file itself where no repair changed it, else one archive written from
the view once, into memory up to a size and into a temporary file past it."""

from __future__ import annotations

import contextlib
import tempfile
import zipfile
import zlib
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from typing import BinaryIO

from kavo_ferrant.loader.exceptions import TemporaryFolderError
from kavo_ferrant.loader.loader_sources import CheckedSource, opened_file, reading_path
from kavo_ferrant.loader.office_package.archive_writer import ArchiveEntry, write_archive
from kavo_ferrant.loader.office_package.guard import PackageLimits, check_package, parsed_parts, refuse_encrypted_package

_ARCHIVE_FAILURES = (zipfile.BadZipFile, OSError, EOFError, zlib.error)
# A repaired archive up to this size stays in memory; a larger one goes to a temporary file.
_IN_MEMORY_ARCHIVE_SIZE = 32 << 20


@dataclass
class _Part:
    name: str
    member: zipfile.ZipInfo
    position: int
    holds_xml: bool
    data: bytes | None = None


class PackageView:
    """The parts of an open package by name, read through `rewrite` where one is set (it applies
    to the XML parts as the package holds them).

    The one map holds, by case-folded name, the parts of each spelling; a later member of the same
    name takes the place of an earlier one, as zipfile reads the last of such members."""

    def __init__(self, archive: zipfile.ZipFile, source: str, xml_parts: set[str]) -> None:
        self.archive = archive
        self.filename = source
        self.rewrite: Callable[[bytes], bytes] | None = None
        self._edited = False
        self._written: list[_RepairedArchive | BinaryIO] = []
        self._parts: dict[str, dict[str, _Part]] = {}
        for position, member in enumerate(archive.infolist()):
            if not member.is_dir():
                name = member.filename
                self._parts.setdefault(name.casefold(), {})[name] = _Part(name, member, position, name in xml_parts)

    @property
    def changed(self) -> bool:
        """Whether a repair changed the package."""
        return self._edited or self.rewrite is not None

    def namelist(self) -> list[str]:
        """The part names in the order of the package's members."""
        return [part.name for part in self._in_order()]

    def resolve(self, name: str) -> str | None:
        """The name of the part `name` stands for: the part of that very name, else the one part
        whose name differs from it in letter case only; None where there is neither."""
        spellings = self._parts.get(name.casefold(), {})
        if name in spellings:
            return name
        return next(iter(spellings)) if len(spellings) == 1 else None

    def holds_exactly(self, name: str) -> bool:
        return name in self._parts.get(name.casefold(), {})

    def same_but_case(self, name: str) -> list[str]:
        """The parts whose names differ from `name` in letter case at most."""
        return list(self._parts.get(name.casefold(), {}))

    def __contains__(self, name: object) -> bool:
        return isinstance(name, str) and self.resolve(name) is not None

    def read(self, name: str) -> bytes:
        part = self._part(name)
        if part.data is not None:
            return part.data
        data = self.archive.read(part.member)
        # Rewritten on every read, so that no more than the part being read is held twice.
        return self.rewrite(data) if self.rewrite is not None and part.holds_xml else data

    def replace(self, name: str, data: bytes) -> None:
        self._part(name).data = data
        self._edited = True

    def rename(self, name: str, new_name: str) -> None:
        """Give the part `name` the name `new_name`, which differs from it in letter case only."""
        spellings = self._parts[name.casefold()]
        part = spellings.pop(name)
        part.name = new_name
        spellings[new_name] = part
        self._edited = True

    def drop(self, name: str) -> None:
        spellings = self._parts[name.casefold()]
        del spellings[name]
        if not spellings:
            del self._parts[name.casefold()]
        self._edited = True

    def for_reader(self) -> str | BinaryIO:
        """What a reader opens: the file where no repair changed the package, else the repaired
        package as one archive, whose unchanged members keep their compressed bytes; it lives
        until the view is closed."""
        if not self.changed:
            if not isinstance(self.filename, CheckedSource):
                return self.filename
            # The file the door opened, as a stream that bears its name: a reader may judge a path by
            # its extension.
            opened = opened_file(self.filename)
            self._written.append(opened)
            return opened
        written = _RepairedArchive(self.filename)
        self._written.append(written)
        write_archive(self.filename, [self._entry(part) for part in self._in_order()], written)
        written.seek(0)
        return written

    def close(self) -> None:
        """Free the archives written for the readers."""
        for written in self._written:
            written.close()
        self._written.clear()

    def _entry(self, part: _Part) -> ArchiveEntry:
        data = part.data
        if data is None and self.rewrite is not None and part.holds_xml:
            stored = self.archive.read(part.member)
            rewritten = self.rewrite(stored)
            data = None if rewritten == stored else rewritten
        return ArchiveEntry(part.name, part.member, data)

    def _in_order(self) -> list[_Part]:
        return sorted((part for spellings in self._parts.values() for part in spellings.values()), key=lambda part: part.position)

    def _part(self, name: str) -> _Part:
        found = self.resolve(name)
        if found is None:
            raise KeyError(f"There is no item named {name!r} in the archive")
        return self._parts[found.casefold()][found]


class _RepairedArchive(tempfile.SpooledTemporaryFile):
    """A repaired package as its reader reads it, named as the file it was repaired from, so that
    what a reader says of it names that file. What the temporary folder refuses (no space, no
    permission) is raised as the machine's error naming the folder, never as the file's."""

    def __init__(self, source: str) -> None:
        super().__init__(max_size=_IN_MEMORY_ARCHIVE_SIZE)
        self._source = source

    @property
    def name(self) -> str:
        return self._source

    def write(self, data: bytes) -> int:  # type: ignore[override]
        with self._in_temporary_folder():
            return super().write(data)

    def seek(self, offset: int, whence: int = 0) -> int:
        with self._in_temporary_folder():
            return super().seek(offset, whence)

    def close(self) -> None:
        with self._in_temporary_folder():
            super().close()

    @contextlib.contextmanager
    def _in_temporary_folder(self) -> Iterator[None]:
        try:
            yield
        except OSError as error:
            folder = _temporary_folder()
            raise TemporaryFolderError(
                error.errno,
                f"The repaired copy of {self._source!r} cannot be written to the temporary folder "
                f"({error.strerror or error}); free space there or give TMPDIR a folder with room and write access",
                folder,
            ) from error


def _temporary_folder() -> str:
    try:
        return tempfile.gettempdir()
    except OSError:
        return tempfile.tempdir or "the temporary folder"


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
    file = archive = None
    try:
        file = opened_file(path)
        archive = zipfile.ZipFile(file)
    except _ARCHIVE_FAILURES:
        if file is not None:
            file.close()
        archive = None
    if file is None or archive is None:
        yield reading_path(path)
        return
    with file, archive:
        members = archive.infolist()
        xml_parts = parsed_parts(archive, members)
        check_package(archive, path, members, xml_parts, limits, streamed=streamed, component=component)
        view = PackageView(archive, path, {member.filename for member in xml_parts})
        try:
            yield view
        finally:
            view.close()
