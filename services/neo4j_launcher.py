"""Starts and stops the embedded Neo4j of services/neo4j/ on a free loopback port.

`make setup` builds the launcher; this module only runs it. The password goes to the launcher's
standard input and never appears on its command line or in its output.
"""

from __future__ import annotations

import os
import shutil
import socket
import subprocess
import time
from dataclasses import dataclass, field
from pathlib import Path

__all__ = ["LAUNCHER_DIR", "Neo4jLauncher", "Neo4jStartError"]

LAUNCHER_DIR = Path(__file__).resolve().parent / "neo4j"
_JAR = LAUNCHER_DIR / "target" / "neo4j-launcher-1.0.0.jar"
_CLASS_PATH = f"{_JAR}{os.pathsep}{LAUNCHER_DIR / 'target' / 'lib' / '*'}"
_READY_LINE = "neo4j ready on "


class Neo4jStartError(RuntimeError):
    """The launcher is not built, or the database did not come up."""


def _free_port() -> int:
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


@dataclass
class Neo4jLauncher:
    """One running database over ``data_dir``; ``user`` neo4j with the given password."""

    data_dir: Path
    password: str = field(repr=False)
    user: str = "neo4j"
    port: int = 0
    heap: str = "1g"
    process: subprocess.Popen[bytes] | None = field(default=None, repr=False)

    @property
    def uri(self) -> str:
        return f"bolt://127.0.0.1:{self.port}"

    def start(self, timeout: float = 180.0) -> Neo4jLauncher:
        java = shutil.which("java")
        if java is None or not _JAR.exists():
            raise Neo4jStartError(f"the Neo4j launcher is not built ({_JAR}); run `make setup`")
        self.port = self.port or _free_port()
        self.data_dir.mkdir(parents=True, exist_ok=True)
        output = self.data_dir / "launcher.out"
        with output.open("wb") as sink:
            self.process = subprocess.Popen(
                [java, "-Xms256m", f"-Xmx{self.heap}", "-XX:+UseParallelGC", "-cp", _CLASS_PATH, "kavo.neo4j.Launcher", str(self.port), str(self.data_dir / "db")],
                stdin=subprocess.PIPE,
                stdout=sink,
                stderr=subprocess.STDOUT,
            )
        assert self.process.stdin is not None
        self.process.stdin.write(self.password.encode() + b"\n")
        self.process.stdin.close()
        self._wait_ready(output, timeout)
        return self

    def _wait_ready(self, output: Path, timeout: float) -> None:
        assert self.process is not None
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if _READY_LINE in output.read_text(errors="replace"):
                return
            if self.process.poll() is not None:
                raise Neo4jStartError(f"Neo4j exited with {self.process.returncode}: {_tail(output)}")
            time.sleep(0.2)
        self.stop()
        raise Neo4jStartError(f"Neo4j was not ready within {timeout:.0f} s: {_tail(output)}")

    def stop(self) -> None:
        if self.process is None or self.process.poll() is not None:
            return
        self.process.terminate()
        try:
            self.process.wait(timeout=60)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()


def _tail(output: Path, lines: int = 20) -> str:
    return "\n".join(output.read_text(errors="replace").splitlines()[-lines:])
