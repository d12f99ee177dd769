from __future__ import annotations

import logging
from pathlib import Path
from typing import Any

import pytest
from clamd_service import SIGNATURE_NAME, eicar

from daemon_process import free_port
from kavo_ferrant.virus_scanner import (
    BaseVirusScanner,
    ClamAVMode,
    ClamAVVirusScanner,
    MaliciousSourceError,
)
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
        assert str(raised.value) == raised.value.message == FOUND
    else:
        assert raised.value.message.startswith(f"Virus scan could not be completed for {path}: ")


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
        with pytest.raises(MaliciousSourceError, match=incomplete(path)):
            scanner.scan(str(path))
        lenient = ClamAVVirusScanner("127.0.0.1", port, timeout=5, scan_mode=mode, fail_open=True)
        assert lenient.scan(str(path)) is None


def test_a_silent_daemon_times_out_and_fails_closed(tmp_path: Path) -> None:
    import socket

    path = write_cases(tmp_path)["clean"]
    with socket.socket() as listener:
        listener.bind(("127.0.0.1", 0))
        listener.listen(4)
        scanner = ClamAVVirusScanner("127.0.0.1", listener.getsockname()[1], timeout=1)
        with pytest.raises(MaliciousSourceError, match=incomplete(path)):
            scanner.scan(str(path))


@pytest.mark.parametrize("bad", ["a\nb.bin", "a\rb.bin", "a\0b.bin"], ids=["lf", "cr", "nul"])
def test_scan_mode_refuses_paths_the_command_cannot_frame(
    clamd_daemon: Any, tmp_path: Path, bad: str
) -> None:
    """A line break would end the SCAN line early, so the daemon would judge another path."""
    (tmp_path / "a").write_bytes(b"clean")
    scanner = ClamAVVirusScanner("127.0.0.1", clamd_daemon.port, scan_mode="scan", fail_open=True)
    scanner.clamd_client = None  # no call may reach the daemon
    with pytest.raises(MaliciousSourceError, match="line break or NUL"):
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
