from __future__ import annotations

import json
import sys
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any

import pytest

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parents[2] / "services"), str(HERE)]
from gdocs_server import ImageHandler  # noqa: E402
from standin_http import StandinServer  # noqa: E402


@pytest.fixture(scope="session")
def image_server_url() -> Iterator[str]:
    server = StandinServer(ImageHandler).start()
    yield server.url
    server.stop()


@pytest.fixture
def image_server(image_server_url: str) -> Iterator[str]:
    """The server's address, with the routes requested during the test in `ImageHandler.requested`."""
    ImageHandler.requested.clear()
    yield image_server_url


@pytest.fixture
def write_doc(tmp_path: Path) -> Callable[..., str]:
    def write(document: Any, name: str = "doc.json") -> str:
        path = tmp_path / name
        path.write_text(document if isinstance(document, str) else json.dumps(document, ensure_ascii=False), encoding="utf-8")
        return str(path)

    return write
