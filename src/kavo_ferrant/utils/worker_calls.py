"""What the two pools of bounded workers share: a call's limits and failures, the descriptors it carries,
its framing on a socket, the watch of its wall-clock bound, and the child's side of its limits and records.

`limited_worker` forks a child per call from a server; `warm_worker` keeps a process warm for one call after
another. Both pickle a call with `pickled_call`, which gathers the `Descriptor`s it holds so that they go as
the descriptors themselves beside it (SCM_RIGHTS); a child unpickles it and runs it `receiving` those
descriptors, and the call may grant itself processor time up to its ceiling.
"""

from __future__ import annotations

import contextlib
import contextvars
import fcntl
import logging
import os
import pickle
import resource
import socket
import struct
import time
import traceback
from collections.abc import Iterator
from dataclasses import dataclass
from typing import Any

HEADER = struct.Struct(">cQ")
# Exit status of a child that ran out of memory: nothing is allocated to report it.
EXIT_MEMORY = 86
# The descriptors one call may carry to its child.
MAX_CALL_DESCRIPTORS = 8
_MAX_FORWARDED_RECORDS = 1000
# The wall-clock bound of a child: this many times the call's processor ceiling, and a margin ...
_WAIT_PER_PROCESSOR_SECOND = 3
_WAIT_MARGIN_SECONDS = 5.0
# ... past which a child that used this share of the processor in the last window reads on for a window.
_PROGRESS_WINDOW_SECONDS = 5.0
_PROGRESS_SHARE = 0.02
_TICKS_PER_SECOND = os.sysconf("SC_CLK_TCK") if hasattr(os, "sysconf") else 100

# While a call is pickled, the descriptors it carries.
_sending: contextvars.ContextVar[list[int]] = contextvars.ContextVar("sending")
# In a call's child: the descriptors the call received, whether grants of processor time take effect, and
# (in a warm worker, whose hard limit stays for the calls after) the processor seconds of the process's
# life that the call's grants may raise its soft limit to.
_received: list[int] | None = None
_in_child = False
_processor_ceiling: int | None = None


@dataclass(frozen=True)
class Limits:
    """What one call may take: bytes of address space beyond the child's own at its start, and processor
    seconds, which the call may raise for itself (`grant_processor_seconds`) up to `max_processor_seconds`.
    A child that waits without computing is ended `wait_seconds` after its start."""

    memory_bytes: int
    processor_seconds: int
    max_processor_seconds: int

    @property
    def wait_seconds(self) -> float:
        return _WAIT_PER_PROCESSOR_SECOND * self.max_processor_seconds + _WAIT_MARGIN_SECONDS


class Descriptor:
    """An open descriptor of the host that goes with a call to its child: `fileno()` is the number of the same
    open file in the process the object is in (sent with the call to a worker, inherited by a fork).
    The host keeps it open for the call; the child's copy ends with the call."""

    def __init__(self, number: int) -> None:
        self.number = number

    def fileno(self) -> int:
        return self.number

    def __reduce__(self) -> tuple[Any, ...]:
        sending = _sending.get(None)
        if sending is None:
            raise TypeError("an open descriptor travels only with a call of LimitedWorkers.run")
        sending.append(self.number)
        return (_received_descriptor, (len(sending) - 1,))


def carrying_descriptors() -> bool:
    """Whether what is pickled now is a worker's call, which carries its `Descriptor`s."""
    return _sending.get(None) is not None


def _received_descriptor(index: int) -> Descriptor:
    if _received is None or index >= len(_received):
        raise TypeError("an open descriptor travels only with a call of LimitedWorkers.run")
    return Descriptor(_received[index])


def pickled_call(call: Any) -> tuple[bytes, list[int]] | None:
    """The call pickled and the descriptors it carries; None for one to run in a fork of the host instead:
    one that does not pickle (a local class, a lambda, a lock), that carries more than
    `MAX_CALL_DESCRIPTORS`, or one closed meanwhile (which would send whatever has its number now)."""
    descriptors: list[int] = []
    sending = _sending.set(descriptors)
    try:
        request = pickle.dumps(call)
    except Exception:  # noqa: BLE001  (the fork carries what does not pickle)
        return None
    finally:
        _sending.reset(sending)
    if len(descriptors) > MAX_CALL_DESCRIPTORS or not all(map(is_open, descriptors)):
        return None
    return request, descriptors


