from __future__ import annotations

import os
import threading
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any
from xmlrpc.server import SimpleXMLRPCServer

import pytest


@pytest.fixture(scope="session")
def unoserver(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Any]:
    """unoserver with Debian's LibreOffice, once per run."""
    from unoserver_service import UnoserverService

    try:
        server = UnoserverService(tmp_path_factory.mktemp("unoserver")).start()
    except Exception as error:
        if os.environ.get("CI"):
            raise
        pytest.skip(f"unoserver could not start: {error!r}")
    yield server
    server.stop()


@pytest.fixture
def stub_unoserver() -> Iterator[Callable[[Callable[[str | None], None]], int]]:
    """An XML-RPC server that speaks unoserver's API and runs `write(outpath)` instead of converting."""
    servers: list[SimpleXMLRPCServer] = []

    def start(write: Callable[[str | None], None]) -> int:
        server = SimpleXMLRPCServer(("127.0.0.1", 0), logRequests=False, allow_none=True)
        server.register_function(
            lambda: {"api": "3", "unoserver": "3.7", "import_filters": [], "export_filters": []},
            "info",
        )

        def convert(inpath: Any, indata: Any, outpath: str | None, *rest: Any) -> None:
            write(outpath)

        server.register_function(convert, "convert")
        threading.Thread(target=server.serve_forever, daemon=True).start()
        servers.append(server)
        return server.server_address[1]

    yield start
    for server in servers:
        server.shutdown()
        server.server_close()


def touch_empty(outpath: str | None) -> None:
    Path(str(outpath)).write_bytes(b"")


def make_folder(outpath: str | None) -> None:
    Path(str(outpath)).mkdir()
