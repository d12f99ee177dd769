"""An overall deadline for a fetch through a requests session.

Per-read timeouts do not bound a peer that sends a byte now and then. A `FetchDeadline` does:
while it watches, every connection that a request of the calling thread goes out on is noted
by the session's `DeadlineAdapter`, and at the deadline those connections are shut down, so
that the blocked read returns and the fetch fails with `FetchDeadlineExceededError`.
"""

from __future__ import annotations

import functools
import socket
import threading
import time
from collections.abc import Iterator
from contextlib import contextmanager
from typing import Any

import requests
from requests.adapters import HTTPAdapter
from urllib3.util.retry import Retry

from kavo_ferrant.utils.watchdog import Watchdog

_active = threading.local()


class FetchDeadlineExceededError(requests.RequestException):
    """The fetch ran past its overall deadline; never retried."""


class FetchDeadline:
    """The deadline of one fetch, over all its attempts, redirects and reads."""

    def __init__(self, seconds: float, setting: str) -> None:
        self.seconds = seconds
        self.setting = setting
        self._ends = time.monotonic() + seconds
        self._lock = threading.Lock()
        self._connections: list[Any] = []
        self._expired = False

    def remaining(self) -> float:
        return self._ends - time.monotonic()

    @property
    def expired(self) -> bool:
        with self._lock:
            return self._expired

    def exceeded(self) -> FetchDeadlineExceededError:
        return FetchDeadlineExceededError(
            f"it took longer than the deadline of {self.seconds:g} seconds ({self.setting}); "
            "allow more time if the server is just slow"
        )

    @contextmanager
    def watching(self) -> Iterator[None]:
        """Connections that requests of the calling thread use within the block are cut at the deadline."""
        remaining = self.remaining()
        if remaining <= 0:
            raise self.exceeded()
        previous = getattr(_active, "deadline", None)
        _active.deadline = self
        try:
            with Watchdog(remaining, self._expire):
                yield
        finally:
            _active.deadline = previous
            with self._lock:
                self._connections.clear()

    @contextmanager
    def cutting(self) -> Iterator[None]:
        """``watching``, with a failure that the deadline caused, or a body it cut short, raised as exceeded."""
        with self.watching():
            try:
                yield
            except Exception as error:
                if self.expired:
                    raise self.exceeded() from error
                raise
            if self.expired:
                raise self.exceeded()

    def _watch(self, connection: Any) -> None:
        with self._lock:
            self._connections.append(connection)
            expired = self._expired
        if expired:
            _shut_down(connection)

    def _expire(self) -> None:
        with self._lock:
            self._expired = True
            connections = list(self._connections)
        for connection in connections:
            _shut_down(connection)


class DeadlineRetry(Retry):
    """A transport retry policy that gives up, without its back-off sleep, once the active deadline has passed."""

    def increment(self, *args: Any, **kwargs: Any) -> Retry:
        deadline: FetchDeadline | None = getattr(_active, "deadline", None)
        if deadline is not None and deadline.expired:
            raise deadline.exceeded()
        return super().increment(*args, **kwargs)


class DeadlineAdapter(HTTPAdapter):
    """The session's transport, which shows each connection a request goes out on to the active deadline."""

    def get_connection_with_tls_context(self, *args: Any, **kwargs: Any) -> Any:
        pool = super().get_connection_with_tls_context(*args, **kwargs)
        pool.ConnectionCls = _watched(pool.ConnectionCls)
        return pool


def bounded_timeout(per_read: float) -> float:
    """The timeout of one request: `per_read`, or less when the calling thread's deadline is nearer."""
    deadline: FetchDeadline | None = getattr(_active, "deadline", None)
    if deadline is None:
        return per_read
    return max(min(per_read, deadline.remaining()), 0.001)


def session_with_deadlines(**adapter_options: Any) -> requests.Session:
    """A session whose requests a `FetchDeadline` can cut; the options go to its `DeadlineAdapter`."""
    session = requests.Session()
    session.mount("http://", DeadlineAdapter(**adapter_options))
    session.mount("https://", DeadlineAdapter(**adapter_options))
    return session


@functools.cache
def _watched(connection_class: type) -> type:
    if getattr(connection_class, "_shown_to_deadline", False):
        return connection_class

    class Watched(connection_class):  # type: ignore[misc, valid-type]
        _shown_to_deadline = True

        def request(self, *args: Any, **kwargs: Any) -> Any:
            deadline = getattr(_active, "deadline", None)
            if deadline is not None:
                deadline._watch(self)
            return super().request(*args, **kwargs)

    Watched.__name__ = Watched.__qualname__ = "Watched" + connection_class.__name__
    return Watched


def _shut_down(connection: Any) -> None:
    sock = getattr(connection, "sock", None)
    shutdown = getattr(sock, "shutdown", None)
    if shutdown is None:
        return
    try:
        shutdown(socket.SHUT_RDWR)
    except OSError:
        pass
