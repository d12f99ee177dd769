"""A warm worker serves one call after another in one process, each within its own limits; the open files a
call carries arrive as descriptors; a call that overran takes its worker with it and the next gets a new one."""

from __future__ import annotations

import logging
import os
import threading
import time
from collections.abc import Iterator
from typing import Any

import pytest
from worker_processes import gone

from kavo_ferrant.utils import warm_worker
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


_held: list[Any] = []


def _hold(megabytes: int) -> int:
    """Keeps `megabytes` resident in the worker after the call."""
    _held.append(b"x" * (megabytes * 1024**2))
    return os.getpid()


def _free_heap_then_keep_it(megabytes: int) -> int:
    """Takes `megabytes` of heap in pieces the allocator keeps after they are freed (a piece stays on top)."""
    import ctypes

    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    libc.free.argtypes = [ctypes.c_void_p]
    pieces = [libc.malloc(64 * 1024) for _ in range(megabytes * 16)]
    for piece in pieces[:-1]:
        ctypes.memset(piece, 1, 64 * 1024)
        libc.free(piece)
    _held.append(pieces[-1])
    return os.getpid()


def _take_heap(megabytes: int) -> int:
    import ctypes

    libc = ctypes.CDLL(None)
    libc.malloc.restype = ctypes.c_void_p
    for _ in range(megabytes * 16):
        piece = libc.malloc(64 * 1024)
        if not piece:
            raise MemoryError(f"no room for {megabytes} MiB")
        ctypes.memset(piece, 1, 64 * 1024)
        _held.append(piece)
    return os.getpid()


def _descriptors(*carried: Descriptor) -> int:
    return len(os.listdir("/proc/self/fd"))


def test_a_readings_memory_bound_holds_whatever_the_reader_freed_before(workers):
    roomy = Limits(memory_bytes=1024**3, processor_seconds=10, max_processor_seconds=10)
    reader = workers.run(_free_heap_then_keep_it, (600,), roomy)
    assert workers.pids() == [reader], "the freed heap is kept, below the retiring size"
    with pytest.raises(LimitReached, match="memory"):
        workers.run(_take_heap, (300,), Limits(memory_bytes=100 * 1024**2, processor_seconds=10, max_processor_seconds=10))
    assert workers.run(_take_heap, (60,), Limits(memory_bytes=100 * 1024**2, processor_seconds=10, max_processor_seconds=10))


def test_a_reader_that_stays_large_is_retired_after_its_call(workers, monkeypatch):
    monkeypatch.setattr(warm_worker, "RETIRE_RESIDENT_BYTES", 160 * 1024**2)
    small = workers.run(_hold, (10,), _LIMITS)
    assert workers.run(_hold, (0,), _LIMITS) == small
    large = workers.run(_hold, (200,), _LIMITS)
    assert large == small and workers.pids() == [], "the large reader ended after its call"
    assert workers.run(os.getpid, (), _LIMITS) != large


def test_a_reader_closes_the_descriptors_each_call_brings(workers, tmp_path):
    descriptor = _unlinked_file(tmp_path, b"the file's content")
    try:
        counts = [workers.run(_descriptors, (Descriptor(descriptor),) * 3, _LIMITS) for _ in range(5)]
    finally:
        os.close(descriptor)
    assert len(set(counts)) == 1, counts


def _served_with_records(descriptor: Descriptor, size: int) -> bytes:
    # The host hands on the call's records after it: the time a reader retired later would be taken in.
    for number in range(300):
        logging.getLogger("kavo_ferrant.test").warning("record %d", number)
    return os.pread(descriptor.fileno(), size, 0)


def test_a_retired_reader_is_handed_to_no_other_call(workers, monkeypatch, tmp_path):
    # Every reader is retired after its call: each call of 8 threads must have its own.
    monkeypatch.setattr(warm_worker, "RETIRE_RESIDENT_BYTES", 0)
    descriptor = _unlinked_file(tmp_path, b"the file's content")
    answers: list[Any] = []

    def load() -> None:
        for _ in range(6):
            try:
                answers.append(workers.run(_served_with_records, (Descriptor(descriptor), 10), _LIMITS))
            except Exception as error:  # noqa: BLE001
                answers.append(error)

    threads = [threading.Thread(target=load) for _ in range(8)]
    try:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        os.close(descriptor)
    assert answers == [b"the file's"] * 48


def test_idle_readers_are_few_after_a_burst_and_retire_when_no_call_comes(workers, monkeypatch):
    threads = [threading.Thread(target=lambda: [workers.run(_spin, (0.05,), _LIMITS) for _ in range(5)]) for _ in range(16)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join()
    idle = workers.pids()
    assert 1 <= len(idle) <= len(os.sched_getaffinity(0))
    assert workers.idle_resident_bytes() <= warm_worker.IDLE_RESIDENT_BYTES
    monkeypatch.setattr(warm_worker, "IDLE_SECONDS", 0.5)
    time.sleep(0.6)
    reader = workers.run(os.getpid, (), _LIMITS)  # this call gives its reader the short idle time
    assert all(gone(pid, 10) for pid in idle if pid != reader), "retired by the host at its next call"
    # Without a call of the host, the reader ends by itself.
    assert gone(reader, 0.5 + 5)
    assert workers.run(os.getpid, (), _LIMITS) != reader
