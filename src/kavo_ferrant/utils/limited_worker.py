"""Calls run in a child process whose memory, processor time and wall-clock time are bounded.

A server process, started once per host process with the modules its calls need already imported, forks
one child per call: the fork costs a few milliseconds, and a child that a limit ends takes nothing of the
host or of the next call with it. The child sets its own limits (address space, processor time, no core
file) before it runs the call, and sends back the result, the error it raised, and the warnings it logged.
The server reaps every child and reports how it ended; it ends a child at the call's deadline by its own
clock, and a child whose caller stopped waiting; it ends with its children when the host's end of its
control socket closes or the host process ends (not with the thread that started it). A call the server
cannot carry (its function or arguments do not pickle, or name what the server cannot import, such as a
class of the main script) runs in a fork of the host under the same limits.

A call may carry open files of the host: a `Descriptor` among its arguments travels as the descriptor
itself, sent with the call over the server's socket, and is the child's own number for the same open file
there; in a fork of the host it is the inherited number. No name of the host's files (its /proc/<pid>/fd)
is needed, which a host that is not dumpable refuses to every other process.

The wall-clock bound is for a child that waits without computing (a pipe, a lock, a stopped process): at
its deadline, a child that used the processor in the last few seconds reads on, so that a busy machine
slows a reading down without refusing it; the processor limit bounds what it may compute. The host keeps
the identity of the descriptors it made (their device and inode) and never closes or reuses a number that
is no longer its own, so that a host that closes descriptors it does not know loses nothing of its own.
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
from collections.abc import Callable, Sequence
from dataclasses import dataclass
from typing import Any

from kavo_ferrant.utils import helper_interpreter
from kavo_ferrant.utils.worker_calls import (
    EXIT_MEMORY,
    MAX_CALL_DESCRIPTORS,
    CallFailed,
    Descriptor,
    Frames,
    LimitReached,
    Limits,
    OwnSocket,
    WaitedTooLong,
    Watch,
    WorkerDied,
    captured_records,
    carrying_descriptors,
    enter_child,
    forward,
    frame,
    from_memory,
    grant_processor_seconds,
    pickled_call,
    portable,
    processor_state,
    receiving,
    send,
    set_limit,
    socket_pair,
)

__all__ = [
    "MAX_CALL_DESCRIPTORS",
    "CallFailed",
    "Descriptor",
    "LimitReached",
    "LimitedWorkers",
    "Limits",
    "WorkerDied",
    "carrying_descriptors",
    "grant_processor_seconds",
]

_SECONDS = struct.Struct(">d")
# Frames: the call's child started (server), the child's pid (child), the call's outcome (child), how the
# child ended (server). The server writes only before the fork and after the reaping, never across the child.
_STARTED, _PID, _WORKER, _SERVER = b"F", b"P", b"W", b"S"
_PR_SET_PDEATHSIG = 1
# The caller waits this long for a new server to start (its imports) and fork the call's child, and this
# long for a server that answered before: one that does not answer by then is replaced.
_START_SECONDS = 60.0
_ANSWER_SECONDS = 10.0
# The host waits this much longer than the server's own clock before it takes the server for stuck.
_HOST_GRACE_SECONDS = 5.0
# How often the server looks whether its host is still there.
_HOST_LOOK_SECONDS = 1.0
_BOOT = ("import sys, json; sys.path[:] = json.loads(sys.argv[1]); "
         "from kavo_ferrant.utils.limited_worker import serve; serve()")
_HELPER = "the reading worker server"


class _ServerGone(Exception):
    """The server went away, or stopped answering, before the call's child replied; `unstarted` where it did
    so before it answered its first call."""

    def __init__(self, why: str, unstarted: bool = False) -> None:
        super().__init__(why)
        self.unstarted = unstarted


@dataclass(frozen=True)
class _Ending:
    status: int | None  # the exit status, minus the signal that ended the child, None where it is not known
    processor_seconds: float
    peak_kb: int
    waited: float | None = None  # the seconds after which its supervisor ended a child that waited


_UNKNOWN_ENDING = _Ending(None, 0.0, 0)


class LimitedWorkers:
    """The host's side: one server process, started at the first call, again if it went away or stopped
    answering."""

    def __init__(self, preload: Sequence[str]) -> None:
        self._preload = tuple(preload)
        self._lock = threading.Lock()
        self._server: subprocess.Popen[bytes] | None = None
        self._control: OwnSocket | None = None
        self._answered = False  # whether the server has answered a call: it is started and importing no more
        self._usage = threading.local()
        # A fork waits for a server being started, so that the child's copy is whole or absent.
        os.register_at_fork(before=self._before_fork, after_in_parent=self._after_fork, after_in_child=self._forget)

    def run(self, function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> Any:
        """`function(*arguments)` in a child under `limits`; its error is raised here as it was raised there.

        The call travels to the server by pickle, the `Descriptor`s in it as descriptors beside it; one that
        does not pickle, names what the server cannot import, or carries more than `MAX_CALL_DESCRIPTORS`
        or one closed meanwhile (which the socket cannot carry), runs in a fork of this process instead. A call
        whose server went away before the call's child replied is run again, once, by a new server.
        """
        pickled = pickled_call((function, arguments, limits))
        # A host without a Python interpreter to start the server from (see `helper_interpreter`) forks.
        if pickled is None or helper_interpreter.helper_python() is None:
            reply, ending = _run_forked(function, arguments, limits)
        else:
            reply, ending = self._run_served(*pickled, limits)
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

    def _run_served(self, call: bytes, descriptors: list[int], limits: Limits) -> tuple[tuple[Any, ...] | None, _Ending]:
        # The path comes first, so that the child finds the modules of what the call names; the wait before,
        # so that the server ends the child at its deadline by its own clock.
        request = _SECONDS.pack(limits.wait_seconds) + pickle.dumps((sys.path, call))
        try:
            return self._served_once(request, descriptors, limits)
        except _ServerGone:
            pass  # a server found gone before the child replied is started again, once
        try:
            return self._served_once(request, descriptors, limits)
        except _ServerGone as gone:
            if gone.unstarted:
                raise helper_interpreter.start_failed(_HELPER, str(helper_interpreter.helper_python()), str(gone)) from None
            raise WorkerDied(f"the worker server ended or stopped answering before the call did ({gone})") from gone

    def _served_once(self, request: bytes, descriptors: list[int], limits: Limits) -> tuple[tuple[Any, ...] | None, _Ending]:
        host_end, child_end = socket_pair()
        server = None
        try:
            server, answer_seconds = self._submit(child_end, descriptors)
            child_end.close()
            send(host_end, _WORKER, request)
            return self._replies(Frames(host_end), server, answer_seconds, limits)
        except (_ServerGone, ConnectionError) as gone:
            with self._lock:
                unstarted = not self._answered
            self._discard(server)
            raise _ServerGone(str(gone), unstarted) from gone
        finally:
            host_end.close()
            child_end.close()

    def _submit(self, child_end: socket.socket, descriptors: list[int]) -> tuple[subprocess.Popen[bytes], float]:
        with self._lock:
            if self._server is None or self._server.poll() is not None or not self._control.is_ours():
                self._stop_server()
                self._start()
            assert self._server is not None and self._control is not None
            # The call's connection first, then the descriptors that go with the call.
            socket.send_fds(self._control.socket, [b"j"], [child_end.fileno(), *descriptors])
            return self._server, _ANSWER_SECONDS if self._answered else _START_SECONDS

    def _replies(
        self, frames: Frames, server: subprocess.Popen[bytes], answer_seconds: float, limits: Limits
    ) -> tuple[tuple[Any, ...] | None, _Ending]:
        started = time.monotonic()
        try:
            if _next_frame(frames, started + answer_seconds, "the server did not start the call") != _STARTED:
                raise _ServerGone("the server answered out of turn")
        except WaitedTooLong:
            raise _ServerGone(f"the server did not answer within {answer_seconds:.0f} seconds") from None
        with self._lock:
            if server is self._server:
                self._answered = True
        # Until the child gives its pid, the server's deadline for it and a grace bound the wait.
        reply, watch = None, None
        unwatched_until = time.monotonic() + limits.wait_seconds + _HOST_GRACE_SECONDS
        while True:
            if reply is not None:
                deadline = time.monotonic() + _ANSWER_SECONDS
            else:
                deadline = unwatched_until if watch is None else watch.next_look()
            try:
                frame = frames.next(deadline)
            except WaitedTooLong:
                if reply is not None:
                    self._discard(server)  # it did not reap the child that replied
                    return reply, _UNKNOWN_ENDING
                if watch is None or not watch.look():
                    self._discard(server)  # it did not end the child at its deadline
                    raise LimitReached("time", time.monotonic() - started) from None
                continue
            if frame is None:
                if reply is None:
                    raise _ServerGone("the server ended")
                return reply, _UNKNOWN_ENDING  # the server went after the child replied
            kind, payload = frame
            if kind == _PID:
                watch = Watch(int(payload), limits.wait_seconds, _HOST_GRACE_SECONDS)
            elif kind == _SERVER:
                return reply, pickle.loads(payload)
            else:
                reply = pickle.loads(payload)

    def _start(self) -> None:
        host_end, server_end = socket_pair()
        environment = {**os.environ, "OPENBLAS_NUM_THREADS": "1", "OMP_NUM_THREADS": "1", "MKL_NUM_THREADS": "1"}
        command = _command(self._preload)
        try:
            # A session of its own: a signal to the host's terminal (Ctrl-C) is the host's, not its readings'.
            self._server = subprocess.Popen(
                command, stdin=server_end.fileno(), stdout=subprocess.DEVNULL, env=environment,
                start_new_session=True,
            )
        except OSError as error:
            host_end.close()
            raise helper_interpreter.start_failed(_HELPER, command[0], str(error)) from None
        except BaseException:
            host_end.close()
            raise
        finally:
            server_end.close()
        self._control, self._answered = OwnSocket(host_end), False

    def _discard(self, server: subprocess.Popen[bytes] | None) -> None:
        """The server that a call found gone or stuck is replaced at the next call (unless another call did so)."""
        with self._lock:
            if server is not None and server is self._server:
                self._stop_server()

    def _stop_server(self) -> None:
        if self._control is not None:
            self._control.release()  # the server ends when it reads the end of its control socket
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
            self._control.release()
        self._server, self._control = None, None


def _command(preload: Sequence[str]) -> list[str]:
    """The server's command line."""
    return helper_interpreter.helper_command(_HELPER, "-c", _BOOT, json.dumps(sys.path), str(os.getpid()), *preload)


