"""Where every loader's source comes in: a path object becomes its string, and the source of a loader that
reads files is resolved once in the caller's folder and checked there, before any reader, worker or fork
sees it."""

from __future__ import annotations

import errno
import functools
import os
import stat
from collections.abc import Callable
from typing import TYPE_CHECKING, Any, TypeVar

from kavo_ferrant.exceptions import BaseFerrantError
from kavo_ferrant.utils.file_utils import path_as_text

if TYPE_CHECKING:
    from kavo_ferrant.loader.base_loader import BaseLoader

_Operation = TypeVar("_Operation", bound=Callable[..., Any])

_SPECIAL_FILES = (
    (stat.S_ISFIFO, "a named pipe"),
    (stat.S_ISCHR, "a device"),
    (stat.S_ISBLK, "a device"),
    (stat.S_ISSOCK, "a socket"),
)


def entering_sources(operation: _Operation) -> _Operation:
    """`operation`, a loader's `load`, with its source (the first argument after the loader, else the
    keyword `source`) passed through `loader_source` first."""
    if getattr(operation, "enters_sources", False):
        return operation

    refuse_other_extensions = getattr(operation, "refuse_other_extensions", None)

    @functools.wraps(operation)
    def entering(self: BaseLoader, *args: Any, **kwargs: Any) -> Any:
        if args:
            args = (loader_source(self, args[0], refuse_other_extensions), *args[1:])
        elif "source" in kwargs:
            kwargs["source"] = loader_source(self, kwargs["source"], refuse_other_extensions)
        return operation(self, *args, **kwargs)

    entering.enters_sources = True  # type: ignore[attr-defined]
    return entering  # type: ignore[return-value]


def loader_source(
    loader: BaseLoader, source: Any, refuse_other_extensions: Callable[[str, str], None] | None = None
) -> Any:
    """The source as `loader` reads it. A path object is its string. For a loader that reads files (one
    that names its `file_error`), a path is resolved in the caller's folder and must name a regular file:
    `FileNotFoundError` where nothing is there, the loader's `file_error` for a folder, a pipe, a device
    or a socket. A missing file of a type the loader does not read is refused by `refuse_other_extensions`
    (the loader's extension check) first. A loader that also takes the document's text (it names
    `text_or_path_extensions`) reads a string as text unless it names something that exists, or has no
    markup and ends in one of them."""
    given_path = isinstance(source, os.PathLike)
    source = path_as_text(source)
    file_error = type(loader).file_error
    if file_error is None or not isinstance(source, str):
        return source
    extensions = type(loader).text_or_path_extensions
    if extensions and not given_path and not _names_a_path(source, extensions):
        return source
    return _regular_file(source, file_error, type(loader).__name__, refuse_other_extensions)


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
) -> str:
    """The path of the regular file at `source`, resolved in the caller's folder."""
    path = source if os.path.isabs(source) else os.path.join(os.getcwd(), source)
    try:
        mode = os.stat(path).st_mode if source else None
    except (FileNotFoundError, NotADirectoryError):
        mode = None
    if mode is None:
        if refuse_other_extensions is not None:
            refuse_other_extensions(component, source)
        relative = "" if os.path.isabs(source) else f", in the folder {os.getcwd()!r}"
        raise FileNotFoundError(errno.ENOENT, f"There is no file at this path{relative}; check the path", source)
    if stat.S_ISREG(mode):
        return path
    if stat.S_ISDIR(mode):
        problem = "it is a folder, not a file. Give the path of a file in it"
    else:
        kind = next((name for test, name in _SPECIAL_FILES if test(mode)), "a special file")
        problem = (f"it is {kind}, not a regular file, so its reading could wait for ever. "
                   "Save its content to a file and load that")
    message = f"Cannot read {source!r}: {problem}."
    if issubclass(file_error, BaseFerrantError):
        raise file_error(message, component=component)
    raise file_error(message)
