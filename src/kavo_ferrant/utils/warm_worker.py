"""Calls run one at a time in a process kept warm for them, each call within its own bounds of memory,
processor time and wall-clock time.

A worker is started once, with the modules its calls need imported (a native library loaded, its caches
filled), and serves one call after another: a fork and a cold library per call cost more than many a
call itself. Before each call the worker sets its own limits for that call alone: its address space may
grow by the call's bytes, its processor time by the call's seconds; the host ends it at the call's wall
bound by its own clock. A call that reached a limit takes its worker with it (the processor limit ends it
with SIGXCPU, a memory failure may leave a library's state broken), and the next call starts a new one.

A call carries the host's open files as `limited_worker` calls do: each `Descriptor` among its arguments
goes as the descriptor itself over the worker's socket (SCM_RIGHTS), and the worker closes its copies when
the call ends. The host keeps a worker for each call it runs at the same time, and reuses the idle ones.
"""

from __future__ import annotations

import contextlib
import json
import logging
import math
import os
import pickle
import resource
import select
import signal
import socket
import subprocess
import sys
import threading
import time
from collections.abc import Callable, Iterator, Sequence
from typing import Any

from kavo_ferrant.utils import helper_interpreter, limited_worker
from kavo_ferrant.utils.limited_worker import (
    _EXIT_MEMORY,
    MAX_CALL_DESCRIPTORS,
    _WORKER,
    CallFailed,
    LimitReached,
    Limits,
    WorkerDied,
    _forward,
    _frame,
    _Frames,
    _from_memory,
    _OwnSocket,
    _portable,
    _processor_state,
    _RecordBuffer,
    _send,
    _set_limit,
    _socket_pair,
    _WaitedTooLong,
    _Watch,
)

__all__ = ["CallFailed", "LimitReached", "Limits", "WarmWorkers", "WorkerDied"]

_READY, _CALL = b"R", b"C"
_HELPER = "the PDF reader process"
# A worker gets this long to start (its imports) and to answer once its call ended.
_START_SECONDS = 60.0
_ANSWER_SECONDS = 10.0
# How often an idle worker looks whether its host is still there.
_HOST_LOOK_SECONDS = 1.0
# A worker whose resident memory stays above this after a call is retired: what it holds is no call's.
_RETIRE_RESIDENT_BYTES = 768 * 1024**2
_BOOT = ("import sys, json; sys.path[:] = json.loads(sys.argv[1]); "
         "from kavo_ferrant.utils.warm_worker import serve; serve()")
