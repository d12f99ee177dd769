from __future__ import annotations

import socket
import sys
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest

# The spawned crawl process imports the test spiders by module name, from the same path.
sys.path.insert(0, str(Path(__file__).resolve().parent / "crawl_support"))


@pytest.fixture
def free_port_url() -> str:
    """A URL on a local port where nothing listens."""
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    return f"http://127.0.0.1:{port}/page"


@pytest.fixture
def site(web_site: Any, monkeypatch: pytest.MonkeyPatch) -> Any:
    """The local web site, which also answers the executor's connectivity probe."""
    from kavo_ferrant.downloader.html.scraper import web_scraper_executor

    monkeypatch.setattr(web_scraper_executor, "CONNECTIVITY_PROBE_URL", web_site.url + "/")
    return web_site


@pytest.fixture
def offline(free_port_url: str, monkeypatch: pytest.MonkeyPatch) -> str:
    """The connectivity probe goes to a port where nothing listens."""
    from kavo_ferrant.downloader.html.scraper import web_scraper_executor

    monkeypatch.setattr(web_scraper_executor, "CONNECTIVITY_PROBE_URL", free_port_url)
    return free_port_url


@pytest.fixture(scope="session")
def chromium_options(chromium_path: str) -> dict[str, Any]:
    """Launch options that give the browser spiders Debian's Chromium."""
    return {"headless": True, "executable_path": chromium_path}


@pytest.fixture(scope="session")
def zyte_service() -> Iterator[Any]:
    from crawl_settings import ZYTE_KEY
    from zyte_api_standin import ZyteApiStandin

    server = ZyteApiStandin(ZYTE_KEY).start()
    yield server
    server.stop()


@pytest.fixture
def zyte(zyte_service: Any) -> Any:
    zyte_service.reset()
    return zyte_service


@pytest.fixture
def in_tmp_cwd(tmp_path: Path, monkeypatch: pytest.MonkeyPatch) -> Path:
    """Run in a temporary working directory (the crawl process inherits it)."""
    folder = tmp_path / "cwd"
    folder.mkdir()
    monkeypatch.chdir(folder)
    return folder
