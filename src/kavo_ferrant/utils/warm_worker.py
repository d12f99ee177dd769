"""Calls run one at a time in a process kept warm for them, each call within its own bounds of memory,
processor time and wall-clock time.

A worker is started once, with the modules it is given imported (a native library loaded, its caches
filled; a call's function brings its own module with the call), and serves one call after another: a fork and a cold library per call cost more than many a
call itself. Before each call the worker sets its own limits for that call alone: its address space may
grow by the call's bytes from its size when it started and what the modules its calls' functions brought
take (what an earlier call left to its allocator counts),
its processor time by the call's seconds; the host ends it at the call's wall bound by its own clock. A call
that reached a limit takes its worker with it (the processor limit ends it with SIGXCPU, a memory failure
may leave a library's state broken), and the next call starts a new one.

A call carries the host's open files as `limited_worker` calls do: each `Descriptor` among its arguments
goes as the descriptor itself over the worker's socket (SCM_RIGHTS), and the worker closes its copies when
the call ends. A worker answers one call at a time on its own socket, so a call the host stopped waiting for
(an exception while it waited: a signal handler's, Ctrl-C) ends its worker: its late reply reaches no one.
The host keeps a worker for each call it runs at the same time; after a complete call it keeps it idle
for the next, up to one a core and `IDLE_RESIDENT_BYTES` between them, and for `IDLE_SECONDS` at most.
"""

from __future__ import annotations

import contextlib
import importlib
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

from kavo_ferrant.utils import helper_interpreter
from kavo_ferrant.utils.limited_worker import LimitedWorkers
from kavo_ferrant.utils.worker_calls import (
    EXIT_MEMORY,
    MAX_CALL_DESCRIPTORS,
    CallFailed,
    Frames,
    LimitReached,
    Limits,
    OwnSocket,
    RecordBuffer,
    WaitedTooLong,
    Watch,
    WorkerDied,
    enter_child,
    forward,
    frame,
    from_memory,
    pickled_call,
    portable,
    processor_state,
    send,
    processor_ceiling,
    receiving,
    set_limit,
    socket_pair,
)

__all__ = ["IDLE_RESIDENT_BYTES", "IDLE_SECONDS", "CallFailed", "LimitReached", "Limits", "WarmWorkers", "WorkerDied"]

# An idle worker ends itself after this long without a call; its host hands it no call in the last seconds
# before, and ends it at its next look.
IDLE_SECONDS = 60.0
_IDLE_MARGIN_SECONDS = 5.0
# What the idle workers may hold between them, resident.
IDLE_RESIDENT_BYTES = 1280 * 1024**2
# A worker whose resident memory stays above this after a call is retired: what it holds is no call's.
RETIRE_RESIDENT_BYTES = 768 * 1024**2
# A worker serves a call only while what it grew by since its start is at most this share of the call's
# memory: the call's bound counts from that start, and what the allocator holds in pieces may not fit it.
_GROWTH_SHARE = 0.25
_READY, _CALL, _REPLY = b"R", b"C", b"W"
_HELPER = "the PDF reader process"
# A worker gets this long to start (its imports).
_START_SECONDS = 60.0
# How often an idle worker looks whether its host is still there.
_HOST_LOOK_SECONDS = 1.0
_BOOT = ("import sys, json; sys.path[:] = json.loads(sys.argv[1]); "
         "from kavo_ferrant.utils.warm_worker import serve; serve()")