# One thread arena: the address-space limit of a call counts what glibc reserves for each thread's.
_ENVIRONMENT = {"MALLOC_ARENA_MAX": "2", "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}


class _Worker:
    """One warm process and the host's end of its socket."""

    def __init__(self, preload: Sequence[str]) -> None:
        host_end, worker_end = _socket_pair()
        command = helper_interpreter.helper_command(_HELPER, "-c", _BOOT, json.dumps(sys.path), str(os.getpid()), *preload)
        try:
            self.process = subprocess.Popen(command, stdin=worker_end.fileno(), stdout=subprocess.DEVNULL, env={**os.environ, **_ENVIRONMENT})
        except OSError as error:
            host_end.close()
            raise helper_interpreter.start_failed(_HELPER, command[0], str(error)) from None
        except BaseException:
            host_end.close()
            raise
        finally:
            worker_end.close()
        self.control = _OwnSocket(host_end)
        self.frames = _Frames(host_end)
        self.owner = os.getpid()
        self.ready = False
        self.broken = False

    def alive(self) -> bool:
        return not self.broken and self.process.poll() is None and self.control.is_ours()

    def call(self, request: bytes, descriptors: list[int], limits: Limits) -> tuple[Any, ...]:
        """The worker's reply to one call; `LimitReached` or `WorkerDied` where it gave none."""
        if not self.ready:
            self._started()
            self.ready = True
        connection = self.control.socket
        try:
            socket.send_fds(connection, [_CALL], descriptors)
            connection.sendall(_frame(_WORKER, request))
        except OSError as error:
            raise self._died(f"the worker could not take the call ({error})") from None
        used_before = self._processor_seconds()
        watch = _Watch(self.process.pid, limits.wait_seconds)
        while True:
            try:
                frame = self.frames.next(watch.next_look())
            except _WaitedTooLong:
                if watch.look():
                    continue
                self.end()
                raise LimitReached("time", watch.waited()) from None
            if frame is None:
                raise self._ended(used_before)
            reply = pickle.loads(frame[1])
            if reply[0] == "memory":
                self.end()
                raise LimitReached("memory", self._processor_seconds() - used_before)
            return reply

    def _started(self) -> None:
        """Wait for the worker's first word; one that ends or stays silent before it did not start, which
        is the host's interpreter's fault, not a file's."""
        try:
            frame = self.frames.next(time.monotonic() + _START_SECONDS)
        except _WaitedTooLong:
            frame, why = None, f"it was not ready within {_START_SECONDS:.0f} seconds"
        else:
            why = "it ended before it was ready"
        if frame is None:
            self.end()
            if self.process.returncode is not None and self.process.returncode != -signal.SIGKILL:
                why = f"{why} (exit status {self.process.returncode})"
            raise helper_interpreter.start_failed(_HELPER, str(self.process.args[0]), why)

    def _processor_seconds(self) -> float:
        state = _processor_state(self.process.pid)
        return 0.0 if state is None else state[1]

    def _ended(self, used_before: float) -> Exception:
        """What the end of a worker during a call was: its processor limit, its memory, or a failure."""
        used = self._processor_seconds() - used_before  # read before it is reaped
        self.end()
        status = self.process.returncode
        if status == -signal.SIGXCPU:
            return LimitReached("processor", used)
        if status == _EXIT_MEMORY:
            return LimitReached("memory", used)
        if status is not None and status < 0:
            return WorkerDied(f"the worker was ended by {signal.Signals(-status).name}")
        return WorkerDied(f"the worker exited with status {status}")

    def _died(self, why: str) -> WorkerDied:
        self.end()
        return WorkerDied(why)

    def end(self) -> None:
        self.broken = True
        if self.owner != os.getpid():
            return
        self.control.release()
        with contextlib.suppress(OSError):
            self.process.kill()
        self.process.wait()

    def forget(self) -> None:
        """In a fork of the host: let go of the socket; the process is the parent's."""
        self.broken = True
        self.control.release()


class WarmWorkers:
    """The host's warm workers: one for each call under way at the same time, started as calls need them,
    kept for the calls after, replaced after a call that overran its limits."""

    def __init__(self, preload: Sequence[str]) -> None:
        self._preload = tuple(preload)
        self._lock = threading.Lock()
        self._idle: list[_Worker] = []
        self._started = 0
        os.register_at_fork(before=self._lock.acquire, after_in_parent=self._lock.release, after_in_child=self._forget)

    def run(self, function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> Any:
        """`function(*arguments)` in a warm worker within `limits`; its result, or its error raised here as it
        was raised there. A call that does not pickle, carries more than `MAX_CALL_DESCRIPTORS`, or one closed
        meanwhile, runs in a fork of this process under the same limits, its descriptors inherited."""
        descriptors: list[int] = []
        sending = limited_worker._sending.set(descriptors)
        try:
            request = pickle.dumps((sys.path, _host_log_level(), function, arguments, limits))
        except Exception:  # noqa: BLE001  (a local class, a lambda: the fork carries them)
            request = None
        finally:
            limited_worker._sending.reset(sending)
        # A descriptor closed meanwhile would send whatever has its number now; the fork inherits none.
        if (
            request is None or len(descriptors) > MAX_CALL_DESCRIPTORS or not all(map(limited_worker._is_open, descriptors))
            or helper_interpreter.helper_python() is None
        ):
            return _forks.run(function, arguments, limits)
        with self._worker() as worker:
            reply = worker.call(request, descriptors, limits)
        outcome, value, records, resident = reply
        _forward(records)
        if resident > _RETIRE_RESIDENT_BYTES:
            worker.end()
        if outcome == "result":
            return value
        if outcome == "error":
            raise value
        raise WorkerDied(value)

    def close(self) -> None:
        """End the idle workers; a call under way keeps its own until it ends."""
        with self._lock:
            idle, self._idle = self._idle, []
        for worker in idle:
            worker.end()

    def pids(self) -> list[int]:
        """The processes of the idle workers."""
        with self._lock:
            return [worker.process.pid for worker in self._idle]

    @contextlib.contextmanager
    def _worker(self) -> Iterator[_Worker]:
        with self._lock:
            while self._idle and not self._idle[-1].alive():
                self._idle.pop().end()
            worker = self._idle.pop() if self._idle else None
        if worker is None:
            worker = _Worker(self._preload)
        try:
            yield worker
        finally:
            if worker.alive():
                with self._lock:
                    self._idle.append(worker)
            else:
                worker.end()

    def _forget(self) -> None:
        self._lock = threading.Lock()
        for worker in self._idle:
            worker.forget()
        self._idle = []


# The fork fallback of a call that does not pickle: a host's limited workers without a server of their own.
_forks = limited_worker.LimitedWorkers(preload=())


def serve() -> None:
    """The worker's loop: its standard input is the host's socket, which brings one call at a time."""
    host = int(sys.argv[2])
    import importlib

    for module in sys.argv[3:]:
        importlib.import_module(module)
    connection = socket.socket(fileno=os.dup(0))
    limited_worker._in_child = True
    _set_limit(resource.RLIMIT_CORE, 0)
    _send(connection, _READY, b"")
    frames = _Frames(connection)
    while os.getppid() == host:
        if not select.select([connection], [], [], _HOST_LOOK_SECONDS)[0]:
            continue
        try:
            marker, descriptors, _, _ = socket.recv_fds(connection, 1, MAX_CALL_DESCRIPTORS)
        except OSError:
            return
        if not marker:
            return
        request = frames.next()
        if request is None:
            return
        limited_worker._received = descriptors
        try:
            _send(connection, _WORKER, _answer(request[1]))
        finally:
            limited_worker._received = None
            for descriptor in descriptors:
                os.close(descriptor)


def _answer(request: bytes) -> bytes:
    """The reply to one call, run within its limits; a call out of memory ends the worker."""
    out_of_memory = pickle.dumps(("memory", None, [], 0))
    records: list[logging.LogRecord] = []
    handler = _RecordBuffer(records)
    root = logging.getLogger()
    root.addHandler(handler)
    try:
        try:
            path, level, function, arguments, limits = pickle.loads(request)
            sys.path[:] = path
            # The records the host would keep, whatever its level: it filters them again as they arrive.
            root.setLevel(min(level, logging.WARNING))
            handler.setLevel(root.level)
            with _call_limits(limits):
                reply: tuple[Any, ...] = ("result", function(*arguments))
        except BaseException as error:  # noqa: BLE001  (every failure goes back to the caller)
            if _from_memory(error):
                return out_of_memory
            reply = ("error", _portable(error))
        try:
            return pickle.dumps((*reply, records, _resident_bytes()))
        except MemoryError:
            return out_of_memory
        except Exception as error:  # noqa: BLE001
            return pickle.dumps(("failed", f"its result could not be sent back: {error!r}", records, 0))
    finally:
        root.removeHandler(handler)


@contextlib.contextmanager
def _call_limits(limits: Limits) -> Iterator[None]:
    """Within the block, the address space may grow by the call's bytes and the processor time by its seconds
    (up to its ceiling, as the call grants them); afterwards the process is unbounded again."""
    with open("/proc/self/statm", "rb") as statm:
        size = int(statm.read().split()[0]) * resource.getpagesize()
    usage = resource.getrusage(resource.RUSAGE_SELF)
    used = math.ceil(usage.ru_utime + usage.ru_stime)
    before = {which: resource.getrlimit(which) for which in (resource.RLIMIT_AS, resource.RLIMIT_CPU)}
    _set_soft_limit(resource.RLIMIT_AS, size + limits.memory_bytes)
    _set_soft_limit(resource.RLIMIT_CPU, used + limits.processor_seconds)
    limited_worker._processor_ceiling = used + limits.max_processor_seconds
    try:
        yield
    finally:
        limited_worker._processor_ceiling = None
        for which, limit in before.items():
            resource.setrlimit(which, limit)


def _set_soft_limit(which: int, value: int) -> None:
    """The soft limit only: the hard one stays, so that the next call may be given more."""
    _, hard = resource.getrlimit(which)
    resource.setrlimit(which, (value if hard == resource.RLIM_INFINITY else min(value, hard), hard))


def _host_log_level() -> int:
    """The lowest level that the host's root logger, or this library's, keeps."""
    return min(logging.getLogger().getEffectiveLevel(), logging.getLogger("kavo_ferrant").getEffectiveLevel())


def _resident_bytes() -> int:
    with open("/proc/self/statm", "rb") as statm:
        return int(statm.read().split()[1]) * resource.getpagesize()
