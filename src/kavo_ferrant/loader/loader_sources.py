"""Where every loader's source comes in: a path object becomes its string, and the source of a loader that
reads files is opened once, in the caller's folder and without waiting, and checked as opened, before any
reader, worker or fork sees it. The readers then read what was opened, never the path again: a link swapped
for a pipe after the check reaches nobody. What was opened travels as the descriptor itself (inherited by a
fork, sent with a worker's call), and is read no further than the size it had when it was checked; a file
sized as empty that yields bytes all the same (a system file, one written meanwhile) is refused, at the door
and at its reading, since no size bounds what a reader would read of it."""

from __future__ import annotations

import errno
import fcntl
import functools
import io
import os
import re
import stat
from collections.abc import Callable
from typing import TYPE_CHECKING, Any, BinaryIO, TypeVar

from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.utils.worker_calls import Descriptor, carrying_descriptors
from kavo_ferrant.utils.setting_checks import check_count

if TYPE_CHECKING:
    from kavo_ferrant.loader.base_loader import BaseLoader

_Operation = TypeVar("_Operation", bound=Callable[..., Any])

_SPECIAL_FILES = (
    (stat.S_ISFIFO, "a named pipe"),
    (stat.S_ISCHR, "a device"),
    (stat.S_ISBLK, "a device"),
    (stat.S_ISSOCK, "a socket"),
)
_SPECIAL_FILE_PROBLEM = ("it is %s, not a regular file, so its reading could wait for ever. "
                         "Save its content to a file and load that")
# A pipe swapped in after the check opens at once so; a terminal does not become the process's own.
_OPEN_FLAGS = os.O_RDONLY | os.O_NONBLOCK | getattr(os, "O_NOCTTY", 0) | getattr(os, "O_CLOEXEC", 0)
# The system's names of a process's own open files: opening one opens the very file its descriptor holds.
# Only the process itself may: another is refused the host's (/proc/<pid>/fd) where the host is not dumpable.
_DESCRIPTOR_FOLDER = "/proc/self/fd"
_HAS_DESCRIPTOR_FOLDER = os.path.isdir(_DESCRIPTOR_FOLDER)
# The bytes of a file that a loader reads unless it sets its own `max_file_bytes`: more than any loader holds
# whole in memory, far less than a sparse file of no disk can claim.
DEFAULT_MAX_FILE_BYTES = 2 * 1024**3
# The loaders' errors as `OSError`s too, made once for each.
_UNREACHABLE_TYPES: dict[type[Exception], type[Exception]] = {}
_UNREACHABLE_PATHS = {
    errno.ELOOP: "its path runs in a loop of links that reaches no file. Give the path of the file itself",
    errno.ENAMETOOLONG: "its path, or a name in it, is longer than the system takes. Give a shorter path",
}


class CheckedSource(str):
    """The path of a file that the door opened and found regular, as the loader names it (in elements and
    messages). `descriptor` is the file it opened, `identity` its device and inode and `size` the bytes it
    held when it was checked, all that a reader reads of it; `component` and `file_error` name the loader
    and its error. To a worker's call it travels with its descriptor; pickled elsewhere it is its path."""

    descriptor: Descriptor
    identity: tuple[int, int]
    size: int
    component: str
    file_error: type[Exception]

    def __new__(
        cls, path: str, descriptor: Descriptor, identity: tuple[int, int], size: int, component: str,
        file_error: type[Exception],
    ) -> CheckedSource:
        checked = super().__new__(cls, path)
        checked.descriptor, checked.identity, checked.size = descriptor, identity, size
        checked.component, checked.file_error = component, file_error
        return checked

    @property
    def reading(self) -> str:
        """The name of the opened file in this process (see `reading_path`)."""
        if not _HAS_DESCRIPTOR_FOLDER:
            raise _loader_error(self.file_error, self.component, (
                f"Cannot hand {str(self)!r} to its reader: this system gives a process's open files no name "
                f"({_DESCRIPTOR_FOLDER} is missing), and the reader opens files by name. The file is not at "
                "fault; load it on a system that mounts /proc."))
        return f"{_DESCRIPTOR_FOLDER}/{self.descriptor.fileno()}"

    def __reduce__(self) -> tuple[Any, ...]:
        if not carrying_descriptors():
            return (str, (str(self),))
        return (CheckedSource, (str(self), self.descriptor, self.identity, self.size, self.component, self.file_error))


def reading_path(source: Any) -> Any:
    """The path that a reader opens for `source`: for a file that the door checked, the name of the file
    it opened in this process (whatever the path names by now), which holds more than `source.size` bytes
    only where a writer added to it since; any other source as it is. A reader that can take a file
    object reads `opened_file(source)`."""
    return source.reading if isinstance(source, CheckedSource) else source


