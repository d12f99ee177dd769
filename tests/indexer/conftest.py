from __future__ import annotations

import sys
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest

HERE = Path(__file__).resolve().parent
sys.path[:0] = [str(HERE.parents[1] / "services"), str(HERE)]

from embeddings_standin import EmbeddingsStandin  # noqa: E402
from search_engine_standin import SearchEngineStandin  # noqa: E402

from indexer_helpers import EMBEDDING_KEY, SEARCH_PASSWORD  # noqa: E402

@pytest.fixture(scope="session")
def search_engine() -> Iterator[SearchEngineStandin]:
    server = SearchEngineStandin().start()
    yield server
    server.stop()


@pytest.fixture
def embeddings_service() -> Iterator[EmbeddingsStandin]:
    server = EmbeddingsStandin(EMBEDDING_KEY).start()
    yield server
    server.stop()


@pytest.fixture
def chroma_config(tmp_path: Path) -> dict[str, Any]:
    return {"collection_name": "kavo-chunks", "persist_directory": str(tmp_path / "chroma")}


@pytest.fixture
def closed_port_url() -> str:
    import socket

    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}"


@pytest.fixture(params=["chroma", "elasticsearch", "opensearch"])
def store(request: pytest.FixtureRequest, tmp_path: Path) -> dict[str, Any]:
    """The ``db_engine`` and ``db_config`` keywords of a fresh store of each engine."""
    import uuid

    engine = request.param
    if engine == "chroma":
        config = {"collection_name": "kavo-chunks", "persist_directory": str(tmp_path / "chroma")}
    else:
        server = request.getfixturevalue("search_engine")
        config = {"index_name": f"chunks-{uuid.uuid4().hex}", "url": server.url}
        if engine == "opensearch":
            config |= {"username": "admin", "password": SEARCH_PASSWORD}
    return {"db_engine": engine, "db_config": config}
