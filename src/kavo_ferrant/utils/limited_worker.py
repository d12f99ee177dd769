"""Calls run in a child process whose memory, processor time and wall-clock time are bounded.

A server process, started once per host process with the modules its calls need already imported, forks
one child per call: the fork costs a few milliseconds, and a child that a limit ends takes nothing of the
host or of the next call with it. The child sets its own limits (address space, processor time, no core
file) before it runs the call, and sends back the result, the error it raised, and the warnings it logged.
The server reaps every child and reports how it ended; it kills a child whose caller stopped waiting, and
ends with its children when the host's end of its control socket closes, that is with the host process
(not with the thread that started it). A call the server cannot carry (its function or arguments do not
pickle, or name what the server cannot import, such as a class of the main script) runs in a fork of the
host under the same limits.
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
import time
import traceback
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Any

_HEADER = struct.Struct(">cQ")
# Frames: the call's child started (server), the call's outcome (child), how the child ended (server).
_STARTED, _WORKER, _SERVER = b"F", b"W", b"S"
# Exit status of a child that ran out of memory: nothing is allocated to report it.
_EXIT_MEMORY = 86
_MAX_FORWARDED_RECORDS = 1000
_PR_SET_PDEATHSIG = 1
# The caller waits this long for the server to start (its imports) and fork the call's child ...
_START_SECONDS = 60.0
# ... then this many times the call's processor ceiling, so that a child that waits without computing
# (a pipe, a lock) or shares a busy machine ends all the same.
_WAIT_PER_PROCESSOR_SECOND = 3
_WAIT_MARGIN_SECONDS = 5.0
_in_child = False
_BOOT = "import sys, json; sys.path[:] = json.loads(sys.argv[1]); from kavo_ferrant.utils.limited_worker import serve; serve()"


@dataclass(frozen=True)
class Limits:
    """What one call may take: bytes of address space beyond the child's own at its start, and processor
    seconds, which the call may raise for itself (`grant_processor_seconds`) up to `max_processor_seconds`.
    The caller waits for the child at most `wait_seconds` from its start."""

    memory_bytes: int
    processor_seconds: int
    max_processor_seconds: int

    @property
    def wait_seconds(self) -> float:
        return _WAIT_PER_PROCESSOR_SECOND * self.max_processor_seconds + _WAIT_MARGIN_SECONDS


class LimitReached(Exception):
    """The child of a call was ended by one of its limits: `limit` is "memory", "processor" or "time";
    `seconds` is the processor time it took, or for "time" the seconds the caller waited."""

    def __init__(self, limit: str, seconds: float) -> None:
        super().__init__(limit)
        self.limit, self.seconds = limit, seconds


class WorkerDied(Exception):
    """The child of a call ended without a result, for another reason than its limits."""


class CallFailed(Exception):
    """The call raised an error that cannot travel back to the caller: its type's name and its message."""

    def __init__(self, type_name: str, message: str) -> None:
        super().__init__(type_name, message)
        self.type_name, self.message = type_name, message

    def __str__(self) -> str:
        return f"{self.type_name}: {self.message}"