def _next_frame(frames: Frames, deadline: float, missing: str) -> bytes:
    frame = frames.next(deadline)
    if frame is None:
        raise _ServerGone(missing)
    return frame[0]


def _outcome(reply: tuple[Any, ...] | None, ending: _Ending) -> Any:
    if reply is not None:
        outcome, value, records = reply
        forward(records)
        if outcome == "result":
            return value
        if outcome == "error":
            raise value
        if outcome == "memory":
            raise LimitReached("memory", ending.processor_seconds)
    if ending.waited is not None:
        raise LimitReached("time", ending.waited)
    if ending.status == EXIT_MEMORY:
        raise LimitReached("memory", ending.processor_seconds)
    if ending.status == -signal.SIGXCPU:
        raise LimitReached("processor", ending.processor_seconds)
    if ending.status is not None and ending.status < 0:
        raise WorkerDied(f"the worker was ended by {signal.Signals(-ending.status).name}")
    if reply is not None:
        raise WorkerDied(reply[1])
    if ending.status is None:
        raise WorkerDied("the worker ended without a reply, and its exit status went to a host that reaps its own children")
    raise WorkerDied(f"the worker exited with status {ending.status}")


def serve() -> None:
    """The server's loop: its standard input is the host's control socket, which hands it one socket per call."""
    host = int(sys.argv[2])
    for module in sys.argv[3:]:
        importlib.import_module(module)
    import gc

    # What the server holds is shared with every child; the collector of a child need not touch it.
    gc.freeze()
    _Server(socket.socket(fileno=os.dup(0)), host).loop()