# One thread arena: the address-space limit of a call counts what glibc reserves for each thread's.
_ENVIRONMENT = {"MALLOC_ARENA_MAX": "2", "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}


def _command(preload: Sequence[str]) -> list[str]:
    """The worker's command line."""
    return helper_interpreter.helper_command(_HELPER, "-c", _BOOT, json.dumps(sys.path), str(os.getpid()), *preload)


class _Worker:
    """One warm process and the host's end of its socket."""

    def __init__(self, preload: Sequence[str]) -> None:
        host_end, worker_end = socket_pair()
        command = _command(preload)
        try:
            # A session of its own: a signal to the host's terminal (Ctrl-C) is the host's, not its readings'.
            self.process = subprocess.Popen(
                command, stdin=worker_end.fileno(), stdout=subprocess.DEVNULL,
                env={**os.environ, **_ENVIRONMENT}, start_new_session=True,
            )
        except OSError as error:
            host_end.close()
            raise helper_interpreter.start_failed(_HELPER, command[0], str(error)) from None
        except BaseException:
            host_end.close()
            raise
        finally:
            worker_end.close()
        self.control = OwnSocket(host_end)
        self.frames = Frames(host_end)
        self.owner = os.getpid()
        self.ready = False
        self.broken = False
        # What the last call left: the worker's resident bytes, and its growth since it started.
        self.resident = self.grown = 0
        self.idle_since = time.monotonic()

    def alive(self) -> bool:
        return not self.broken and self.process.poll() is None and self.control.is_ours()

    def call(self, request: bytes, descriptors: list[int], limits: Limits) -> tuple[Any, ...]:
        """The worker's reply to one call, (outcome, value, records); `LimitReached` or `WorkerDied` where it
        gave none."""
        if not self.ready:
            self._started()
            self.ready = True
        connection = self.control.socket
        try:
            socket.send_fds(connection, [_CALL], descriptors)
            connection.sendall(frame(_REPLY, request))
        except OSError as error:
            raise self._died(f"the worker could not take the call ({error})") from None
        used_before = self._processor_seconds()
        watch = Watch(self.process.pid, limits.wait_seconds)
        while True:
            try:
                reply = self.frames.next(watch.next_look())
            except WaitedTooLong:
                if watch.look():
                    continue
                self.end()
                raise LimitReached("time", watch.waited()) from None
            if reply is None:
                raise self._ended(used_before)
            outcome, value, records, self.resident, self.grown = pickle.loads(reply[1])
            if outcome == "memory":
                self.end()
                raise LimitReached("memory", self._processor_seconds() - used_before)
            return outcome, value, records

    def _started(self) -> None:
        """Wait for the worker's first word; one that ends or stays silent before it did not start, which
        is the host's interpreter's fault, not a file's."""
        try:
            frame = self.frames.next(time.monotonic() + _START_SECONDS)
        except WaitedTooLong:
            frame, why = None, f"it was not ready within {_START_SECONDS:.0f} seconds"
        else:
            why = "it ended before it was ready"
        if frame is None:
            self.end()
            if self.process.returncode is not None and self.process.returncode != -signal.SIGKILL:
                why = f"{why} (exit status {self.process.returncode})"
            raise helper_interpreter.start_failed(_HELPER, str(self.process.args[0]), why)

    def _processor_seconds(self) -> float:
        state = processor_state(self.process.pid)
        return 0.0 if state is None else state[1]

    def _ended(self, used_before: float) -> Exception:
        """What the end of a worker during a call was: its processor limit, its memory, or a failure."""
        used = self._processor_seconds() - used_before  # read before it is reaped
        self.end()
        status = self.process.returncode
        if status == -signal.SIGXCPU:
            return LimitReached("processor", used)
        if status == EXIT_MEMORY:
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
    kept idle for the calls after (see `_settle`), replaced after a call that overran its limits."""

    def __init__(self, preload: Sequence[str]) -> None:
        self._preload = tuple(preload)
        self._lock = threading.Lock()
        self._idle: list[_Worker] = []
        os.register_at_fork(before=self._lock.acquire, after_in_parent=self._lock.release, after_in_child=self._forget)

    def run(self, function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> Any:
        """`function(*arguments)` in a warm worker within `limits`; its result, or its error raised here as it
        was raised there. A call that does not pickle, carries more than `MAX_CALL_DESCRIPTORS`, or one closed
        meanwhile, runs in a fork of this process under the same limits, its descriptors inherited."""
        pickled = pickled_call((sys.path, _host_log_level(), function, arguments, limits, IDLE_SECONDS))
        if pickled is None or helper_interpreter.helper_python() is None:
            return _forks.run(function, arguments, limits)
        worker = self._take(limits)
        try:
            outcome, value, records = worker.call(*pickled, limits)
        except BaseException:
            # The call is left (a limit, or the host's own exception while it waited): whatever the worker
            # sends for it now must reach no later call.
            worker.end()
            raise
        self._settle(worker)
        forward(records)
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
        """The processes of the idle workers, after those idle too long are retired."""
        self._retire_idle()
        with self._lock:
            return [worker.process.pid for worker in self._idle]

    def idle_resident_bytes(self) -> int:
        """What the idle workers held resident after their last calls, between them."""
        with self._lock:
            return sum(worker.resident for worker in self._idle)

    def _take(self, limits: Limits) -> _Worker:
        """The idle worker used last that has room for the call's memory, or a new one."""
        self._retire_idle()
        with self._lock:
            for index in range(len(self._idle) - 1, -1, -1):
                if self._idle[index].grown <= _GROWTH_SHARE * limits.memory_bytes:
                    return self._idle.pop(index)
        return _Worker(self._preload)

    def _settle(self, worker: _Worker) -> None:
        """Where a worker goes after a complete call: back among the idle ones while it is alive, not retired,
        and within the idle workers' count and memory; else it ends."""
        with self._lock:
            kept = (
                worker.alive()
                and worker.resident <= RETIRE_RESIDENT_BYTES
                and len(self._idle) < _cores()
                and sum(idle.resident for idle in self._idle) + worker.resident <= IDLE_RESIDENT_BYTES
            )
            if kept:
                worker.idle_since = time.monotonic()
                self._idle.append(worker)
        if not kept:
            worker.end()

    def _retire_idle(self) -> None:
        now = time.monotonic()
        with self._lock:
            oldest = now - (IDLE_SECONDS - _IDLE_MARGIN_SECONDS)
            retired = [worker for worker in self._idle if worker.idle_since <= oldest or not worker.alive()]
            self._idle = [worker for worker in self._idle if worker not in retired]
        for worker in retired:
            worker.end()

    def _forget(self) -> None:
        self._lock = threading.Lock()
        for worker in self._idle:
            worker.forget()
        self._idle = []


def _cores() -> int:
    try:
        return len(os.sched_getaffinity(0))
    except (AttributeError, OSError):
        return os.cpu_count() or 1


# The fork fallback of a call that does not pickle: a host's limited workers without a server of their own.
_forks = LimitedWorkers(preload=())


def serve() -> None:
    """The worker's loop: its standard input is the host's socket, which brings one call at a time. It ends
    when the host closes its end or is gone, or when no call came for the idle time the last call gave."""
    host = int(sys.argv[2])
    for module in sys.argv[3:]:
        importlib.import_module(module)
    connection = socket.socket(fileno=os.dup(0))
    enter_child()
    set_limit(resource.RLIMIT_CORE, 0)
    base = _address_space_bytes()
    send(connection, _READY, b"")
    frames = Frames(connection)
    idle_seconds = IDLE_SECONDS
    while True:
        waited_until = time.monotonic() + idle_seconds
        while not select.select([connection], [], [], _HOST_LOOK_SECONDS)[0]:
            if os.getppid() != host or time.monotonic() > waited_until:
                return
        try:
            marker, descriptors, _, _ = socket.recv_fds(connection, 1, MAX_CALL_DESCRIPTORS)
        except OSError:
            return
        try:
            request = frames.next() if marker else None
            if request is None:
                return
            reply, idle_seconds, base = _answer(request[1], descriptors, base)
            send(connection, _REPLY, reply)
        finally:
            for descriptor in descriptors:
                os.close(descriptor)


def _answer(request: bytes, descriptors: list[int], base: int) -> tuple[bytes, float, int]:
    """The reply to one call, run within its limits (a call out of memory ends the worker), the idle time
    the host gives the worker after it, and the worker's base size for the calls after: its size at its
    start and what the modules that the calls' functions brought take, which is code, not a freed heap."""
    out_of_memory = pickle.dumps(("memory", None, [], 0, 0))
    records: list[logging.LogRecord] = []
    handler = RecordBuffer(records)
    root = logging.getLogger()
    root.addHandler(handler)
    idle_seconds = IDLE_SECONDS
    try:
        try:
            modules, before = len(sys.modules), _address_space_bytes()
            with receiving(descriptors):
                path, level, function, arguments, limits, idle_seconds = pickle.loads(request)
            if len(sys.modules) > modules:
                # Less the bytes the call carries, which are freed after it: a reader may look larger than
                # it is, never smaller.
                carried = sum(len(argument) for argument in arguments if isinstance(argument, (bytes, bytearray)))
                base += max(0, _address_space_bytes() - before - carried)
            sys.path[:] = path
            # The records the host would keep, whatever its level: it filters them again as they arrive.
            root.setLevel(min(level, logging.WARNING))
            handler.setLevel(root.level)
            with _call_limits(limits, base):
                reply: tuple[Any, ...] = ("result", function(*arguments))
        except BaseException as error:  # noqa: BLE001  (every failure goes back to the caller)
            if from_memory(error):
                return out_of_memory, idle_seconds, base
            reply = ("error", portable(error))
        try:
            return pickle.dumps((*reply, records, _resident_bytes(), _address_space_bytes() - base)), idle_seconds, base
        except MemoryError:
            return out_of_memory, idle_seconds, base
        except Exception as error:  # noqa: BLE001
            reply = ("failed", f"its result could not be sent back: {error!r}", records, 0, 0)
            return pickle.dumps(reply), idle_seconds, base
    finally:
        root.removeHandler(handler)


@contextlib.contextmanager
def _call_limits(limits: Limits, base: int) -> Iterator[None]:
    """Within the block, the address space may reach the call's bytes beyond `base`, the worker's size at its
    start and its modules', and the processor time may grow by the call's seconds (up to its ceiling, as the call grants them);
    afterwards the process is unbounded again."""
    usage = resource.getrusage(resource.RUSAGE_SELF)
    used = math.ceil(usage.ru_utime + usage.ru_stime)
    before = {which: resource.getrlimit(which) for which in (resource.RLIMIT_AS, resource.RLIMIT_CPU)}
    _set_soft_limit(resource.RLIMIT_AS, base + limits.memory_bytes)
    _set_soft_limit(resource.RLIMIT_CPU, used + limits.processor_seconds)
    try:
        with processor_ceiling(used + limits.max_processor_seconds):
            yield
    finally:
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
    return _statm(1)


def _address_space_bytes() -> int:
    return _statm(0)


def _statm(field: int) -> int:
    with open("/proc/self/statm", "rb") as statm:
        return int(statm.read().split()[field]) * resource.getpagesize()
