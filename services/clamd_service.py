"""Runs Debian's clamd on a free loopback port with a signature database of its own.

No signature download happens: the database is one body signature that matches the EICAR test
string anywhere in a file. Everything lives in the folder the caller gives.
"""

from __future__ import annotations

import shutil
import socket
import subprocess
from dataclasses import dataclass, field
from pathlib import Path

from daemon_process import free_port, stop_process, wait_until

__all__ = ["ClamdService", "ClamdStartError", "eicar"]

SIGNATURE_NAME = "Kavo-Eicar-Test"


def eicar() -> bytes:
    """The EICAR test string, built here so that no file of the repository holds it whole."""
    return ("X5O!P%@AP[4\\PZX54(P^)7CC)7}$" + "EICAR-STANDARD-" + "ANTIVIRUS-TEST-FILE!$H+H*").encode()


class ClamdStartError(RuntimeError):
    """clamd is not installed, or it did not answer PING in time."""


@dataclass
class ClamdService:
    folder: Path
    stream_max_length: str = "1M"
    port: int = 0
    process: subprocess.Popen[bytes] | None = field(default=None, repr=False)

    def start(self, timeout: float = 120.0) -> ClamdService:
        clamd = shutil.which("clamd") or "/usr/sbin/clamd"
        if not Path(clamd).exists():
            raise ClamdStartError("clamd is not installed; run `make setup` (Debian's clamav-daemon)")
        self.port = self.port or free_port()
        config = self._write_config()
        log = (self.folder / "clamd.out").open("wb")
        self.process = subprocess.Popen(
            [clamd, "--config-file", str(config)],
            stdout=log,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )
        log.close()
        if not wait_until(lambda: self.command(b"PING") == b"PONG", self.process, timeout):
            self.stop()
            output = (self.folder / "clamd.out").read_text(errors="replace")[-2000:]
            raise ClamdStartError(f"clamd did not answer PING on port {self.port}: {output}")
        return self

    def command(self, name: bytes) -> bytes:
        with socket.create_connection(("127.0.0.1", self.port), timeout=5) as connection:
            connection.sendall(b"n" + name + b"\n")
            return connection.recv(1024).strip()

    def stop(self) -> None:
        stop_process(self.process)

    def _write_config(self) -> Path:
        database = self.folder / "db"
        temporary = self.folder / "tmp"
        database.mkdir(parents=True, exist_ok=True)
        temporary.mkdir(exist_ok=True)
        (database / "kavo.ndb").write_text(f"{SIGNATURE_NAME}:0:*:{eicar().hex()}\n")
        config = self.folder / "clamd.conf"
        config.write_text(
            "\n".join(
                [
                    f"TCPSocket {self.port}",
                    "TCPAddr 127.0.0.1",
                    "Foreground yes",
                    f"DatabaseDirectory {database}",
                    f"TemporaryDirectory {temporary}",
                    f"StreamMaxLength {self.stream_max_length}",
                    "MaxThreads 4",
                    "LogTime no",
                    "Bytecode no",
                    "ConcurrentDatabaseReload no",
                    "SelfCheck 0",
                ]
            )
            + "\n"
        )
        return config
