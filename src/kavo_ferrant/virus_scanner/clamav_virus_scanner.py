"""Scans a file with a ClamAV daemon over TCP, by streaming its bytes or by handing it the path."""

from __future__ import annotations

from collections.abc import Mapping
from enum import Enum
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.virus_scanner.base_virus_scanner import BaseVirusScanner
from kavo_ferrant.virus_scanner.exceptions import MaliciousSourceError

_CLAMAV_STATUS_FOUND = "FOUND"
_CLAMAV_STATUS_ERROR = "ERROR"
_CLAMAV_EMPTY_RESULT = ("ERROR", "No result")
# The client frames SCAN as one command line: these would make the daemon read another path.
_UNFRAMEABLE_PATH_CHARACTERS = ("\n", "\r", "\0")


class ClamAVMode(str, Enum):
    INSTREAM = "instream"
    SCAN = "scan"


class ClamAVVirusScanner(BaseVirusScanner):
    """Fails closed: a scan that cannot complete raises, unless `fail_open` accepts the risk."""

    def __init__(
        self,
        host: str,
        port: int,
        timeout: int | None = None,
        scan_mode: ClamAVMode | str = ClamAVMode.INSTREAM,
        fail_open: bool = False,
    ) -> None:
        try:
            import clamd
        except ImportError as error:
            raise ImportError(
                "ClamAV virus scanning requires clamd. Install the extra kavo-ferrant[clamav]."
            ) from error
        self.clamd_client = clamd.ClamdNetworkSocket(host=host, port=port, timeout=timeout)
        self.scan_mode = ClamAVMode(scan_mode)
        self.fail_open = fail_open
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def scan(self, source: str, **kwargs: Any) -> None:
        self.logger.info("Scanning source for viruses with ClamAV: %s", source)
        if self.scan_mode is ClamAVMode.SCAN and any(
            character in source for character in _UNFRAMEABLE_PATH_CHARACTERS
        ):
            raise _incomplete(source, "the path holds a line break or NUL, which SCAN cannot carry")
        reason = self._incomplete_scan_reason(source)
        if reason is not None and not self.fail_open:
            raise _incomplete(source, reason)

    def _incomplete_scan_reason(self, source: str) -> str | None:
        """Raises for any FOUND entry; otherwise why the scan could not complete, or None if clean."""
        try:
            result = self._scan_source(source)
            self.logger.debug("ClamAV scan result: %s", result)
            verdicts = list(result.values()) or [_CLAMAV_EMPTY_RESULT]
            for status, reason in verdicts:
                if status == _CLAMAV_STATUS_FOUND:
                    raise MaliciousSourceError("Malicious source detected: " + str(reason))
            for status, reason in verdicts:
                if status == _CLAMAV_STATUS_ERROR:
                    self.logger.warning(
                        "ClamAV scan returned ERROR for %s. Reason: %s", source, reason
                    )
                    return str(reason)
        except MaliciousSourceError:
            raise
        except Exception as error:
            self.logger.error(
                "Failed to scan %s due to unexpected error: %s", source, error, exc_info=True
            )
            return str(error) or type(error).__name__
        return None

    def _scan_source(self, source: str) -> Mapping[str, tuple[str, str | None]]:
        if self.scan_mode is ClamAVMode.INSTREAM:
            with open(source, "rb") as stream:
                return self.clamd_client.instream(stream)
        return self.clamd_client.scan(source)


def _incomplete(source: str, reason: str) -> MaliciousSourceError:
    return MaliciousSourceError(f"Virus scan could not be completed for {source}: {reason}")
