"""What the third-party readers raise on a damaged file, raised as the loader's own error that names
the file and the cause."""

from __future__ import annotations

import contextlib
import os
import zipfile
import zlib
from collections.abc import Callable, Iterator
from dataclasses import dataclass
from typing import BinaryIO

from lxml import etree

import kavo_ferrant
from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.loader.exceptions import EncryptedFileError, TemporaryFolderError, UnreadableFileError
from kavo_ferrant.loader.loader_sources import is_regular_file, named_as_given, opened_file

# What a reader raises on a damaged package, wherever it is raised: a broken archive or part, a
# size the reader cannot allocate, a tree nested deeper than it can walk.
_PACKAGE_FAILURES: tuple[type[BaseException], ...] = (
    zipfile.BadZipFile, zlib.error, EOFError, OSError, etree.LxmlError, MemoryError, RecursionError,
)
# What a reader raises on a part or relationship missing or a tree of an unexpected shape; raised
# by this library's own code, they are faults of the library and pass as they are.
_READER_FAULTS: tuple[type[BaseException], ...] = (KeyError, IndexError, AttributeError, TypeError, ValueError)
_PACKAGE_FOLDER = os.path.dirname(os.path.abspath(kavo_ferrant.__file__)) + os.sep
# Readers find a PDF's header within its first kilobyte.
_PDF_HEADER_WINDOW = 1024


@dataclass(frozen=True)
class FileKind:
    """What a reader expects a file to be: its name in messages, and the check of a file's first bytes."""

    name: str
    recognises: Callable[[str], bool]


def _starts_as_pdf(file: BinaryIO) -> bool:
    return b"%PDF-" in file.read(_PDF_HEADER_WINDOW)


def _regular_and(test: Callable[[BinaryIO], bool]) -> Callable[[str], bool]:
    """`test` of a regular file, read as the door opened it; what is not one is not opened (a pipe would
    block the opening)."""

    def recognises(path: str) -> bool:
        if not is_regular_file(path):
            return False
        try:
            with opened_file(path) as file:
                return test(file)
        except OSError:
            return False

    return recognises


ZIP_PACKAGE = FileKind("a ZIP package", _regular_and(zipfile.is_zipfile))
PDF_FILE = FileKind("a PDF", _regular_and(_starts_as_pdf))


def encrypted_file_error(source: str, component: str | None = None) -> EncryptedFileError:
    """The loader's error for a file that only its password opens."""
    return EncryptedFileError(
        f"The file {source!r} is encrypted or password-protected, so its content cannot be read. "
        "Open it with its password, remove the protection, save it again and load the saved copy.",
        component=component,
    )


@contextlib.contextmanager
def reader_failures_as(
    error_type: type[UnreadableFileError],
    source: str,
    component: str,
    library_errors: tuple[type[BaseException], ...] = (),
    kind: FileKind = ZIP_PACKAGE,
) -> Iterator[None]:
    """Raise a reader's failure on the file at `source` as `error_type`, naming the file and the
    cause, with the original as its cause. `library_errors` are the reader's own error types, or
    (`Exception`) all that the reader raises: what the library's own code raises passes as it is,
    as do the library's errors and the reader's on a path where there is no file. A file that is
    not of the `kind` the reader expects is said to be so."""
    try:
        yield
    except (BaseFerrantError, TemporaryFolderError):
        raise
    except (*_PACKAGE_FAILURES, *_READER_FAULTS, *library_errors) as error:
        if not os.path.exists(source) or (not isinstance(error, _PACKAGE_FAILURES) and _raised_in_this_library(error)):
            raise
        raise reader_failure_error(error_type, source, component, error, kind) from error


@contextlib.contextmanager
def read_failures_as(error_type: type[UnreadableFileError], source: str, component: str) -> Iterator[None]:
    """Raise the system's refusal to read the opened file at `source` as `error_type`, naming the file and
    the system's reason, with the original as its cause."""
    try:
        yield
    except TemporaryFolderError:
        raise
    except OSError as error:
        reason = named_as_given(str(error), source)
        raise error_type(
            f"Cannot read {source!r}: the system refused to read it ({reason}). It may be no file of stored "
            "content (a file of the system's own, say) or on a failing disk; copy its content to a file and "
            "load that.",
            component=component,
            error=error,
        ) from error


def reader_failure_error(
    error_type: type[UnreadableFileError], source: str, component: str, error: BaseException, kind: FileKind
) -> UnreadableFileError:
    """The loader's error for a reader's failure on the file at `source`, naming the file and the cause."""
    # A reader may say of a file that is not of its kind at all that it finds something else missing.
    cause = named_as_given(f"{type(error).__name__}: {error}", source)
    if not kind.recognises(source):
        cause = f"it is not {kind.name} ({cause})"
    return error_type(
        f"The file {source!r} cannot be read: {cause}. It may be damaged or not of the kind its name says; "
        "open it and save it again in the program that made it.",
        component=component,
        error=error,
    )


def _raised_in_this_library(error: BaseException) -> bool:
    """Whether the innermost frame of the error's traceback is code of this library."""
    trace = error.__traceback__
    if trace is None:
        return False
    while trace.tb_next is not None:
        trace = trace.tb_next
    file = os.path.abspath(trace.tb_frame.f_code.co_filename)
    return file.startswith(_PACKAGE_FOLDER)
