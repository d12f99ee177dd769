"""A local HTTP peer that sends its answer one byte at a time, each after a pause."""

from __future__ import annotations

import socket
import threading
import time
from types import TracebackType

BODY_BYTES = 10_000


class TricklingPeer:
    """``/headers`` trickles the status line and headers; any other path trickles the body after quick headers.

    A pause of 0.05 s per byte keeps every single read well within any read timeout, while the
    whole answer takes minutes.
    """

    def __init__(self, pause: float = 0.05) -> None:
        self.pause = pause
        self._server = socket.create_server(("127.0.0.1", 0))
        self.url = f"http://127.0.0.1:{self._server.getsockname()[1]}"
        self._stopped = threading.Event()
        threading.Thread(target=self._accept, daemon=True).start()

    def __enter__(self) -> TricklingPeer:
        return self

    def __exit__(self, kind: type | None, error: BaseException | None, trace: TracebackType | None) -> None:
        self._stopped.set()
        self._server.close()

    def _accept(self) -> None:
        while not self._stopped.is_set():
            try:
                connection, _ = self._server.accept()
            except OSError:
                return
            threading.Thread(target=self._answer, args=(connection,), daemon=True).start()

    def _answer(self, connection: socket.socket) -> None:
        with connection:
            request = connection.recv(65536).decode("latin-1")
            path = request.split(" ", 2)[1] if " " in request else "/"
            head = f"HTTP/1.1 200 OK\r\nContent-Type: image/png\r\nContent-Length: {BODY_BYTES}\r\n\r\n".encode()
            try:
                if path == "/headers":
                    self._trickle(connection, head)
                else:
                    connection.sendall(head)
                self._trickle(connection, b"x" * BODY_BYTES)
            except OSError:
                return

    def _trickle(self, connection: socket.socket, data: bytes) -> None:
        for index in range(len(data)):
            if self._stopped.is_set():
                return
            connection.sendall(data[index : index + 1])
            time.sleep(self.pause)