class _ServerGone(Exception):
    """The server went away before the call's child replied."""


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
        # A fork waits for a server being started, so that the child's copy is whole or absent.
        os.register_at_fork(before=self._before_fork, after_in_parent=self._after_fork, after_in_child=self._forget)

    def run(self, function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> Any:
        """`function(*arguments)` in a child under `limits`; its error is raised here as it was raised there.

        The call travels to the server by pickle; one that does not pickle, or names what the server cannot
        import, runs in a fork of this process instead.
        """
        try:
            call = pickle.dumps((function, arguments, limits))
        except Exception:  # noqa: BLE001  (a local class, a lambda, a lock: the fork carries them)
            reply, ending = _run_forked(function, arguments, limits)
        else:
            reply, ending = self._run_served(call, limits)
            if reply is not None and reply[0] == "unloadable":
                reply, ending = _run_forked(function, arguments, limits)
        self._usage.last = (ending.processor_seconds, ending.peak_kb)
        return _outcome(reply, ending)

    def last_usage(self) -> tuple[float, int] | None:
        """The processor seconds and the peak resident kilobytes of this thread's last call's child."""
        return getattr(self._usage, "last", None)

    def server_pid(self) -> int | None:
        server = self._server
        return None if server is None else server.pid

    def _run_served(self, call: bytes, limits: Limits) -> tuple[tuple[Any, ...] | None, _Ending]:
        # The path comes first, so that the child finds the modules of what the call names.
        request = pickle.dumps((sys.path, call))
        try:
            return self._served_once(request, limits)
        except _ServerGone:
            pass  # a server found gone before the child replied is started again, once
        try:
            return self._served_once(request, limits)
        except _ServerGone as gone:
            raise WorkerDied("the worker server ended before the call did") from gone

    def _served_once(self, request: bytes, limits: Limits) -> tuple[tuple[Any, ...] | None, _Ending]:
        host_end, child_end = socket.socketpair()
        server = None
        try:
            server = self._submit(child_end)
            child_end.close()
            _send(host_end, _WORKER, request)
            return _replies(host_end, limits)
        except _WaitedTooLong:
            # Closing this end, below, has the server kill the child.
            raise LimitReached("time", limits.wait_seconds) from None
        except (_ServerGone, ConnectionError) as gone:
            self._discard(server)
            raise _ServerGone from gone
        finally:
            host_end.close()
            child_end.close()

    def _submit(self, child_end: socket.socket) -> subprocess.Popen[bytes]:
        with self._lock:
            if self._server is None or self._server.poll() is not None:
                self._stop_server()
                self._start()
            assert self._server is not None and self._control is not None
            socket.send_fds(self._control, [b"j"], [child_end.fileno()])
            return self._server

    def _start(self) -> None:
        host_end, server_end = socket.socketpair()
        environment = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}
        try:
            self._server = subprocess.Popen(
                [sys.executable, "-c", _BOOT, json.dumps(sys.path), *self._preload],
                stdin=server_end.fileno(),
                stdout=subprocess.DEVNULL,
                env=environment,
            )
        except BaseException:
            host_end.close()
            raise
        finally:
            server_end.close()
        self._control = host_end

    def _discard(self, server: subprocess.Popen[bytes] | None) -> None:
        """The server that a call found gone is replaced at the next call (unless another call did so)."""
        with self._lock:
            if server is not None and server is self._server:
                self._stop_server()

    def _stop_server(self) -> None:
        if self._control is not None:
            self._control.close()  # the server ends when it reads the end of its control socket
        if self._server is not None:
            with contextlib.suppress(OSError):
                self._server.kill()
            self._server.wait()
        self._server, self._control = None, None

    def _before_fork(self) -> None:
        self._lock.acquire()

    def _after_fork(self) -> None:
        self._lock.release()

    def _forget(self) -> None:
        # A forked copy of the host starts its own server; the parent's stays the parent's.
        self._lock = threading.Lock()
        if self._control is not None:
            self._control.close()
        self._server, self._control = None, None


def _replies(connection: socket.socket, limits: Limits) -> tuple[tuple[Any, ...] | None, _Ending]:
    deadline = time.monotonic() + _START_SECONDS + limits.wait_seconds
    reply = None
    while True:
        frame = _receive(connection, deadline)
        if frame is None:
            if reply is None:
                raise _ServerGone
            return reply, _Ending(0, 0.0, 0)  # the server went after the child replied
        kind, payload = frame
        if kind == _STARTED:
            deadline = time.monotonic() + limits.wait_seconds
        elif kind == _SERVER:
            return reply, pickle.loads(payload)
        else:
            reply = pickle.loads(payload)


def _outcome(reply: tuple[Any, ...] | None, ending: _Ending) -> Any:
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


def _receive(connection: socket.socket, deadline: float | None = None) -> tuple[bytes, bytes] | None:
    """The next frame, or None at the end of the connection; past `deadline` the caller stopped waiting."""
    header = _receive_exactly(connection, _HEADER.size, deadline)
    if header is None:
        return None
    kind, size = _HEADER.unpack(header)
    payload = _receive_exactly(connection, size, deadline)
    return None if payload is None else (kind, payload)


def _receive_exactly(connection: socket.socket, size: int, deadline: float | None) -> bytes | None:
    buffer = bytearray(size)
    view, received = memoryview(buffer), 0
    while received < size:
        if deadline is not None:
            connection.settimeout(max(deadline - time.monotonic(), 0.001))
        try:
            count = connection.recv_into(view[received:])
        except TimeoutError:
            raise _WaitedTooLong from None
        if not count:
            return None
        received += count
    return bytes(buffer)