@dataclass
class _Call:
    connection: socket.socket
    watch: Watch
    waited: float | None = None


class _Server:
    def __init__(self, control: socket.socket, host: int) -> None:
        self.control, self.host = control, host
        self.wake_read, self.wake_write = socket.socketpair()
        for end in (self.wake_read, self.wake_write):
            end.setblocking(False)
        signal.signal(signal.SIGCHLD, lambda *_: None)
        signal.set_wakeup_fd(self.wake_write.fileno())
        self.selector = selectors.DefaultSelector()
        self.selector.register(control, selectors.EVENT_READ)
        self.selector.register(self.wake_read, selectors.EVENT_READ)
        self.calls: dict[int, _Call] = {}

    def loop(self) -> None:
        while os.getppid() == self.host:
            for key, _ in self.selector.select(self._timeout()):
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
            self.end_overdue()
            self.reap()
        self.stop()

    def _timeout(self) -> float:
        looks = [call.watch.next_look() for call in self.calls.values() if call.waited is None]
        return max(0.0, min([time.monotonic() + _HOST_LOOK_SECONDS, *looks]) - time.monotonic())

    def accept(self) -> bool:
        """Take the next call from the control socket, its connection and the descriptors that go with it;
        False at its end. A message that carries no socket (a host wrote to the number) is skipped."""
        try:
            message, fds, _, _ = socket.recv_fds(self.control, 1, 1 + MAX_CALL_DESCRIPTORS)
        except OSError:
            return False
        if not message and not fds:
            return False
        if not fds:
            return True
        try:
            connection = socket.socket(fileno=fds[0])
        except OSError:
            connection = None
        try:
            if connection is not None:
                self.start(connection, fds[1:])
        finally:
            for descriptor in fds[connection is not None:]:
                os.close(descriptor)  # the child has its own copies
        return True

    def start(self, connection: socket.socket, descriptors: list[int]) -> None:
        try:
            request = Frames(connection).next(time.monotonic() + _ANSWER_SECONDS)
            if request is None:
                connection.close()
                return
            # Sent before the fork: the child's own frames must not cross it.
            send(connection, _STARTED, b"")
            # The child writes its reply without a bound of time: the caller's wait bounds it.
            connection.setblocking(True)
        except (OSError, WaitedTooLong):
            connection.close()
            return
        (wait_seconds,) = _SECONDS.unpack_from(request[1])
        pid = os.fork()
        if pid == 0:
            others = [call.connection for call in self.calls.values()]
            _child(connection, request[1][_SECONDS.size:], [self.control, self.wake_read, self.wake_write, *others], descriptors)
        self.calls[pid] = _Call(connection, Watch(pid, wait_seconds))
        self.selector.register(connection, selectors.EVENT_READ, pid)

    def end_overdue(self) -> None:
        now = time.monotonic()
        for pid, call in self.calls.items():
            if call.waited is None and call.watch.next_look() <= now and not call.watch.look():
                state = processor_state(pid)
                if state is not None and state[0] != "Z":  # one that ended is reaped and reported as it ended
                    call.waited = call.watch.waited()
                    os.kill(pid, signal.SIGKILL)

    def reap(self) -> None:
        while self.calls:
            try:
                pid, status, usage = os.wait4(-1, os.WNOHANG)
            except ChildProcessError:
                return
            if pid == 0:
                return
            call = self.calls.pop(pid)
            with contextlib.suppress(KeyError):
                self.selector.unregister(call.connection)
            try:
                send(call.connection, _SERVER, pickle.dumps(_ending(status, usage, call.waited)))
            except OSError:
                pass  # the caller is gone
            call.connection.close()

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