def enter_child() -> None:
    """This process runs calls: their grants of processor time take effect here."""
    global _in_child
    _in_child = True


def in_child() -> bool:
    """Whether this process is a worker that runs a call within its limits."""
    return _in_child


@contextlib.contextmanager
def receiving(descriptors: list[int]) -> Iterator[None]:
    """Within the block, `descriptors` are the ones the call that a child unpickles and runs carried."""
    global _received
    _received = descriptors
    try:
        yield
    finally:
        _received = None


@contextlib.contextmanager
def processor_ceiling(seconds: int) -> Iterator[None]:
    """Within the block, grants raise the processor limit up to `seconds` of the process's life (in a worker
    that serves many calls, whose hard limit stays for the calls after)."""
    global _processor_ceiling
    _processor_ceiling = seconds
    try:
        yield
    finally:
        _processor_ceiling = None


def grant_processor_seconds(seconds: int) -> None:
    """Within a call's child, `seconds` more of processor time, up to the call's `max_processor_seconds`;
    elsewhere nothing."""
    if not _in_child:
        return
    soft, hard = resource.getrlimit(resource.RLIMIT_CPU)
    ceiling = hard - 1 if _processor_ceiling is None else _processor_ceiling
    resource.setrlimit(resource.RLIMIT_CPU, (min(soft + seconds, ceiling), hard))


class LimitReached(Exception):
    """The child of a call was ended by one of its limits: `limit` is "memory", "processor" or "time";
    `seconds` is the processor time it took, or for "time" the seconds it was waited for."""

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


class OwnSocket:
    """A socket that this process made, known by its descriptor's device and inode as well as its number:
    a host may close the number and reuse it for something of its own."""

    def __init__(self, end: socket.socket) -> None:
        self.socket = end
        self._identity = _identity(end.fileno())

    def is_ours(self) -> bool:
        return self._identity is not None and _identity(self.socket.fileno()) == self._identity

    def release(self) -> None:
        """Close the socket, or, where its number is no longer ours, let go of the number unclosed."""
        if self.is_ours():
            self.socket.close()
        else:
            self.socket.detach()


def is_open(descriptor: int) -> bool:
    return _identity(descriptor) is not None


def _identity(descriptor: int) -> tuple[int, int] | None:
    try:
        status = os.fstat(descriptor)
    except OSError:
        return None
    return status.st_dev, status.st_ino


def socket_pair() -> tuple[socket.socket, socket.socket]:
    """A connected pair above the standard descriptors, which a host may have closed, and which a child's
    redirection of its output would replace."""
    first, second = socket.socketpair()
    return _above_standard(first), _above_standard(second)


def _above_standard(end: socket.socket) -> socket.socket:
    if end.fileno() > 2:
        return end
    moved = socket.socket(fileno=fcntl.fcntl(end.fileno(), fcntl.F_DUPFD_CLOEXEC, 3))
    end.close()
    return moved


def processor_state(pid: int) -> tuple[str, float] | None:
    """A process's state letter and the processor seconds it has used, or None where it is gone."""
    try:
        with open(f"/proc/{pid}/stat", "rb") as stat:
            fields = stat.read().rsplit(b")", 1)[1].split()
    except (OSError, IndexError):
        return None
    return fields[0].decode(), (int(fields[11]) + int(fields[12])) / _TICKS_PER_SECOND