class _WaitedTooLong(Exception):
    """The caller's wait for a child ran out; closing its end of the connection ends the child."""


def serve() -> None:
    """The server's loop: its standard input is the host's control socket, which hands it one socket per call."""
    for module in sys.argv[2:]:
        importlib.import_module(module)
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
                    # Anything the caller sends after its request, or its end closing, means it stopped waiting.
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
        # Sent before the fork: the child's own frame must not cross it.
        try:
            _send(connection, _STARTED, b"")
        except OSError:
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
            try:
                _send(connection, _SERVER, pickle.dumps(_ending(status, usage)))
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


def _ending(status: int, usage: resource.struct_rusage) -> _Ending:
    return _Ending(-os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status),
                   usage.ru_utime + usage.ru_stime, usage.ru_maxrss)


def _die_with_parent() -> None:
    """The child ends when the thread that forked it does: the server's only one, or the host's thread
    that waits for it."""
    if not sys.platform.startswith("linux"):
        return
    import ctypes

    parent = os.getppid()
    ctypes.CDLL(None, use_errno=True).prctl(_PR_SET_PDEATHSIG, signal.SIGKILL)
    if os.getppid() != parent:  # the parent went before the request took hold
        os._exit(1)


def _child(connection: socket.socket, request: bytes, inherited: list[socket.socket]) -> None:
    """Runs one call of the server and never returns to the server's loop."""
    try:
        signal.set_wakeup_fd(-1)
        signal.signal(signal.SIGCHLD, signal.SIG_DFL)
        for other in inherited:
            other.close()
        path, call = pickle.loads(request)
        sys.path[:] = path
        _answer(connection, lambda: pickle.loads(call), _captured_records())
    finally:
        os._exit(0)


def _answer(connection: socket.socket, load_call: Callable[[], Any], records: list[logging.LogRecord]) -> None:
    """Runs the call that `load_call` gives within its limits and sends back its outcome."""
    global _in_child
    _in_child = True
    try:
        _die_with_parent()
        try:
            function, arguments, limits = load_call()
        except Exception as error:  # noqa: BLE001  (the caller runs it in a fork of its own)
            reply: tuple[Any, ...] = ("unloadable", f"{type(error).__name__}: {error}", [])
        else:
            try:
                _limit(limits)
                reply = ("result", function(*arguments), records)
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


def _run_forked(function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> tuple[tuple[Any, ...] | None, _Ending]:
    """The call in a fork of the host, which holds every class and object the call names."""
    host_end, child_end = socket.socketpair()
    try:
        pid = os.fork()
    except BaseException:
        host_end.close()
        child_end.close()
        raise
    if pid == 0:
        host_end.close()
        _forked_child(child_end, function, arguments, limits)
    child_end.close()
    reply = None
    try:
        frame = _receive(host_end, time.monotonic() + limits.wait_seconds)
        if frame is not None:
            reply = pickle.loads(frame[1])
    except _WaitedTooLong:
        raise LimitReached("time", limits.wait_seconds) from None
    finally:
        host_end.close()
        if reply is None:
            with contextlib.suppress(OSError):
                os.kill(pid, signal.SIGKILL)
        ending = _reaped(pid)
    return reply, ending


def _reaped(pid: int) -> _Ending:
    try:
        _, status, usage = os.wait4(pid, 0)
    except ChildProcessError:  # a host that reaps its children itself
        return _Ending(0, 0.0, 0)
    return _ending(status, usage)


def _forked_child(connection: socket.socket, function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> None:
    try:
        # The host's output and log handlers stay the host's: what the call logs travels back once.
        with contextlib.suppress(ValueError):
            signal.set_wakeup_fd(-1)  # an event loop's, in the host
        signal.signal(signal.SIGXCPU, signal.SIG_DFL)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        for logger in [logging.getLogger(), *logging.Logger.manager.loggerDict.values()]:
            if isinstance(logger, logging.Logger):
                logger.handlers = []
        _answer(connection, lambda: (function, arguments, limits), _captured_records())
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
        failed = CallFailed(f"{type(error).__module__}.{type(error).__qualname__}", str(error))
        failed.add_note(error.__notes__[-1])
        return failed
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