def _ending(status: int, usage: resource.struct_rusage, waited: float | None = None) -> _Ending:
    return _Ending(-os.WTERMSIG(status) if os.WIFSIGNALED(status) else os.WEXITSTATUS(status),
                   usage.ru_utime + usage.ru_stime, usage.ru_maxrss, waited)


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


def _child(connection: socket.socket, request: bytes, inherited: list[socket.socket], descriptors: list[int]) -> None:
    """Runs one call of the server and never returns to the server's loop."""
    try:
        signal.set_wakeup_fd(-1)
        signal.signal(signal.SIGCHLD, signal.SIG_DFL)
        for other in inherited:
            other.close()
        path, call = pickle.loads(request)
        sys.path[:] = path
        with receiving(descriptors):
            _answer(connection, lambda: pickle.loads(call), captured_records())
    finally:
        os._exit(0)


def _answer(connection: socket.socket, load_call: Callable[[], Any], records: list[logging.LogRecord]) -> None:
    """Runs the call that `load_call` gives within its limits and sends back its outcome."""
    enter_child()
    # Made before the call: a child out of memory says so on its connection, whoever reaps it.
    out_of_memory = frame(_WORKER, pickle.dumps(("memory", None, [])))
    try:
        _die_with_parent()
        send(connection, _PID, str(os.getpid()).encode())
        try:
            function, arguments, limits = load_call()
        except Exception as error:  # noqa: BLE001  (the caller runs it in a fork of its own)
            reply: tuple[Any, ...] = ("unloadable", f"{type(error).__name__}: {error}", [])
        else:
            try:
                _limit(limits)
                reply = ("result", function(*arguments), records)
            except BaseException as error:  # noqa: BLE001  (every failure goes back to the caller)
                if from_memory(error):
                    raise MemoryError from error
                reply = ("error", portable(error), records)
        try:
            payload = pickle.dumps(reply)
        except MemoryError:
            raise
        except Exception as error:  # noqa: BLE001
            payload = pickle.dumps(("failed", f"its result could not be sent back: {error!r}", records))
        send(connection, _WORKER, payload)
    except MemoryError:
        with contextlib.suppress(BaseException):
            connection.sendall(out_of_memory)
        os._exit(EXIT_MEMORY)
    finally:
        os._exit(0)


