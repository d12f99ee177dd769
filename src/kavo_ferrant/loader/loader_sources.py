"""Where every loader's source comes in: a path object becomes its string, and the source of a loader that
reads files is opened once, in the caller's folder and without waiting, and checked as opened, before any
reader, worker or fork sees it. The readers then read what was opened, never the path again: a link swapped
for a pipe after the check reaches nobody."""

from __future__ import annotations

import errno
import functools
import os
import re
import stat
from collections.abc import Callable
from typing import TYPE_CHECKING, Any, BinaryIO, TypeVar

from kavo_ferrant.exceptions import BaseFerrantError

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
# The system's names of a process's open files (/proc/<pid>/fd/<descriptor>): opening one opens the very
# file the descriptor holds, from a fork, a worker process or a program the reading starts alike.
_HAS_DESCRIPTOR_FOLDER = os.path.isdir("/proc/self/fd")
_process = [os.getpid()]  # a system call each time otherwise; a fork's child sets its own
os.register_at_fork(after_in_child=lambda: _process.__setitem__(0, os.getpid()))
# The loaders' errors as `OSError`s too, made once for each.
_UNREACHABLE_TYPES: dict[type[Exception], type[Exception]] = {}
_UNREACHABLE_PATHS = {
    errno.ELOOP: "its path runs in a loop of links that reaches no file. Give the path of the file itself",
    errno.ENAMETOOLONG: "its path, or a name in it, is longer than the system takes. Give a shorter path",
}


class CheckedSource(str):
    """The path of a file that the door opened and found regular, as the loader names it (in elements and
    messages); `reading` is the path that opens that same file while the load runs (see `reading_path`)."""

    reading: str
    identity: tuple[int, int]

    def __new__(cls, path: str, reading: str, identity: tuple[int, int]) -> CheckedSource:
        checked = super().__new__(cls, path)
        checked.reading, checked.identity = reading, identity
        return checked

    def __reduce__(self) -> tuple[Any, ...]:
        # To a worker process: the file it opens is still the one the host holds open.
        return (CheckedSource, (str(self), self.reading, self.identity))


def reading_path(source: Any) -> Any:
    """The path that a reader opens for `source`: for a file that the door checked, the file it opened
    (whatever the path names by now); any other source as it is."""
    return source.reading if isinstance(source, CheckedSource) else source


def opened_file(source: Any) -> BinaryIO:
    """The file at `source` open for reading bytes, named as `source` names it (its `name`): for a file
    that the door checked, the file it opened."""
    reading = reading_path(source)
    return open(source, "rb", opener=lambda _, flags: os.open(reading, flags))  # noqa: SIM115  (the caller's)


def named_as_given(text: str, source: Any) -> str:
    """`text`, a reader's message, naming the file that the door checked for `source` as `source` names
    it, not by the path that the reader opened."""
    if not isinstance(source, CheckedSource) or source.reading == source:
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
    path, descriptor, identity = _regular_file(source, file_error, loader_type.__name__, refuse_other_extensions)
    reading = f"/proc/{_process[0]}/fd/{descriptor}" if _HAS_DESCRIPTOR_FOLDER else path
    return CheckedSource(path, reading, identity), descriptor


def not_a_path(component: str, source: Any) -> TypeError:
    """The error for a source of a loader that reads files that is no path (none, an open file)."""
    return TypeError(
        f"{component}.load takes the path of a file (a str, bytes or os.PathLike), not "
        f"{type(source).__name__}; save what it should read to a file and give its path"
    )


def _still_open(source: CheckedSource) -> bool:
    """Whether the file that `source` was checked as is open still: one loader's load handing it to
    another's. A checked source kept past its load (in a loader's own state, say) is checked again."""
    if source.reading == source:
        return False
    try:
        found = os.stat(source.reading)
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
) -> tuple[str, int, tuple[int, int]]:
    """The path of the regular file at `source`, resolved in the caller's folder, its descriptor and its
    identity (device and inode). What is no regular file is refused before it is opened (opening a device
    can act on it), and what was opened is checked again (the path may name something else by then)."""
    path = source if os.path.isabs(source) else os.path.join(os.getcwd(), source)
    found = _reached(lambda: os.stat(path), source, file_error, component) if source else None
    descriptor = None
    if found is not None:
        _refuse_unless_regular(found.st_mode, source, file_error, component)
        descriptor = _reached(lambda: os.open(path, _OPEN_FLAGS), source, file_error, component)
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
    return path, descriptor, (opened.st_dev, opened.st_ino)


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
