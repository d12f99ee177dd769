from __future__ import annotations

import asyncio
import threading

import pytest
from kavo_core.concurrency import syncify


async def thread_name(value: int) -> tuple[int, str]:
    await asyncio.sleep(0)
    return value, threading.current_thread().name


async def fail() -> None:
    raise LookupError("the original error")


def test_runs_in_the_calling_thread_without_a_loop():
    assert syncify(thread_name)(1) == (1, threading.current_thread().name)


def test_runs_on_a_helper_thread_inside_a_running_loop():
    async def caller() -> tuple[int, str]:
        return syncify(thread_name)(value=2)

    assert asyncio.run(caller()) == (2, "syncify-helper")


@pytest.mark.parametrize("inside_loop", [False, True], ids=["no-loop", "running-loop"])
def test_errors_come_back_unchanged(inside_loop):
    run = syncify(fail)
    with pytest.raises(LookupError, match="the original error"):
        if inside_loop:

            async def caller() -> None:
                run()

            asyncio.run(caller())
        else:
            run()
