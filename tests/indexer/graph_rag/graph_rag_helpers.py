from __future__ import annotations

import ipaddress
import socket
from typing import Any

MODEL = "openai/gpt-4o-mini"
MODEL_KEY = "lm-key-gpt"
DIMENSIONS = 32


def element(text: str, chunk_id: str | None, file_id: str = "file-a", **metadata: Any) -> dict[str, Any]:
    """An element dict as the chunkers write it."""
    fields: dict[str, Any] = {
        "source": f"{file_id}.pdf",
        "source_type": "pdf",
        "loaded_datetime": "2026-01-05T10:00:00",
        "file_id": file_id,
        **metadata,
    }
    if chunk_id is not None:
        fields["chunk_id"] = chunk_id
    return {"text": text, "structure": "paragraph", "metadata": fields}



class OutsideConnectionGuard:
    """Refuses every connection and name lookup beyond loopback while active, recording each attempt.

    The libraries under test may swallow the refusal, so callers check ``attempts`` afterwards.
    """

    LOOPBACK_NAMES = ("localhost",)

    def __init__(self) -> None:
        self.attempts: list[Any] = []

    def __enter__(self) -> OutsideConnectionGuard:
        self._originals = (socket.socket.connect, socket.socket.connect_ex, socket.getaddrinfo)
        connect, connect_ex, getaddrinfo = self._originals
        guard = self

        def guarded_connect(sock: socket.socket, address: Any) -> Any:
            guard._check(sock.family, address)
            return connect(sock, address)

        def guarded_connect_ex(sock: socket.socket, address: Any) -> Any:
            guard._check(sock.family, address)
            return connect_ex(sock, address)

        def guarded_getaddrinfo(host: Any, *args: Any, **kwargs: Any) -> Any:
            if host is not None:
                guard._check(socket.AF_INET, (host.decode() if isinstance(host, bytes) else str(host),))
            return getaddrinfo(host, *args, **kwargs)

        socket.socket.connect = guarded_connect  # type: ignore[method-assign]
        socket.socket.connect_ex = guarded_connect_ex  # type: ignore[method-assign]
        socket.getaddrinfo = guarded_getaddrinfo
        return self

    def __exit__(self, *exc_info: Any) -> None:
        socket.socket.connect, socket.socket.connect_ex, socket.getaddrinfo = self._originals  # type: ignore[method-assign]

    def _check(self, family: int, address: Any) -> None:
        if family in (socket.AF_INET, socket.AF_INET6) and not self._loopback(str(address[0])):
            self.attempts.append(address)
            raise ConnectionRefusedError(f"outside connection refused: {address!r}")

    def _loopback(self, host: str) -> bool:
        try:
            return ipaddress.ip_address(host).is_loopback
        except ValueError:
            return host in self.LOOPBACK_NAMES
