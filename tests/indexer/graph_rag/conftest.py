from __future__ import annotations

import re
import sys
import uuid
from collections.abc import Iterator
from pathlib import Path
from typing import Any

import pytest
from kavo_inference.builder import build_em_invoker
from kavo_inference.em_invoker import BaseEMInvoker
from kavo_inference.lm_invoker import BaseLMInvoker, build_lm_invoker

sys.path.insert(0, str(Path(__file__).resolve().parent))

from graph_rag_helpers import DIMENSIONS, MODEL, MODEL_KEY, OutsideConnectionGuard  # noqa: E402


@pytest.fixture
def lm_invoker(lm: Any) -> BaseLMInvoker:
    """The OpenAI-compatible invoker, answered by the scripted stand-in."""
    return build_lm_invoker(MODEL, credentials=MODEL_KEY, config={"base_url": f"{lm.url}/v1"})


@pytest.fixture
def em_invoker() -> BaseEMInvoker:
    return build_em_invoker(f"deterministic/hash-{DIMENSIONS}", config={"dimensions": DIMENSIONS})


@pytest.fixture
def index_name(request: pytest.FixtureRequest) -> str:
    """A name of the test's own, usable as a Graphiti group id and a LightRAG workspace."""
    return re.sub(r"[^A-Za-z0-9_]", "_", request.node.name)[:40] + "_" + uuid.uuid4().hex[:8]


@pytest.fixture
def neo4j_connection(neo4j_server: Any) -> dict[str, str]:
    return {"uri": neo4j_server.uri, "user": neo4j_server.user, "password": neo4j_server.password}


@pytest.fixture
def neo4j_session(neo4j_server: Any) -> Iterator[Any]:
    import neo4j

    driver = neo4j.GraphDatabase.driver(neo4j_server.uri, auth=(neo4j_server.user, neo4j_server.password))
    with driver.session() as session:
        yield session
    driver.close()



@pytest.fixture(autouse=True)
def no_outside_traffic() -> Iterator[OutsideConnectionGuard]:
    """Nothing leaves the machine: every connection or lookup beyond loopback fails the test."""
    with OutsideConnectionGuard() as guard:
        yield guard
    assert guard.attempts == [], f"outside connections attempted: {guard.attempts}"
