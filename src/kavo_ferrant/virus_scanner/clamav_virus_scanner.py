"""Scans a file with a ClamAV daemon over TCP, by streaming its bytes or by handing it the path."""

from __future__ import annotations

import socket
from collections.abc import Mapping
from enum import Enum
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.utils.watchdog import Watchdog, check_deadline_seconds
from kavo_ferrant.virus_scanner.base_virus_scanner import BaseVirusScanner
from kavo_ferrant.virus_scanner.exceptions import MaliciousSourceError, VirusScanIncompleteError

_CLAMAV_STATUS_FOUND = "FOUND"
_CLAMAV_STATUS_ERROR = "ERROR"
_CLAMAV_EMPTY_RESULT = ("ERROR", "No result")
# The client answers None when the daemon closes the connection without a line.
_CLAMAV_EMPTY_REPLY = (
    "ERROR",
    "the daemon closed the connection without an answer; check that clamd is healthy and see its log",
)
# The client frames SCAN as one command line: these would make the daemon read another path.
_UNFRAMEABLE_PATH_CHARACTERS = ("\n", "\r", "\0")
DEFAULT_SCAN_DEADLINE_SECONDS = 300.0


class ClamAVMode(str, Enum):
    INSTREAM = "instream"
    SCAN = "scan"


class ClamAVVirusScanner(BaseVirusScanner):
    """Fails closed: a scan that cannot complete raises `VirusScanIncompleteError`, unless
    `fail_open` accepts the risk.

    `scan_deadline` bounds a whole scan in seconds: past it the connection to the daemon is cut
    and the scan counts as incomplete. `timeout` bounds each socket operation; it is the scan
    deadline when not given, and never longer.
    """

    def __init__(
        self,
        host: str,
        port: int,
        timeout: int | None = None,
        scan_mode: ClamAVMode | str = ClamAVMode.INSTREAM,
        fail_open: bool = False,
        scan_deadline: float = DEFAULT_SCAN_DEADLINE_SECONDS,
    ) -> None:
        try:
            import clamd
        except ImportError as error:
            raise ImportError(
                "ClamAV virus scanning requires clamd. Install the extra kavo-ferrant[clamav]."
            ) from error
        self.scan_deadline = check_deadline_seconds("scan_deadline", scan_deadline)
        operation_timeout = self.scan_deadline if timeout is None else min(timeout, self.scan_deadline)
        self.clamd_client = clamd.ClamdNetworkSocket(host=host, port=port, timeout=operation_timeout)
        self.scan_mode = ClamAVMode(scan_mode)
        self.fail_open = fail_open
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def scan(self, source: str, **kwargs: Any) -> None:
        self.logger.info("Scanning source for viruses with ClamAV: %s", source)
        if self.scan_mode is ClamAVMode.SCAN and any(
            character in source for character in _UNFRAMEABLE_PATH_CHARACTERS
        ):
            raise VirusScanIncompleteError(source, "the path holds a line break or NUL, which SCAN cannot carry")
        reason = self._incomplete_scan_reason(source)
        if reason is not None and not self.fail_open:
            raise VirusScanIncompleteError(source, reason)

    def _incomplete_scan_reason(self, source: str) -> str | None:
        """Raises for any FOUND entry; otherwise why the scan could not complete, or None if clean."""
        watchdog = Watchdog(self.scan_deadline, self._cut_connection)
        try:
            with watchdog:
                result = self._scan_source(source)
            self.logger.debug("ClamAV scan result: %s", result)
            verdicts = [_CLAMAV_EMPTY_REPLY] if result is None else list(result.values()) or [_CLAMAV_EMPTY_RESULT]
            for status, reason in verdicts:
                if status == _CLAMAV_STATUS_FOUND:
                    raise MaliciousSourceError("Malicious source detected: " + str(reason))
            if watchdog.expired:
                return self._past_deadline(source)
            for status, reason in verdicts:
                if status == _CLAMAV_STATUS_ERROR:
                    self.logger.warning(
                        "ClamAV scan returned ERROR for %s. Reason: %s", source, reason
                    )
                    return str(reason)
        except MaliciousSourceError:
            raise
        except Exception as error:
            if watchdog.expired:
                return self._past_deadline(source)
            self.logger.error(
                "Failed to scan %s due to unexpected error: %s", source, error, exc_info=True
            )
            return str(error) or type(error).__name__
        return None

    def _past_deadline(self, source: str) -> str:
        reason = (
            f"the daemon did not finish within the scan deadline of {self.scan_deadline:g} seconds "
            "(scan_deadline); check that clamd is not overloaded, or allow more time"
        )
        self.logger.error("Failed to scan %s: %s", source, reason)
        return reason

    def _cut_connection(self) -> None:
        """Ends the exchange in flight: a blocked send or receive returns or fails at once."""
        connection = getattr(self.clamd_client, "clamd_socket", None)
        if connection is None:
            return
        try:
            connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def _scan_source(self, source: str) -> Mapping[str, tuple[str, str | None]]:
        if self.scan_mode is ClamAVMode.INSTREAM:
            with open(source, "rb") as stream:
                return self.clamd_client.instream(stream)
        return self.clamd_client.scan(source)
