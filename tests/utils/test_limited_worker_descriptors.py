"""A call of the limited worker carries open descriptors of the host to its child: the file itself, not
its name, and nothing of them left behind in the server."""

from __future__ import annotations

import os
import pickle
import threading
import time
from typing import Any

import pytest

from kavo_ferrant.utils import limited_worker
from kavo_ferrant.utils.limited_worker import MAX_CALL_DESCRIPTORS, Descriptor, LimitedWorkers, Limits

_LIMITS = Limits(memory_bytes=1024**3, processor_seconds=10, max_processor_seconds=10)


def _read_each(descriptors: list[Descriptor], size: int) -> list[Any]:
    # Whatever a name would give by now, the child reads the open files it received.
    return [(os.getppid(), os.pread(descriptor.fileno(), size, 0), os.fstat(descriptor.fileno()).st_ino)
            for descriptor in descriptors]


@pytest.fixture(scope="module")
def workers() -> LimitedWorkers:
    return LimitedWorkers(preload=())


def _opened_files(folder: Any, count: int) -> list[int]:
    descriptors = []
    for number in range(count):
        path = folder / f"f{number}"
        path.write_bytes(f"content {number}".encode())
        descriptors.append(os.open(path, os.O_RDONLY | os.O_CLOEXEC))
        path.unlink()  # no name reaches it any more
    return descriptors


@pytest.mark.parametrize(("count", "served"), [(1, True), (MAX_CALL_DESCRIPTORS, True), (MAX_CALL_DESCRIPTORS + 1, False)],
                         ids=["one", "most-a-call-sends", "more-run-in-a-fork"])
def test_a_calls_descriptors_reach_its_child_as_the_files_the_host_opened(tmp_path, workers, count, served):
    descriptors = _opened_files(tmp_path, count)
    try:
        found = workers.run(_read_each, ([Descriptor(number) for number in descriptors], 9), _LIMITS)
    finally:
        inodes = [os.fstat(number).st_ino for number in descriptors]
        for number in descriptors:
            os.close(number)
    assert [content for _, content, _ in found] == [f"content {number}".encode()[:9] for number in range(count)]
    assert [inode for _, _, inode in found] == inodes
    # A served call's child is the server's; one of more descriptors than a call sends, a fork of this process.
    assert found[0][0] == (workers.server_pid() if served else os.getpid())


def test_the_server_keeps_no_descriptor_of_the_calls_it_ran(tmp_path, workers):
    descriptors = _opened_files(tmp_path, 3)
    try:
        workers.run(_read_each, ([Descriptor(number) for number in descriptors], 1), _LIMITS)
        # What the server holds between calls: its last connection closes just after the ending is sent,
        # so what stays open over a second without a call.
        before = set(os.listdir(f"/proc/{workers.server_pid()}/fd"))
        deadline = time.monotonic() + 1
        while time.monotonic() < deadline:
            before &= set(os.listdir(f"/proc/{workers.server_pid()}/fd"))
            time.sleep(0.05)
        for _ in range(20):
            workers.run(_read_each, ([Descriptor(number) for number in descriptors], 1), _LIMITS)
        # The last call's connection closes just after its ending is sent.
        deadline = time.monotonic() + 5
        while set(os.listdir(f"/proc/{workers.server_pid()}/fd")) != before and time.monotonic() < deadline:
            time.sleep(0.05)
        assert set(os.listdir(f"/proc/{workers.server_pid()}/fd")) == before
    finally:
        for number in descriptors:
            os.close(number)


def test_a_descriptor_pickled_outside_a_call_is_refused():
    with pytest.raises(TypeError, match="travels only with a call"):
        pickle.dumps(Descriptor(0))
    assert not limited_worker.carrying_descriptors()


def test_calls_of_several_threads_each_receive_their_own_files(tmp_path, workers):
    descriptors = _opened_files(tmp_path, 8)
    found: dict[int, bytes] = {}

    def call(index: int) -> None:
        found[index] = workers.run(_read_each, ([Descriptor(descriptors[index])], 9), _LIMITS)[0][1]

    threads = [threading.Thread(target=call, args=(index,)) for index in range(8)]
    for thread in threads:
        thread.start()
    for thread in threads:
        thread.join(60)
    for number in descriptors:
        os.close(number)
    assert found == {index: f"content {index}".encode()[:9] for index in range(8)}


def _number(descriptor: Descriptor) -> int:
    return descriptor.fileno()


def test_a_call_carrying_a_descriptor_closed_meanwhile_runs_rather_than_failing_to_send(tmp_path, workers):
    # The socket carries no closed descriptor: the call runs in a fork, where the number is what it is there.
    descriptor = _opened_files(tmp_path, 1)[0]
    os.close(descriptor)
    assert workers.run(_number, (Descriptor(descriptor),), _LIMITS) == descriptor


def test_the_warm_reader_runs_a_call_whose_descriptor_was_closed_meanwhile_in_a_fork(tmp_path):
    from kavo_ferrant.utils.warm_worker import WarmWorkers

    readers = WarmWorkers(preload=())
    try:
        descriptor = _opened_files(tmp_path, 1)[0]
        os.close(descriptor)
        assert readers.run(_number, (Descriptor(descriptor),), _LIMITS) == descriptor
    finally:
        readers.close()
