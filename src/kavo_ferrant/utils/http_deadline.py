"""An overall deadline for HTTP exchanges made with requests, besides its per-read timeouts.

requests bounds each socket operation only, so a peer that sends a byte now and then keeps a
download alive for ever. Inside ``deadline(seconds)``, the sockets of sessions built by
``deadline_session`` (or with ``DeadlineHTTPAdapter`` mounted) are shut down when the time is up,
which ends any read that is waiting, and the exchange fails with ``DeadlineExceededError``.
"""

from __future__ import annotations

import contextvars
import socket
import threading
from collections.abc import Iterator
from contextlib import contextmanager
from typing import Any

import requests
from requests.adapters import HTTPAdapter
from urllib3.connection import HTTPConnection, HTTPSConnection
from urllib3.util.retry import Retry

DEFAULT_READ_TIMEOUT_SECONDS = 30.0
DEFAULT_DEADLINE_SECONDS = 300.0


class DeadlineExceededError(requests.Timeout):
    """The exchange took longer than its overall deadline; never retried."""


class _Watch:
    """The sockets of one exchange, shut down together when its time is up."""

    def __init__(self, seconds: float) -> None:
        self.seconds = seconds
        self.expired = False
        self._sockets: list[socket.socket] = []
        self._lock = threading.Lock()
        self._timer = threading.Timer(seconds, self._expire)
        self._timer.daemon = True

    def add(self, sock: socket.socket | None) -> None:
        if sock is None:
            return
        with self._lock:
            self._sockets.append(sock)
            if self.expired:
                _shut(sock)

    def start(self) -> None:
        self._timer.start()

    def cancel(self) -> None:
        self._timer.cancel()

    def _expire(self) -> None:
        with self._lock:
            self.expired = True
            for sock in self._sockets:
                _shut(sock)

    def error(self) -> DeadlineExceededError:
        return DeadlineExceededError(f"the exchange took longer than its deadline of {self.seconds:g} s")


_current: contextvars.ContextVar[_Watch | None] = contextvars.ContextVar("http_deadline", default=None)


def _shut(sock: socket.socket) -> None:
    try:
        sock.shutdown(socket.SHUT_RDWR)
    except OSError:
        pass


def _watched(sock: socket.socket | None) -> None:
    watch = _current.get()
    if watch is not None:
        watch.add(sock)


class _WatchedConnection:
    """Hands its socket to the running deadline when it connects and before each response."""

    sock: socket.socket | None

    def connect(self) -> None:
        super().connect()  # type: ignore[misc]
        _watched(self.sock)

    def getresponse(self) -> Any:
        _watched(self.sock)
        return super().getresponse()  # type: ignore[misc]


class _WatchedHTTPConnection(_WatchedConnection, HTTPConnection):
    pass


class _WatchedHTTPSConnection(_WatchedConnection, HTTPSConnection):
    pass


_WATCHED = {HTTPConnection: _WatchedHTTPConnection, HTTPSConnection: _WatchedHTTPSConnection}


class DeadlineRetry(Retry):
    """A retry policy that gives up, without its back-off sleep, once the running deadline has passed."""

    def increment(self, *args: Any, **kwargs: Any) -> Retry:
        watch = _current.get()
        if watch is not None and watch.expired:
            raise watch.error()
        return super().increment(*args, **kwargs)


class DeadlineHTTPAdapter(HTTPAdapter):
    """An adapter whose connections a running ``deadline`` can end."""

    def get_connection_with_tls_context(self, *args: Any, **kwargs: Any) -> Any:
        pool = super().get_connection_with_tls_context(*args, **kwargs)
        pool.ConnectionCls = _WATCHED.get(pool.ConnectionCls, pool.ConnectionCls)
        return pool


def deadline_session(**adapter_options: Any) -> requests.Session:
    """A session with ``DeadlineHTTPAdapter`` mounted for http and https."""
    session = requests.Session()
    adapter = DeadlineHTTPAdapter(**adapter_options)
    session.mount("http://", adapter)
    session.mount("https://", adapter)
    return session


@contextmanager
def deadline(seconds: float | None) -> Iterator[None]:
    """End the exchanges made inside after ``seconds`` overall; none sets no overall bound.

    A failure caused by the deadline, or a body cut short by it without error, raises
    ``DeadlineExceededError``.
    """
    if seconds is None:
        yield
        return
    if seconds <= 0:
        raise ValueError(f"The deadline must be a positive number of seconds, got {seconds!r}")
    watch = _Watch(seconds)
    token = _current.set(watch)
    watch.start()
    try:
        yield
    except Exception as error:
        if watch.expired:
            raise watch.error() from error
        raise
    finally:
        watch.cancel()
        _current.reset(token)
    if watch.expired:
        raise watch.error()