def is_regular_file(source: Any) -> bool:
    """Whether `source` names a regular file: a file that the door checked is one, whatever its path names."""
    return isinstance(source, CheckedSource) or os.path.isfile(source)


def file_size(source: Any) -> int:
    """The bytes of the file at `source` that its readers read: for a file that the door checked, the size
    it had then."""
    return source.size if isinstance(source, CheckedSource) else os.path.getsize(source)


def opened_file(source: Any, encoding: str | None = None, errors: str | None = None, newline: str | None = None) -> Any:
    """The file at `source` open for reading, bytes or (with an `encoding`) text, named as `source` names
    it (its `name`): for a file that the door checked, the file it opened, read through its descriptor up
    to the size it had when it was checked."""
    if not isinstance(source, CheckedSource):
        if encoding is None:
            return open(source, "rb")  # noqa: SIM115  (the caller's)
        return open(source, encoding=encoding, errors=errors, newline=newline)  # noqa: SIM115
    binary: BinaryIO = io.BufferedReader(_CheckedReader(source))  # type: ignore[assignment]
    if encoding is None:
        return binary
    return io.TextIOWrapper(binary, encoding=encoding, errors=errors, newline=newline)


class _CheckedReader(io.RawIOBase):
    """The bytes of a checked file, read at their offsets from the door's descriptor (which any number of
    readers share), ending at the size it was checked with."""

    def __init__(self, source: CheckedSource) -> None:
        super().__init__()
        self.name, self._descriptor, self._size, self._position = str(source), source.descriptor.fileno(), source.size, 0
        self._source = source

    def readable(self) -> bool:
        return True

    def seekable(self) -> bool:
        return True

    def readinto(self, buffer: Any) -> int:
        view = memoryview(buffer).cast("B")
        count = max(min(len(view), self._size - self._position), 0)
        if not self._size:
            self._read_nothing()
        read = os.preadv(self._descriptor, [view[:count]], self._position) if count else 0
        self._position += read
        return read

    def _read_nothing(self) -> None:
        # A file the system sizes as empty may be one that it refuses to read as a reader would (a page
        # map): that refusal is the reading's, not an empty text. One that yields bytes all the same was
        # written since the door checked it: an empty reading of it would pass for an empty file.
        if os.pread(self._descriptor, 1, 0):
            raise _unsized_bytes_error(self._source.file_error, self._source.component, str(self._source))

    def readall(self) -> bytes:
        if not self._size:
            self._read_nothing()
        parts = []
        while self._position < self._size and (chunk := os.pread(self._descriptor, self._size - self._position, self._position)):
            parts.append(chunk)
            self._position += len(chunk)
        return parts[0] if len(parts) == 1 else b"".join(parts)

    def seek(self, offset: int, whence: int = io.SEEK_SET) -> int:
        base = {io.SEEK_SET: 0, io.SEEK_CUR: self._position, io.SEEK_END: self._size}[whence]
        if base + offset < 0:
            raise OSError(errno.EINVAL, "negative seek position")
        self._position = base + offset
        return self._position

    def tell(self) -> int:
        return self._position


def named_as_given(text: str, source: Any) -> str:
    """`text`, a reader's message, naming the file that the door checked for `source` as `source` names
    it, not by the path that the reader opened."""
    if not isinstance(source, CheckedSource) or not _HAS_DESCRIPTOR_FOLDER:
        return text
    return re.sub(re.escape(source.reading) + r"(?!\d)", lambda _: str(source), text)


def entering_sources(operation: _Operation) -> _Operation:
    """`operation`, a loader's `load`, with its source (the first argument after the loader, else the
    keyword `source`) passed through `entered_source`; the file it opened stays open for the call."""
    if getattr(operation, "enters_sources", False):
        return operation

    refuse_other_extensions = getattr(operation, "refuse_other_extensions", None)

    @functools.wraps(operation)
    def entering(self: BaseLoader, *args: Any, **kwargs: Any) -> Any:
        if not args and "source" not in kwargs:
            return operation(self, *args, **kwargs)
        source, descriptor = entered_source(self, args[0] if args else kwargs["source"], refuse_other_extensions)
        try:
            if args:
                return operation(self, source, *args[1:], **kwargs)
            return operation(self, *args, **{**kwargs, "source": source})
        finally:
            if descriptor is not None:
                os.close(descriptor)

    entering.enters_sources = True  # type: ignore[attr-defined]
    return entering  # type: ignore[return-value]


def loader_source(
    loader: BaseLoader, source: Any, refuse_other_extensions: Callable[[str, str], None] | None = None
) -> Any:
    """The source as `loader` receives it (see `entered_source`), the file it opened closed again: the
    door's checks alone."""
    entered, descriptor = entered_source(loader, source, refuse_other_extensions)
    if descriptor is not None:
        os.close(descriptor)
    return str(entered) if isinstance(entered, CheckedSource) else entered


