"""The source that a loader or router is at, for messages of the readers under it that name no file."""

from __future__ import annotations

import functools
import os
from collections.abc import Callable, Iterator
from contextlib import contextmanager
from contextvars import ContextVar
from typing import Any, TypeVar

Method = TypeVar("Method", bound=Callable[..., Any])

_current: ContextVar[str | None] = ContextVar("kavo_ferrant_source", default=None)


def current_source() -> str | None:
    """The source of the innermost load or route running in this thread or task, or none."""
    return _current.get()


@contextmanager
def at_source(source: object) -> Iterator[None]:
    """Within the block, ``current_source`` is ``source`` where it is a path or text, else none."""
    token = _current.set(os.fspath(source) if isinstance(source, str | os.PathLike) else None)
    try:
        yield
    finally:
        _current.reset(token)


def naming_its_source(method: Method) -> Method:
    """``method(self, source, ...)`` run ``at_source(source)``."""

    @functools.wraps(method)
    def wrapper(self: Any, *args: Any, **kwargs: Any) -> Any:
        with at_source(args[0] if args else kwargs.get("source")):
            return method(self, *args, **kwargs)

    return wrapper  # type: ignore[return-value]
