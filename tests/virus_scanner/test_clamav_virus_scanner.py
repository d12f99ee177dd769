from __future__ import annotations

import logging
import pickle
import socket
import threading
from pathlib import Path
from typing import Any

import pytest
from clamd_service import SIGNATURE_NAME, eicar

from daemon_process import free_port
from loopback_peer import loopback_peer, trickle
from kavo_ferrant.virus_scanner import (
    BaseVirusScanner,
    ClamAVMode,
    ClamAVVirusScanner,
    MaliciousSourceError,
    VirusScanIncompleteError,
)
from kavo_ferrant.virus_scanner.clamav_virus_scanner import DEFAULT_SCAN_DEADLINE_SECONDS
from tests.virus_scanner.conftest import start_clamd

FOUND = f"Malicious source detected: {SIGNATURE_NAME}.UNOFFICIAL"
MODES = [ClamAVMode.INSTREAM, ClamAVMode.SCAN]
OVER_LIMIT = 1024 * 1024 + 4096
INCOMPLETE = "incomplete"


def write_cases(folder: Path) -> dict[str, Path]:
    cases = {
        "clean": b"an ordinary text file\n" * 100,
        "bare": eicar(),
        "inside": b"A" * 5000 + eicar() + b"B" * 5000,
        "clean-over-limit": b"x" * OVER_LIMIT,
        "infected-over-limit": eicar() + b"x" * OVER_LIMIT,
    }
    paths = {}
    for name, content in cases.items():
        paths[name] = folder / f"{name}.bin"
        paths[name].write_bytes(content)
    return paths


def incomplete(source: Path | str, reason: str = "") -> str:
    return f"^Virus scan could not be completed for {source}: {reason}"


@pytest.mark.parametrize("mode", MODES, ids=["instream", "scan"])
@pytest.mark.parametrize(
    ("case", "expected"),
    [
        ("clean", None),
        ("bare", FOUND),
        ("inside", FOUND),
        # The stream limit binds INSTREAM only (the daemon answers or drops the connection, by
        # timing); SCAN reads the file itself.
        ("clean-over-limit", {"instream": INCOMPLETE, "scan": None}),
        ("infected-over-limit", {"instream": INCOMPLETE, "scan": FOUND}),
    ],
)
def test_scan_against_the_real_daemon(
    clamd_daemon: Any,
    tmp_path: Path,
    caplog: pytest.LogCaptureFixture,
    mode: ClamAVMode,
    case: str,
    expected: Any,
) -> None:
    path = write_cases(tmp_path)[case]
    if isinstance(expected, dict):
        expected = expected[mode.value]
    scanner = ClamAVVirusScanner("127.0.0.1", clamd_daemon.port, timeout=30, scan_mode=mode)
    caplog.set_level(logging.DEBUG, logger="ClamAVVirusScanner")
    if expected is None:
        assert scanner.scan(str(path), ignored="option") is None
        assert [r.levelname for r in caplog.records] == ["INFO", "DEBUG"]
        return
    with pytest.raises(MaliciousSourceError) as raised:
        scanner.scan(str(path))
    if expected == FOUND:
        assert type(raised.value) is MaliciousSourceError
        assert str(raised.value) == raised.value.message == FOUND
    else:
        assert isinstance(raised.value, VirusScanIncompleteError)
        assert raised.value.message == f"Virus scan could not be completed for {path}: {raised.value.reason}"
        assert raised.value.reason


def test_an_error_answer_fails_closed_or_open(clamd_daemon: Any, tmp_path: Path, caplog: Any) -> None:
    missing = tmp_path / "missing.bin"
    scanner = ClamAVVirusScanner("127.0.0.1", clamd_daemon.port, scan_mode="scan")
    with pytest.raises(MaliciousSourceError, match=incomplete(missing, ".*No such file")):
        scanner.scan(str(missing))
    warnings = [r.getMessage() for r in caplog.records if r.levelname == "WARNING"]
    assert warnings and warnings[0].startswith(f"ClamAV scan returned ERROR for {missing}. Reason: ")
    lenient = ClamAVVirusScanner("127.0.0.1", clamd_daemon.port, scan_mode="scan", fail_open=True)
    assert lenient.scan(str(missing)) is None