class Watch:
    """The wall-clock bound of one child: it ends `wait_seconds` after its start, unless the child used
    the processor in the last window before that (it computes on a busy machine), which gives it another."""

    def __init__(self, pid: int, wait_seconds: float, grace: float = 0.0) -> None:
        self.pid, self.started = pid, time.monotonic()
        self.deadline = self.started + wait_seconds + grace
        self._sample_at = max(self.started, self.deadline - _PROGRESS_WINDOW_SECONDS)
        self._sampled: float | None = None

    def next_look(self) -> float:
        return self._sample_at if self._sampled is None else self.deadline

    def waited(self) -> float:
        return time.monotonic() - self.started

    def look(self) -> bool:
        """Whether the child may go on; called at or after `next_look`."""
        now = time.monotonic()
        state = processor_state(self.pid)
        used = 0.0 if state is None else state[1]
        if self._sampled is None:
            self._sampled = used
            if now < self.deadline:
                return True
        if now < self.deadline:
            return True
        computing = state is not None and (state[0] == "R" or used - self._sampled >= _PROGRESS_SHARE * _PROGRESS_WINDOW_SECONDS)
        if computing:
            self._sampled, self.deadline = used, now + _PROGRESS_WINDOW_SECONDS
        return computing


class Frames:
    """The frames that arrive on a connection, read across waits that run out without losing a part."""

    def __init__(self, connection: socket.socket) -> None:
        self.connection, self._buffer = connection, bytearray()

    def next(self, deadline: float | None = None) -> tuple[bytes, bytes] | None:
        """The next frame, or None at the end of the connection; `WaitedTooLong` past `deadline`."""
        while True:
            needed = HEADER.size
            if len(self._buffer) >= HEADER.size:
                kind, size = HEADER.unpack_from(self._buffer)
                needed = HEADER.size + size
                if len(self._buffer) >= needed:
                    payload = bytes(self._buffer[HEADER.size:needed])
                    del self._buffer[:needed]
                    return kind, payload
            self.connection.settimeout(None if deadline is None else max(deadline - time.monotonic(), 0.001))
            try:
                chunk = self.connection.recv(max(needed - len(self._buffer), 1 << 16))
            except TimeoutError:
                raise WaitedTooLong from None
            if not chunk:
                return None
            self._buffer += chunk


class WaitedTooLong(Exception):
    """A wait for a frame ran out."""


def frame(kind: bytes, payload: bytes) -> bytes:
    return HEADER.pack(kind, len(payload)) + payload


def send(connection: socket.socket, kind: bytes, payload: bytes) -> None:
    connection.sendall(frame(kind, payload))


def forward(records: list[logging.LogRecord]) -> None:
    """The records a call logged, handled by the host's loggers that keep their level."""
    for record in records:
        logger = logging.getLogger(record.name)
        if logger.isEnabledFor(record.levelno):
            logger.handle(record)


def set_limit(which: int, value: int, ceiling: int | None = None) -> None:
    _, hard = resource.getrlimit(which)
    ceiling = value if ceiling is None else ceiling
    if hard != resource.RLIM_INFINITY:
        value, ceiling = min(value, hard), min(ceiling, hard)
    resource.setrlimit(which, (value, ceiling))


def from_memory(error: BaseException | None) -> bool:
    """Whether the error, or one it was raised from or while handling, is a `MemoryError`."""
    seen: set[int] = set()
    while error is not None and id(error) not in seen:
        if isinstance(error, MemoryError):
            return True
        seen.add(id(error))
        error = error.__cause__ or error.__context__
    return False


def portable(error: BaseException) -> BaseException:
    """The error itself when it survives the trip to the host, with where it was raised as a note."""
    error.add_note("Raised in the reading worker:\n" + "".join(traceback.format_tb(error.__traceback__)))
    try:
        pickle.loads(pickle.dumps(error))
    except Exception:  # noqa: BLE001
        failed = CallFailed(f"{type(error).__module__}.{type(error).__qualname__}", str(error))
        failed.add_note(error.__notes__[-1])
        return failed
    return error


class RecordBuffer(logging.Handler):
    """The warnings a call logs, kept to be sent back with its reply."""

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


def captured_records() -> list[logging.LogRecord]:
    records: list[logging.LogRecord] = []
    logging.getLogger().addHandler(RecordBuffer(records))
    return records
