"""Calls run in a child process whose memory and processor time the operating system bounds.

A server process, started once per host process with the modules its calls need already imported, forks
one child per call: the fork costs a few milliseconds, and a child that a limit ends takes nothing of the
host or of the next call with it. The child sets its own limits (address space, processor time, no core
file) before it runs the call, and sends back the result, the error it raised, and the warnings it logged.
The server reaps every child and reports how it ended; it kills a child whose caller stopped waiting, and
ends with its children when the host goes away.
"""

from __future__ import annotations

import contextlib
import importlib
import json
import logging
import os
import pickle
import resource
import selectors
import signal
import socket
import struct
import subprocess
import sys
import threading
import traceback
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Any

_HEADER = struct.Struct(">cQ")
_WORKER, _SERVER = b"W", b"S"
# Exit status of a child that ran out of memory: nothing is allocated to report it.
_EXIT_MEMORY = 86
_MAX_FORWARDED_RECORDS = 1000
_PR_SET_PDEATHSIG = 1
_in_child = False
_BOOT = "import sys, json; sys.path[:] = json.loads(sys.argv[1]); from kavo_ferrant.utils.limited_worker import serve; serve()"


@dataclass(frozen=True)
class Limits:
    """What one call may take: bytes of address space beyond the child's own at its start, and processor
    seconds, which the call may raise for itself (`grant_processor_seconds`) up to `max_processor_seconds`."""

    memory_bytes: int
    processor_seconds: int
    max_processor_seconds: int


class LimitReached(Exception):
    """The child of a call was ended by one of its limits: `limit` is "memory" or "processor"; `seconds` is
    the processor time it took."""

    def __init__(self, limit: str, seconds: float) -> None:
        super().__init__(limit)
        self.limit, self.seconds = limit, seconds


class WorkerDied(Exception):
    """The child of a call ended without a result, for another reason than its limits."""


@dataclass(frozen=True)
class _Ending:
    status: int  # the exit status, or minus the signal that ended the child
    processor_seconds: float
    peak_kb: int


class LimitedWorkers:
    """The host's side: one server process, started at the first call, again if it went away."""

    def __init__(self, preload: Sequence[str]) -> None:
        self._preload = tuple(preload)
        self._lock = threading.Lock()
        self._server: subprocess.Popen[bytes] | None = None
        self._control: socket.socket | None = None
        self._usage = threading.local()
        os.register_at_fork(after_in_child=self._forget)

    def run(self, function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> Any:
        """`function(*arguments)` in a child under `limits`; its error is raised here as it was raised there.

        `function` and `arguments` travel by pickle, so `function` is a module's function or a method of an
        object whose class a module defines.
        """
        # The path comes first, so that the child finds the modules of what the call names.
        request = pickle.dumps((sys.path, pickle.dumps((function, arguments, limits))))
        host_end, child_end = socket.socketpair()
        try:
            self._submit(child_end)
            child_end.close()
            _send(host_end, _WORKER, request)
            reply, ending = _replies(host_end)
        finally:
            host_end.close()
            child_end.close()
        self._usage.last = (ending.processor_seconds, ending.peak_kb)
        return _outcome(reply, ending, limits)

    def last_usage(self) -> tuple[float, int] | None:
        """The processor seconds and the peak resident kilobytes of this thread's last call's child."""
        return getattr(self._usage, "last", None)

    def server_pid(self) -> int | None:
        return None if self._server is None else self._server.pid

    def _submit(self, child_end: socket.socket) -> None:
        with self._lock:
            for attempt in range(2):
                if self._server is None or self._server.poll() is not None:
                    self._start()
                assert self._control is not None
                try:
                    socket.send_fds(self._control, [b"j"], [child_end.fileno()])
                    return
                except OSError:
                    if attempt:
                        raise
                    self._server = None

    def _start(self) -> None:
        host_end, server_end = socket.socketpair()
        environment = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}
        self._server = subprocess.Popen(
            [sys.executable, "-c", _BOOT, json.dumps(sys.path), *self._preload],
            stdin=server_end.fileno(),
            stdout=subprocess.DEVNULL,
            env=environment,
        )
        server_end.close()
        self._control = host_end

    def _forget(self) -> None:
        # A forked copy of the host starts its own server; the parent's stays the parent's.
        if self._control is not None:
            self._control.close()
        self._server, self._control = None, None


