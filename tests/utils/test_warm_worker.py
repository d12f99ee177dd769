"""A warm worker serves one call after another in one process, each within its own limits; the open files a
call carries arrive as descriptors; a call that overran takes its worker with it and the next gets a new one."""

from __future__ import annotations

import logging
import os
import time
from collections.abc import Iterator
from typing import Any

import pytest

from kavo_ferrant.utils.limited_worker import Descriptor, LimitReached, Limits, grant_processor_seconds
from kavo_ferrant.utils.warm_worker import WarmWorkers

_LIMITS = Limits(memory_bytes=256 * 1024**2, processor_seconds=2, max_processor_seconds=2)


def _served(descriptor: Descriptor, size: int) -> tuple[int, bytes]:
    logging.getLogger("kavo_ferrant.test").warning("read %s bytes", size)
    return os.getpid(), os.pread(descriptor.fileno(), size, 0)


def _spin(seconds: float, grant: int = 0) -> float:
    grant_processor_seconds(grant)
    end = time.process_time() + seconds
    while time.process_time() < end:
        pass
    return seconds


def _allocate(megabytes: int) -> int:
    return len(bytearray(megabytes * 1024**2))


def _wait(seconds: float) -> None:
    time.sleep(seconds)


def _fail() -> None:
    raise KeyError("not in the file")


@pytest.fixture
def workers() -> Iterator[WarmWorkers]:
    workers = WarmWorkers(preload=())
    yield workers
    workers.close()


def _unlinked_file(folder: Any, content: bytes) -> int:
    path = folder / "file"
    path.write_bytes(content)
    descriptor = os.open(path, os.O_RDONLY | os.O_CLOEXEC)
    path.unlink()  # no name reaches it any more
    return descriptor


def test_one_process_serves_the_calls_and_reads_the_files_they_carry(workers, tmp_path, caplog):
    descriptor = _unlinked_file(tmp_path, b"the file's content")
    try:
        with caplog.at_level(logging.WARNING):
            answers = [workers.run(_served, (Descriptor(descriptor), 10), _LIMITS) for _ in range(3)]
    finally:
        os.close(descriptor)
    assert {pid for pid, _ in answers} == set(workers.pids()) and len(workers.pids()) == 1
    assert os.getpid() not in workers.pids()
    assert [content for _, content in answers] == [b"the file's"] * 3
    assert caplog.text.count("read 10 bytes") == 3
    with pytest.raises(KeyError, match="not in the file"):
        workers.run(_fail, (), _LIMITS)
    assert len(workers.pids()) == 1, "an error of the call is no overrun: the worker stays"


@pytest.mark.parametrize(
    ("call", "arguments", "limit"),
    [
        pytest.param(_spin, (10,), "processor", id="processor"),
        pytest.param(_allocate, (512,), "memory", id="memory"),
        pytest.param(_wait, (60,), "time", id="wall"),
    ],
)
def test_a_call_past_a_limit_ends_its_worker_and_the_next_call_gets_a_new_one(workers, call, arguments, limit):
    limits = Limits(memory_bytes=256 * 1024**2, processor_seconds=1, max_processor_seconds=1)
    [before] = [workers.run(os.getpid, (), limits)]
    started = time.monotonic()
    with pytest.raises(LimitReached) as reached:
        workers.run(call, arguments, limits)
    assert reached.value.limit == limit
    assert time.monotonic() - started < limits.wait_seconds + 6
    after = workers.run(os.getpid, (), limits)
    assert after != before and workers.pids() == [after]


def test_each_call_has_its_own_limits_in_a_worker_that_lives_on(workers):
    # Three calls of 1.5 s in one process: more than any one call's 2 s, each within its own.
    assert [workers.run(_spin, (1.5,), _LIMITS) for _ in range(3)] == [1.5] * 3
    assert [workers.run(_allocate, (200,), _LIMITS) for _ in range(3)] == [200 * 1024**2] * 3
    assert len(workers.pids()) == 1
    # A call grants itself time up to its ceiling, not past it.
    assert workers.run(_spin, (2.5, 3), Limits(256 * 1024**2, 1, 4)) == 2.5
    with pytest.raises(LimitReached, match="processor"):
        workers.run(_spin, (5, 10), Limits(256 * 1024**2, 1, 3))
