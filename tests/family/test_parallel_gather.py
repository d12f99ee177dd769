from __future__ import annotations

import asyncio
import threading

import pytest
from kavo_core.concurrency import parallel_gather, syncify


def test_gathered_worker_thread_calls_overlap_and_keep_their_order():
    both_started = threading.Barrier(2, timeout=5)

    def blocking(value: str) -> str:
        both_started.wait()
        return value

    async def call(value: str) -> str:
        return await asyncio.to_thread(blocking, value)

    assert syncify(parallel_gather)(call("count"), call("page")) == ["count", "page"]


def test_a_failure_propagates():
    async def ok() -> int:
        return 1

    async def fail() -> int:
        raise LookupError("page read failed")

    with pytest.raises(LookupError, match="page read failed"):
        syncify(parallel_gather)(ok(), fail())