def entered_source(
    loader: BaseLoader, source: Any, refuse_other_extensions: Callable[[str, str], None] | None = None
) -> tuple[Any, int | None]:
    """The source as `loader` reads it, and the descriptor of the file the door opened for it, which the
    caller closes when the reading is done (None where it opened none). A path object is its string, a
    path in bytes the string the system reads it as. For a loader that reads files (one that names its
    `file_error`), a path is resolved in the caller's folder and opened once, without waiting, and what
    was opened must be a regular file: `FileNotFoundError` where nothing is there, the loader's
    `file_error` for a folder, a pipe, a device or a socket, and for a path that reaches no file (a loop
    of links, a NUL, a name too long: then an `OSError` too); what is no path at all is a `TypeError`.
    A missing file of a type the loader does not read is refused by `refuse_other_extensions` (the
    loader's extension check) first. The source then is a `CheckedSource`. A loader that also takes the
    document's text (it names `text_or_path_extensions`) reads a string as text unless it names
    something that exists, or has no markup and ends in one of them."""
    given_path = not isinstance(source, str) and isinstance(source, os.PathLike)
    if given_path:
        source = os.fspath(source)
    loader_type = type(loader)
    file_error = loader_type.file_error
    if isinstance(source, bytes) and (given_path or file_error is not None or refuse_other_extensions is not None):
        source = os.fsdecode(source)  # a path: the loader reads files, or checks their extension
    if file_error is None or (isinstance(source, CheckedSource) and _still_open(source)):
        return source, None
    if not isinstance(source, str):
        raise not_a_path(loader_type.__name__, source)
    extensions = loader_type.text_or_path_extensions
    if extensions and not given_path and not _names_a_path(source, extensions):
        return source, None
    component = loader_type.__name__
    path, descriptor, opened = _regular_file(source, file_error, component, refuse_other_extensions)
    bound = getattr(loader, "max_file_bytes", DEFAULT_MAX_FILE_BYTES)
    try:
        if bound is not DEFAULT_MAX_FILE_BYTES:
            check_count("max_file_bytes", bound, 1)
        if opened.st_size > bound:
            raise _loader_error(file_error, component, (
                f"Refusing to read {source!r}: it holds {opened.st_size} bytes, more than the {bound} that "
                f"max_file_bytes lets {component} read. Split the file, or raise the bound on the loader "
                f"(loader.max_file_bytes = {opened.st_size}) if the machine holds what it reads of it."))
        if not opened.st_size and _yields_bytes(descriptor):
            raise _unsized_bytes_error(file_error, component, source)
    except BaseException:
        os.close(descriptor)
        raise
    checked = CheckedSource(path, Descriptor(descriptor), (opened.st_dev, opened.st_ino), opened.st_size, component, file_error)
    return checked, descriptor


def _unsized_bytes_error(file_error: type[Exception], component: str, source: str) -> Exception:
    """The loader's error for a file that the system sized as empty when the door checked it, but that
    yields bytes: what a reader would read of it passes every bound the door checked."""
    return _loader_error(file_error, component, (
        f"Cannot read {source!r}: the system sized it as empty (0 bytes) "
        "when it was checked, yet it yields bytes: it is a file the system makes as it is read (as those "
        "under /proc are), or one written while its load started. Copy its content to a file and load "
        "that, or load it again once it is written."))


def _yields_bytes(descriptor: int) -> bool:
    """Whether a file that the system sizes as empty yields a byte all the same. One that the system
    refuses to read (a page map) is left to the reading, whose refusal it is."""
    try:
        return bool(os.pread(descriptor, 1, 0))
    except OSError:
        return False


def not_a_path(component: str, source: Any) -> TypeError:
    """The error for a source of a loader that reads files that is no path (none, an open file)."""
    return TypeError(
        f"{component}.load takes the path of a file (a str, bytes or os.PathLike), not "
        f"{type(source).__name__}; save what it should read to a file and give its path"
    )


def _still_open(source: CheckedSource) -> bool:
    """Whether the file that `source` was checked as is open still: one loader's load handing it to
    another's. A checked source kept past its load (in a loader's own state, say) is checked again."""
    try:
        found = os.fstat(source.descriptor.fileno())
    except OSError:
        return False
    return (found.st_dev, found.st_ino) == source.identity


def _names_a_path(source: str, extensions: tuple[str, ...]) -> bool:
    if "<" in source or "\n" in source:
        return False
    try:
        os.stat(source)
    except (OSError, ValueError):
        return source.lower().endswith(extensions)
    return True