def _replies(connection: socket.socket) -> tuple[tuple[Any, ...] | None, _Ending]:
    reply = None
    while True:
        frame = _receive(connection)
        if frame is None:
            raise WorkerDied("the worker server ended before the call did")
        kind, payload = frame
        if kind == _SERVER:
            return reply, pickle.loads(payload)
        reply = pickle.loads(payload)


def _outcome(reply: tuple[Any, ...] | None, ending: _Ending, limits: Limits) -> Any:
    if reply is not None:
        outcome, value, records = reply
        _forward(records)
        if outcome == "result":
            return value
        if outcome == "error":
            raise value
    if ending.status == _EXIT_MEMORY:
        raise LimitReached("memory", ending.processor_seconds)
    if ending.status == -signal.SIGXCPU:
        raise LimitReached("processor", ending.processor_seconds)
    if ending.status < 0:
        raise WorkerDied(f"the worker was ended by {signal.Signals(-ending.status).name}")
    raise WorkerDied(reply[1] if reply is not None else f"the worker exited with status {ending.status}")


def _forward(records: list[logging.LogRecord]) -> None:
    for record in records:
        logger = logging.getLogger(record.name)
        if logger.isEnabledFor(record.levelno):
            logger.handle(record)


def _send(connection: socket.socket, kind: bytes, payload: bytes) -> None:
    connection.sendall(_HEADER.pack(kind, len(payload)) + payload)


def _receive(connection: socket.socket) -> tuple[bytes, bytes] | None:
    header = _receive_exactly(connection, _HEADER.size)
    if header is None:
        return None
    kind, size = _HEADER.unpack(header)
    payload = _receive_exactly(connection, size)
    return None if payload is None else (kind, payload)


def _receive_exactly(connection: socket.socket, size: int) -> bytes | None:
    buffer = bytearray(size)
    view, received = memoryview(buffer), 0
    while received < size:
        count = connection.recv_into(view[received:])
        if not count:
            return None
        received += count
    return bytes(buffer)


def serve() -> None:
    """The server's loop: its standard input is the host's control socket, which hands it one socket per call."""
    for module in sys.argv[2:]:
        importlib.import_module(module)
    _die_with_parent()
    import gc

    # What the server holds is shared with every child; the collector of a child need not touch it.
    gc.freeze()
    _Server(socket.socket(fileno=os.dup(0))).loop()


class _Server:
    def __init__(self, control: socket.socket) -> None:
        self.control = control
        self.wake_read, self.wake_write = socket.socketpair()
        for end in (self.wake_read, self.wake_write):
            end.setblocking(False)
        signal.signal(signal.SIGCHLD, lambda *_: None)
        signal.set_wakeup_fd(self.wake_write.fileno())
        self.selector = selectors.DefaultSelector()
        self.selector.register(control, selectors.EVENT_READ)
        self.selector.register(self.wake_read, selectors.EVENT_READ)
        self.calls: dict[int, socket.socket] = {}

    def loop(self) -> None:
        while True:
            for key, _ in self.selector.select():
                if key.fileobj is self.control:
                    if not self.accept():
                        self.stop()
                        return
                elif key.fileobj is self.wake_read:
                    while self._drained():
                        pass
                else:
                    # Anything the caller sends after its request means it stopped waiting.
                    self.selector.unregister(key.fileobj)
                    os.kill(key.data, signal.SIGKILL)
            self.reap()

    def accept(self) -> bool:
        try:
            message, fds, _, _ = socket.recv_fds(self.control, 1, 1)
        except OSError:
            return False
        if not message:
            return False
        connection = socket.socket(fileno=fds[0])
        request = _receive(connection)
        if request is None:
            connection.close()
            return True
        pid = os.fork()
        if pid == 0:
            _child(connection, request[1], [self.control, self.wake_read, self.wake_write, *self.calls.values()])
        self.calls[pid] = connection
        self.selector.register(connection, selectors.EVENT_READ, pid)
        return True

    def reap(self) -> None:
        while self.calls:
            try:
                pid, status, usage = os.wait4(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            connection = self.calls.pop(pid)
            with contextlib.suppress(KeyError):
                self.selector.unregister(connection)
            ending = _Ending(-os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status),
                             usage.ru_utime + usage.ru_stime, usage.ru_maxrss)
            try:
                _send(connection, _SERVER, pickle.dumps(ending))
            except OSError:
                pass  # the caller is gone
            connection.close()

    def _drained(self) -> bool:
        try:
            return bool(self.wake_read.recv(4096))
        except BlockingIOError:
            return False

    def stop(self) -> None:
        for pid in self.calls:
            os.kill(pid, signal.SIGKILL)
        for pid in list(self.calls):
            os.waitpid(pid, 0)


