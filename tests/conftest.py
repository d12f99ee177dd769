from __future__ import annotations

import os
import sys
from collections.abc import Callable, Iterator
from pathlib import Path
from typing import Any

import pytest

sys.path.insert(0, str(Path(__file__).resolve().parents[1] / "services"))

LM_MODEL_KEYS = {
    "google/gemini-2.5-flash": "lm-key-gemini",
    "openai/gpt-4o-mini": "lm-key-gpt",
    "local/vision": "lm-key-vision",
}
NER_KEY = "ner-key-7f3a"
NER_PERSONS = ("Sari", "Budi Santoso", "Siti Aminah")
NER_LOCATIONS = ("Bandung", "Surabaya", "Jakarta")


def _start_service(name: str, start: Callable[[], Any]) -> Any:
    try:
        return start()
    except Exception as error:
        if os.environ.get("CI"):
            raise
        pytest.skip(f"the {name} stand-in could not start: {error!r}")


@pytest.fixture(scope="session")
def lm_service() -> Iterator[Any]:
    """The chat-completions stand-in, one per run; ``lm`` resets its rules before each test."""

    def start() -> Any:
        from lm_standin import LMStandin

        return LMStandin(LM_MODEL_KEYS).start()

    server = _start_service("language-model", start)
    yield server
    server.stop()


@pytest.fixture
def lm(lm_service: Any) -> Any:
    lm_service.reset()
    return lm_service


@pytest.fixture(scope="session")
def ner_service() -> Iterator[Any]:
    def start() -> Any:
        from ner_standin import NERStandin

        return NERStandin(NER_KEY, persons=NER_PERSONS, locations=NER_LOCATIONS).start()

    server = _start_service("NER", start)
    yield server
    server.stop()


@pytest.fixture
def ner(ner_service: Any) -> Any:
    ner_service.delay = 0.0
    return ner_service


@pytest.fixture(scope="session")
def neo4j_server(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Any]:
    """The embedded Neo4j (with APOC), started once per run on a free port with a made-up password."""
    import secrets

    from neo4j_launcher import Neo4jLauncher, Neo4jStartError

    launcher = Neo4jLauncher(tmp_path_factory.mktemp("neo4j"), password=secrets.token_urlsafe(18))
    try:
        launcher.start()
    except Neo4jStartError as error:
        if os.environ.get("CI"):
            pytest.fail(f"Neo4j could not start: {error}")
        pytest.skip(f"Neo4j could not start: {error}")
    yield launcher
    launcher.stop()


def _serve(name: str, module: str, server_class: str, *args: Any) -> Iterator[Any]:
    """Start a stand-in server from ``services/`` once, and stop it at the end of the run."""

    def start() -> Any:
        import importlib

        return getattr(importlib.import_module(module), server_class)(*args).start()

    server = _start_service(name, start)
    yield server
    server.stop()


@pytest.fixture(scope="session")
def web_site_service() -> Iterator[Any]:
    """The local test web site, one per run; ``web_site`` forgets its pages before each test."""
    yield from _serve("web site", "web_site_standin", "WebSiteStandin")


@pytest.fixture
def web_site(web_site_service: Any) -> Any:
    web_site_service.reset()
    return web_site_service


WAYLINE_KEY = "wl-key-made-up-51c2"
QUILLO_TOKEN = "quillo-token-made-up-7d1e"
NEXORY_KEY = "nexory-key-made-up-0b9a"
NEXORY_USERS = {"ayu@example.id": "secret-made-up-ayu", "bima@example.id": "secret-made-up-bima"}
NEXORY_DRIVE_USERS = {"ayu@example.id"}


@pytest.fixture(scope="session")
def wayline_service() -> Iterator[Any]:
    yield from _serve("Wayline", "wayline_standin", "WaylineStandin", WAYLINE_KEY)


@pytest.fixture
def wayline(wayline_service: Any) -> Any:
    wayline_service.reset()
    return wayline_service


@pytest.fixture(scope="session")
def quillo_service() -> Iterator[Any]:
    yield from _serve("Quillo", "quillo_standin", "QuilloStandin", QUILLO_TOKEN)


@pytest.fixture
def quillo(quillo_service: Any) -> Any:
    quillo_service.reset()
    return quillo_service


@pytest.fixture(scope="session")
def connector_service() -> Iterator[Any]:
    yield from _serve("connector", "connector_standin", "ConnectorStandin", NEXORY_KEY, NEXORY_USERS, NEXORY_DRIVE_USERS)


@pytest.fixture
def connector(connector_service: Any) -> Any:
    connector_service.reset()
    return connector_service


@pytest.fixture(scope="session")
def chromium_path() -> str:
    """Debian's Chromium, the browser Playwright is given; no Playwright browser is ever downloaded."""
    import shutil

    path = shutil.which("chromium")
    if path is None:
        if os.environ.get("CI"):
            pytest.fail("Debian's chromium is not installed (services/apt-packages.txt)")
        pytest.skip("Debian's chromium is not installed: run make setup")
    return path


# Builders of media fixtures (pictures, clips) that tests of several areas share.
sys.path.insert(0, str(Path(__file__).resolve().parent / "support"))


FIRECRAWL_KEY = "fc-key-made-up-4e8b"


@pytest.fixture(scope="session")
def firecrawl_service() -> Iterator[Any]:
    yield from _serve("Firecrawl", "firecrawl_standin", "FirecrawlStandin", FIRECRAWL_KEY)


@pytest.fixture
def firecrawl(firecrawl_service: Any) -> Any:
    firecrawl_service.reset()
    return firecrawl_service


SPEECH_KEY = "speech-key-made-up-3e81"


@pytest.fixture(scope="session")
def speech_service() -> Iterator[Any]:
    """The OpenAI-compatible speech-to-text stand-in; ``speech`` resets its script before each test."""
    yield from _serve("speech-to-text", "speech_standin", "SpeechStandin", SPEECH_KEY)


@pytest.fixture
def speech(speech_service: Any) -> Any:
    speech_service.reset()
    return speech_service


@pytest.fixture(scope="session")
def video_site_service() -> Iterator[Any]:
    yield from _serve("video-site transcript", "video_site_standin", "VideoSiteStandin")


@pytest.fixture
def video_site(video_site_service: Any) -> Any:
    video_site_service.reset()
    return video_site_service