def test_instream_of_a_missing_source_is_an_error_not_a_warning(
    clamd_daemon: Any, tmp_path: Path, caplog: pytest.LogCaptureFixture
) -> None:
    missing = tmp_path / "missing.bin"
    scanner = ClamAVVirusScanner("127.0.0.1", clamd_daemon.port)
    with pytest.raises(MaliciousSourceError, match=incomplete(missing, ".*No such file")):
        scanner.scan(str(missing))
    errors = [r for r in caplog.records if r.levelname == "ERROR"]
    assert [r.levelname for r in caplog.records if r.levelname != "INFO"] == ["ERROR"]
    assert errors[0].getMessage().startswith(f"Failed to scan {missing} due to unexpected error: ")
    assert errors[0].exc_info is not None


@pytest.mark.parametrize("mode", MODES, ids=["instream", "scan"])
def test_unreachable_daemon_fails_closed(tmp_path: Path, mode: ClamAVMode) -> None:
    path = write_cases(tmp_path)["bare"]
    stopped = start_clamd(tmp_path / "stopped")
    stopped.stop()
    for port in (stopped.port, free_port()):
        scanner = ClamAVVirusScanner("127.0.0.1", port, timeout=5, scan_mode=mode)
        with pytest.raises(VirusScanIncompleteError, match=incomplete(path)) as raised:
            scanner.scan(str(path))
        assert "Connection refused" in raised.value.reason
        lenient = ClamAVVirusScanner("127.0.0.1", port, timeout=5, scan_mode=mode, fail_open=True)
        assert lenient.scan(str(path)) is None


def broken_daemon(behaviour: str) -> Any:
    """A local listener that plays a clamd gone wrong, as a context that yields its port.

    "silent" accepts and never answers, "trickle" sends a byte every 0.2 s and never ends a line
    (for 30 s at most), "hang-up" reads the whole request and closes without a word.
    """

    def script(connection: socket.socket, stop: threading.Event) -> None:
        if behaviour == "silent":
            stop.wait(30)
        elif behaviour == "trickle":
            trickle(connection, stop, b"s" * 150)
        else:
            received = b""
            while not received.endswith(b"\0\0\0\0") and (chunk := connection.recv(65536)):
                received += chunk

    return loopback_peer(script)


@pytest.mark.parametrize("mode", MODES, ids=["instream", "scan"])
@pytest.mark.parametrize("behaviour", ["silent", "trickle"])
def test_the_whole_scan_has_a_deadline_and_fails_closed(tmp_path: Path, mode: ClamAVMode, behaviour: str) -> None:
    """No timeout of the caller's own: the scan deadline alone ends the wait, trickle or not."""
    path = write_cases(tmp_path)["clean"]
    with broken_daemon(behaviour) as port:
        scanner = ClamAVVirusScanner("127.0.0.1", port, scan_mode=mode, scan_deadline=0.5)
        with pytest.raises(VirusScanIncompleteError, match=incomplete(path, "the daemon did not finish")) as raised:
            scanner.scan(str(path))
        assert "scan deadline of 0.5 seconds" in raised.value.reason
        lenient = ClamAVVirusScanner("127.0.0.1", port, scan_mode=mode, scan_deadline=0.5, fail_open=True)
        assert lenient.scan(str(path)) is None


def test_a_silent_daemon_times_out_and_fails_closed(tmp_path: Path) -> None:
    path = write_cases(tmp_path)["clean"]
    with broken_daemon("silent") as port:
        scanner = ClamAVVirusScanner("127.0.0.1", port, timeout=1)
        with pytest.raises(VirusScanIncompleteError, match=incomplete(path)):
            scanner.scan(str(path))


def test_a_daemon_that_hangs_up_gives_a_clear_reason(tmp_path: Path) -> None:
    path = write_cases(tmp_path)["clean"]
    with broken_daemon("hang-up") as port:
        with pytest.raises(VirusScanIncompleteError) as raised:
            ClamAVVirusScanner("127.0.0.1", port, timeout=5).scan(str(path))
    assert raised.value.reason.startswith("the daemon closed the connection without an answer")