def _regular_file(
    source: str, file_error: type[Exception], component: str, refuse_other_extensions: Callable[[str, str], None] | None
) -> tuple[str, int, os.stat_result]:
    """The path of the regular file at `source`, resolved in the caller's folder, its descriptor and its
    status as opened. What is no regular file is refused before it is opened (opening a device
    can act on it), and what was opened is checked again (the path may name something else by then)."""
    path = source if os.path.isabs(source) else os.path.join(os.getcwd(), source)
    found = _reached(lambda: os.stat(path), source, file_error, component) if source else None
    descriptor = None
    if found is not None:
        _refuse_unless_regular(found.st_mode, source, file_error, component)
        descriptor = _reached(lambda: os.open(path, _OPEN_FLAGS), source, file_error, component)
        if descriptor is not None and descriptor <= 2:
            descriptor = _above_standard(descriptor)
    if descriptor is None:
        if refuse_other_extensions is not None:
            refuse_other_extensions(component, source)
        relative = "" if os.path.isabs(source) else f", in the folder {os.getcwd()!r}"
        raise FileNotFoundError(errno.ENOENT, f"There is no file at this path{relative}; check the path", source)
    try:
        opened = os.fstat(descriptor)
        _refuse_unless_regular(opened.st_mode, source, file_error, component)
    except BaseException:
        os.close(descriptor)
        raise
    return path, descriptor, opened


def _above_standard(descriptor: int) -> int:
    """The file open at `descriptor` at a number above the standard streams, which a host closed: a fork
    that redirects its output would put another file at that number."""
    try:
        return fcntl.fcntl(descriptor, fcntl.F_DUPFD_CLOEXEC, 3)
    finally:
        os.close(descriptor)


def _reached(operation: Callable[[], Any], source: str, file_error: type[Exception], component: str) -> Any:
    """What `operation` on the path gives; None where nothing is there, the loader's error where the path
    reaches no file, or reaches a socket or device that will not open (a swap after the check)."""
    try:
        return operation()
    except (FileNotFoundError, NotADirectoryError):
        return None
    except ValueError:  # a NUL in the path
        raise _unreachable(file_error, component, source, errno.EINVAL,
                           "its path holds a NUL character, which no file name holds. Check where the path comes from") from None
    except OSError as error:
        if error.errno == errno.ENXIO:
            raise _loader_error(file_error, component, f"Cannot read {source!r}: {_SPECIAL_FILE_PROBLEM % 'a socket or a device'}.") from error
        if error.errno not in _UNREACHABLE_PATHS:
            raise
        raise _unreachable(file_error, component, source, error.errno, _UNREACHABLE_PATHS[error.errno]) from error


def _refuse_unless_regular(mode: int, source: str, file_error: type[Exception], component: str) -> None:
    if stat.S_ISREG(mode):
        return
    if stat.S_ISDIR(mode):
        problem = "it is a folder, not a file. Give the path of a file in it"
    else:
        problem = _SPECIAL_FILE_PROBLEM % next((name for test, name in _SPECIAL_FILES if test(mode)), "a special file")
    raise _loader_error(file_error, component, f"Cannot read {source!r}: {problem}.")


def _loader_error(file_error: type[Exception], component: str | None, message: str) -> Exception:
    if issubclass(file_error, BaseFerrantError):
        return file_error(message, component=component)
    return file_error(message)


def _unreachable(file_error: type[Exception], component: str | None, source: str, number: int, problem: str) -> Exception:
    """The loader's error for a path that reaches no file, an `OSError` too (with the system's number)."""
    return _unreachable_error(file_error, component, source, number, f"Cannot read {source!r}: {problem}.")


def _unreachable_error(file_error: type[Exception], component: str | None, source: str, number: int, message: str) -> Exception:
    error_type = _UNREACHABLE_TYPES.get(file_error)
    if error_type is None:
        error_type = _UNREACHABLE_TYPES.setdefault(file_error, type(file_error.__name__, (file_error, OSError), {
            "__module__": file_error.__module__,
            "__qualname__": file_error.__qualname__,
            "__doc__": f"{file_error.__doc__} An `OSError` too: the path reaches no file.",
            "__str__": lambda self: self.strerror,
            "__reduce__": _reduced,
        }))
    error = _loader_error(error_type, component, message)
    error.errno, error.strerror, error.filename = number, message, source  # type: ignore[attr-defined]
    return error


def _reduced(error: Any) -> tuple[Any, ...]:
    # Rebuilt as raised, wherever it is unpickled (the type is made here, once per loader error).
    file_error = type(error).__bases__[0]
    component = getattr(error, "debug_info", {}).get("component")
    return (_unreachable_error, (file_error, component, error.filename, error.errno, error.strerror))
