"""Deprecated: use `UnoserverConverter` with `convert_to="docx"`; removed in the next minor version."""

from __future__ import annotations

from kavo_ferrant.converter.unoserver_converter import UnoserverConverter, UnoserverHostLocation

_CONVERT_TO = "docx"


class UnoserverDocToDocxConverter(UnoserverConverter):
    """Always converts to DOCX. Deprecated in favour of `UnoserverConverter`."""

    def __init__(
        self,
        host: str,
        port: int,
        host_location: UnoserverHostLocation | str = UnoserverHostLocation.REMOTE,
    ) -> None:
        super().__init__(host, port, _CONVERT_TO, host_location)