@pytest.mark.parametrize("deadline", [0, -1, float("inf"), float("nan"), "60", None, True])
def test_the_scan_deadline_must_be_a_finite_positive_number(deadline: Any) -> None:
    with pytest.raises(ValueError, match=f"scan_deadline must be a positive, finite number of seconds, not {deadline!r}"):
        ClamAVVirusScanner("127.0.0.1", 1, scan_deadline=deadline)


def test_an_incomplete_scan_names_its_cause_and_survives_pickling() -> None:
    error = VirusScanIncompleteError("/data/a.pdf", "the daemon is down")
    copy = pickle.loads(pickle.dumps(error))
    assert isinstance(copy, MaliciousSourceError)
    assert (copy.source, copy.reason, copy.message) == (
        "/data/a.pdf",
        "the daemon is down",
        "Virus scan could not be completed for /data/a.pdf: the daemon is down",
    )


@pytest.mark.parametrize("bad", ["a\nb.bin", "a\rb.bin", "a\0b.bin"], ids=["lf", "cr", "nul"])
def test_scan_mode_refuses_paths_the_command_cannot_frame(
    clamd_daemon: Any, tmp_path: Path, bad: str
) -> None:
    """A line break would end the SCAN line early, so the daemon would judge another path."""
    (tmp_path / "a").write_bytes(b"clean")
    scanner = ClamAVVirusScanner("127.0.0.1", clamd_daemon.port, scan_mode="scan", fail_open=True)
    scanner.clamd_client = None  # no call may reach the daemon
    with pytest.raises(VirusScanIncompleteError, match="line break or NUL"):
        scanner.scan(str(tmp_path / bad))


class Answers:
    """A client that gives a fixed result mapping, for answers the real daemon rarely combines."""

    def __init__(self, result: Any) -> None:
        self.result = result

    def instream(self, stream: Any) -> Any:
        return self.result


@pytest.mark.parametrize(
    ("result", "expected"),
    [
        ({"a": ("OK", None), "b": ("FOUND", "Late.Sig")}, "^Malicious source detected: Late.Sig$"),
        ({"a": ("ERROR", "broken"), "b": ("FOUND", "Sig")}, "^Malicious source detected: Sig$"),
        ({"a": ("OK", None), "b": ("ERROR", "cannot read")}, "could not be completed .*: cannot read$"),
        ({}, "could not be completed .*: No result$"),
        (None, "could not be completed"),
        ({"a": ("OK",)}, "could not be completed"),
    ],
    ids=["found-later", "found-beats-error", "error-later", "empty", "no-mapping", "not-pairs"],
)
def test_every_entry_is_judged(
    clamd_daemon: Any, tmp_path: Path, result: Any, expected: str
) -> None:
    (tmp_path / "a.bin").write_bytes(b"x")
    scanner = ClamAVVirusScanner("127.0.0.1", clamd_daemon.port)
    scanner.clamd_client = Answers(result)
    with pytest.raises(MaliciousSourceError, match=expected):
        scanner.scan(str(tmp_path / "a.bin"))


def test_modes_and_contract() -> None:
    assert ClamAVVirusScanner("127.0.0.1", 1).scan_mode is ClamAVMode.INSTREAM
    assert ClamAVVirusScanner("127.0.0.1", 1, scan_mode="instream").scan_mode is ClamAVMode.INSTREAM
    with pytest.raises(ValueError):
        ClamAVVirusScanner("127.0.0.1", 1, scan_mode="INSTREAM")
    assert isinstance(ClamAVVirusScanner("127.0.0.1", 1), BaseVirusScanner)
    assert MaliciousSourceError("m").message == "m"
    # Every socket operation is bounded, by the caller's timeout or else the scan deadline.
    assert ClamAVVirusScanner("127.0.0.1", 1).clamd_client.timeout == DEFAULT_SCAN_DEADLINE_SECONDS < float("inf")
    assert ClamAVVirusScanner("127.0.0.1", 1, timeout=900, scan_deadline=60).clamd_client.timeout == 60
    assert ClamAVVirusScanner("127.0.0.1", 1, timeout=5, scan_deadline=60).clamd_client.timeout == 5
