from __future__ import annotations

import os
from collections.abc import Iterator
from typing import Any

import pytest


def start_clamd(folder: Any, stream_max_length: str = "1M") -> Any:
    from clamd_service import ClamdService

    try:
        return ClamdService(folder, stream_max_length=stream_max_length).start()
    except Exception as error:
        if os.environ.get("CI"):
            raise
        pytest.skip(f"clamd could not start: {error!r}")


@pytest.fixture(scope="session")
def clamd_daemon(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Any]:
    """The real clamd, once per run, with a 1 MiB stream limit and an EICAR-only database."""
    daemon = start_clamd(tmp_path_factory.mktemp("clamd"))
    yield daemon
    daemon.stop()
