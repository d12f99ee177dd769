"""Runs unoserver with Debian's LibreOffice on free loopback ports, from the venv `make setup` makes.

The LibreOffice profile and temporary files live in the folder the caller gives.
"""

from __future__ import annotations

import subprocess
import xmlrpc.client
from dataclasses import dataclass, field
from pathlib import Path

from daemon_process import free_port, stop_process, wait_until

__all__ = ["UNOSERVER", "UnoserverService", "UnoserverStartError"]

UNOSERVER = Path(__file__).resolve().parents[1] / ".venv-unoserver" / "bin" / "python"
_LAUNCHER = Path(__file__).resolve().with_name("unoserver_hidden.py")


class UnoserverStartError(RuntimeError):
    """The unoserver venv is missing, or the server did not answer in time."""


@dataclass
class UnoserverService:
    folder: Path
    conversion_timeout: int = 120
    port: int = 0
    uno_port: int = 0
    process: subprocess.Popen[bytes] | None = field(default=None, repr=False)

    def start(self, timeout: float = 180.0) -> UnoserverService:
        if not UNOSERVER.exists():
            raise UnoserverStartError(f"{UNOSERVER} is missing; run `make setup`")
        self.port = self.port or free_port()
        self.uno_port = self.uno_port or free_port()
        (self.folder / "tmp").mkdir(parents=True, exist_ok=True)
        log = (self.folder / "unoserver.out").open("wb")
        self.process = subprocess.Popen(
            [
                str(UNOSERVER),
                str(_LAUNCHER),
                "--interface", "127.0.0.1",
                "--port", str(self.port),
                "--uno-interface", "127.0.0.1",
                "--uno-port", str(self.uno_port),
                "--user-installation", str(self.folder / "profile"),
                "--temp-dir", str(self.folder / "tmp"),
                "--conversion-timeout", str(self.conversion_timeout),
            ],
            stdout=log,
            stderr=subprocess.STDOUT,
            start_new_session=True,
        )
        log.close()
        if not wait_until(self._answers, self.process, timeout):
            self.stop()
            output = (self.folder / "unoserver.out").read_text(errors="replace")[-2000:]
            raise UnoserverStartError(f"unoserver did not answer on port {self.port}: {output}")
        return self

    def _answers(self) -> bool:
        try:
            with xmlrpc.client.ServerProxy(f"http://127.0.0.1:{self.port}") as proxy:
                return bool(proxy.info()["api"])
        except (OSError, xmlrpc.client.Error):
            return False

    def stop(self) -> None:
        stop_process(self.process)
