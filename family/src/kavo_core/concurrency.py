"""Running the family's asynchronous operations from synchronous code."""

from __future__ import annotations

import asyncio
import functools
import threading
from collections.abc import Awaitable, Callable, Coroutine
from typing import Any, ParamSpec, TypeVar

__all__ = ["parallel_gather", "syncify"]

P = ParamSpec("P")
R = TypeVar("R")


def syncify(async_func: Callable[P, Coroutine[Any, Any, R]]) -> Callable[P, R]:
    """Return a synchronous callable that runs ``async_func`` to completion and returns its result.

    The error of the operation is raised unchanged. A thread whose event loop is already
    running cannot block on a coroutine of its own loop, so the operation then runs on a
    helper thread with a loop of its own while the caller waits.
    """

    @functools.wraps(async_func)
    def run(*args: P.args, **kwargs: P.kwargs) -> R:
        coroutine = async_func(*args, **kwargs)
        if not _loop_running():
            # Outside the probe's except block, so that the operation's errors carry no context of it.
            return asyncio.run(coroutine)
        return _run_on_helper_thread(coroutine)

    return run


def _loop_running() -> bool:
    try:
        asyncio.get_running_loop()
    except RuntimeError:
        return False
    return True


def _run_on_helper_thread(coroutine: Coroutine[Any, Any, R]) -> R:
    outcome: dict[str, Any] = {}

    def target() -> None:
        try:
            outcome["result"] = asyncio.run(coroutine)
        except BaseException as error:  # handed to the waiting caller, interruptions included
            outcome["error"] = error

    helper = threading.Thread(target=target, name="syncify-helper")
    helper.start()
    helper.join()
    if "error" in outcome:
        raise outcome["error"]
    return outcome["result"]


async def parallel_gather(*awaitables: Awaitable[Any]) -> list[Any]:
    """Run the awaitables concurrently; their results in argument order, or the first failure."""
    return list(await asyncio.gather(*awaitables))