def _run_forked(function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> tuple[tuple[Any, ...] | None, _Ending]:
    """The call in a fork of the host, which holds every class and object the call names."""
    host_end, child_end = socket_pair()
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
    reply, watch, waited = None, Watch(pid, limits.wait_seconds), None
    try:
        frames = Frames(host_end)
        while reply is None and waited is None:
            try:
                frame = frames.next(watch.next_look())
            except WaitedTooLong:
                if not watch.look():
                    waited = watch.waited()
                continue
            if frame is None:
                break
            if frame[0] == _WORKER:
                reply = pickle.loads(frame[1])
    finally:
        host_end.close()
        if reply is None:
            with contextlib.suppress(OSError):
                os.kill(pid, signal.SIGKILL)
        ending = _reaped(pid)
    if waited is not None:
        raise LimitReached("time", waited)
    return reply, ending


def _reaped(pid: int) -> _Ending:
    try:
        _, status, usage = os.wait4(pid, 0)
    except ChildProcessError:  # a host that reaps its children itself
        return _UNKNOWN_ENDING
    return _ending(status, usage)


def _forked_child(connection: socket.socket, function: Callable[..., Any], arguments: tuple[Any, ...], limits: Limits) -> None:
    try:
        # The host's output and log handlers stay the host's: what the call logs travels back once.
        with contextlib.suppress(ValueError):
            signal.set_wakeup_fd(-1)  # an event loop's, in the host
        signal.signal(signal.SIGXCPU, signal.SIG_DFL)
        devnull = os.open(os.devnull, os.O_WRONLY)
        os.dup2(devnull, 1)
        # The host's streams may write elsewhere than its descriptors (a notebook's, a test's capture).
        sys.stdout = sys.stderr = open(devnull, "w", closefd=False)  # noqa: SIM115
        for logger in [logging.getLogger(), *logging.Logger.manager.loggerDict.values()]:
            if isinstance(logger, logging.Logger):
                logger.handlers = []
        _answer(connection, lambda: (function, arguments, limits), captured_records())
    finally:
        os._exit(0)


def _limit(limits: Limits) -> None:
    with open("/proc/self/statm", "rb") as statm:
        size = int(statm.read().split()[0]) * resource.getpagesize()
    set_limit(resource.RLIMIT_AS, size + limits.memory_bytes)
    # Past the soft limit the child gets SIGXCPU, which ends it; the hard limit, a second further than the
    # soft one may be raised to, is for a child that would survive it.
    set_limit(resource.RLIMIT_CPU, limits.processor_seconds, limits.max_processor_seconds + 1)
    set_limit(resource.RLIMIT_CORE, 0)


