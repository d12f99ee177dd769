"""Converts office documents through an unoserver (LibreOffice behind XML-RPC)."""

from __future__ import annotations

import uuid
from enum import Enum
from pathlib import Path
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.converter.base_converter import BaseConverter
from kavo_ferrant.converter.exceptions import ConversionError

_TEMPORARY_OUTPUT_PREFIX = ".tmp"


class UnoserverHostLocation(str, Enum):
    AUTO = "auto"
    REMOTE = "remote"
    LOCAL = "local"


class UnoserverConverter(BaseConverter):
    """Writes through a temporary file renamed only once complete, so a failure leaves no partial file."""

    def __init__(
        self,
        host: str,
        port: int,
        convert_to: str,
        host_location: UnoserverHostLocation | str = UnoserverHostLocation.REMOTE,
    ) -> None:
        try:
            from unoserver.client import UnoClient
        except ImportError as error:
            raise ImportError(
                "Unoserver conversion requires unoserver. Install the extra kavo-ferrant[unoserver]."
            ) from error
        self.host = host
        self.port = port
        self.convert_to = convert_to
        self.host_location = UnoserverHostLocation(host_location)
        self._uno_client = UnoClient(
            server=host, port=str(port), host_location=self.host_location.value
        )
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def convert(self, source: str, output: str, **kwargs: Any) -> str:
        source_path = Path(source)
        if not source_path.is_file():
            raise ConversionError("Source file does not exist or is not readable: " + source)
        folder = Path(output)
        folder.mkdir(parents=True, exist_ok=True)
        final_path = folder / f"{source_path.stem}.{self.convert_to}"
        temporary_path = folder / (
            f"{_TEMPORARY_OUTPUT_PREFIX}.{source_path.stem}.{uuid.uuid4().hex}.{self.convert_to}"
        )
        self.logger.info("Converting %s to %s via unoserver", source, final_path)
        try:
            self._uno_client.convert(
                inpath=str(source_path), outpath=str(temporary_path), convert_to=self.convert_to
            )
            if not temporary_path.is_file() or temporary_path.stat().st_size == 0:
                raise ConversionError(
                    f"Conversion produced no output for {source}: {temporary_path}"
                )
            temporary_path.replace(final_path)
        except ConversionError:
            self._cleanup_temporary_output(temporary_path)
            raise
        except Exception as error:
            self._cleanup_temporary_output(temporary_path)
            raise ConversionError(f"Failed to convert {source}: {error}") from error
        return str(final_path)

    def _cleanup_temporary_output(self, temporary_output_path: Path) -> None:
        try:
            if temporary_output_path.exists():
                temporary_output_path.unlink()
                self.logger.debug("Deleted temporary conversion output: %s", temporary_output_path)
        except OSError as error:
            self.logger.warning(
                "Failed to delete temporary conversion output %s: %s", temporary_output_path, error
            )