def _die_with_parent() -> None:
    if not sys.platform.startswith("linux"):
        return
    import ctypes

    parent = os.getppid()
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    if os.getppid() != parent:  # the parent went before the request took hold
        os._exit(1)


def _child(connection: socket.socket, request: bytes, inherited: list[socket.socket]) -> None:
    """Runs one call and never returns to the server's loop."""
    global _in_child
    _in_child = True
    try:
        signal.set_wakeup_fd(-1)
        signal.signal(signal.SIGCHLD, signal.SIG_DFL)
        for other in inherited:
            other.close()
        _die_with_parent()
        path, call = pickle.loads(request)
        sys.path[:] = path
        records = _captured_records()
        try:
            function, arguments, limits = pickle.loads(call)
            _limit(limits)
            reply: tuple[Any, ...] = ("result", function(*arguments), records)
        except BaseException as error:  # noqa: BLE001  (every failure goes back to the caller)
            if _from_memory(error):
                os._exit(_EXIT_MEMORY)
            reply = ("error", _portable(error), records)
        try:
            payload = pickle.dumps(reply)
        except MemoryError:
            os._exit(_EXIT_MEMORY)
        except Exception as error:  # noqa: BLE001
            payload = pickle.dumps(("failed", f"its result could not be sent back: {error!r}", records))
        _send(connection, _WORKER, payload)
    except MemoryError:
        os._exit(_EXIT_MEMORY)
    finally:
        os._exit(0)


def _limit(limits: Limits) -> None:
    with open("/proc/self/statm", "rb") as statm:
        size = int(statm.read().split()[0]) * resource.getpagesize()
    _set_limit(resource.RLIMIT_AS, size + limits.memory_bytes)
    # Past the soft limit the child gets SIGXCPU, which ends it; the hard limit, a second further than the
    # soft one may be raised to, is for a child that would survive it.
    _set_limit(resource.RLIMIT_CPU, limits.processor_seconds, limits.max_processor_seconds + 1)
    _set_limit(resource.RLIMIT_CORE, 0)


def _set_limit(which: int, value: int, ceiling: int | None = None) -> None:
    _, hard = resource.getrlimit(which)
    ceiling = value if ceiling is None else ceiling
    if hard != resource.RLIM_INFINITY:
        value, ceiling = min(value, hard), min(ceiling, hard)
    resource.setrlimit(which, (value, ceiling))


def grant_processor_seconds(seconds: int) -> None:
    """Within a call's child, `seconds` more of processor time, up to the call's `max_processor_seconds`;
    elsewhere nothing."""
    if not _in_child:
        return
    soft, hard = resource.getrlimit(resource.RLIMIT_CPU)
    resource.setrlimit(resource.RLIMIT_CPU, (min(soft + seconds, hard - 1), hard))


def _from_memory(error: BaseException | None) -> bool:
    seen: set[int] = set()
    while error is not None and id(error) not in seen:
        if isinstance(error, MemoryError):
            return True
        seen.add(id(error))
        error = error.__cause__ or error.__context__
    return False


def _portable(error: BaseException) -> BaseException:
    """The error itself when it survives the trip to the host, with where it was raised as a note."""
    error.add_note("Raised in the reading worker:\n" + "".join(traceback.format_tb(error.__traceback__)))
    try:
        pickle.loads(pickle.dumps(error))
    except Exception:  # noqa: BLE001
        return RuntimeError(f"{type(error).__name__}: {error}")
    return error


class _RecordBuffer(logging.Handler):
    def __init__(self, records: list[logging.LogRecord]) -> None:
        super().__init__(logging.WARNING)
        self.records = records

    def emit(self, record: logging.LogRecord) -> None:
        if len(self.records) < _MAX_FORWARDED_RECORDS:
            # The message is rendered here: its arguments may not travel.
            record.msg, record.args = record.getMessage(), None
            if record.exc_info:
                record.exc_text = logging.Formatter().formatException(record.exc_info)
                record.exc_info = None
            self.records.append(record)


def _captured_records() -> list[logging.LogRecord]:
    records: list[logging.LogRecord] = []
    logging.getLogger().addHandler(_RecordBuffer(records))
    return records
