from __future__ import annotations

import socket

import pytest


@pytest.fixture
def free_port_url() -> str:
    """A URL on a local port where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}/page"
