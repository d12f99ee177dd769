"""A TCP peer on loopback whose every connection a test scripts, for peers that misbehave."""

from __future__ import annotations

import socket
import threading
from collections.abc import Callable, Iterator
from contextlib import contextmanager, suppress

# Serves one accepted connection; the event is set when the peer stops, so a slow script ends.
Script = Callable[[socket.socket, threading.Event], None]


@contextmanager
def loopback_peer(script: Script) -> Iterator[int]:
    """Runs `script` on each connection, in a thread of its own, until the block ends; yields the port."""
    stop = threading.Event()
    listener = socket.create_server(("127.0.0.1", 0))
    listener.settimeout(0.1)

    def serve(connection: socket.socket) -> None:
        with connection, suppress(OSError):  # the client may cut the connection
            script(connection, stop)

    def accept() -> None:
        while not stop.is_set():
            try:
                connection, _ = listener.accept()
            except TimeoutError:
                continue
            except OSError:
                return
            threading.Thread(target=serve, args=(connection,), daemon=True).start()

    thread = threading.Thread(target=accept, daemon=True)
    thread.start()
    try:
        yield listener.getsockname()[1]
    finally:
        stop.set()
        thread.join()
        listener.close()


def trickle(connection: socket.socket, stop: threading.Event, data: bytes, interval: float = 0.2) -> None:
    """Sends `data` one byte per `interval` seconds, until it is sent or the peer stops."""
    for position in range(len(data)):
        if stop.wait(interval):
            return
        connection.sendall(data[position : position + 1])


def read_request_head(connection: socket.socket) -> bytes:
    """Reads an HTTP request up to the blank line that ends its headers."""
    received = b""
    while b"\r\n\r\n" not in received and (chunk := connection.recv(65536)):
        received += chunk
    return received
