"""Tells legacy office files that need converting before loading, by their extension."""

from __future__ import annotations

import os
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.model.converter_type import CONVERTER_TYPE_KEY, ConverterType
from kavo_ferrant.xrn_router._paths import last_extension
from kavo_ferrant.xrn_router.base_xrn_router import BaseXRNRouter

_EXTENSION_TO_CONVERTER_TYPE = {
    ".doc": ConverterType.DOC,
    ".xls": ConverterType.XLS,
    ".xlsb": ConverterType.XLSB,
}


class ConverterRouter(BaseXRNRouter):
    """Answers the legacy format of a file by its name; the file is never opened."""

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def route(self, source: str | os.PathLike[str], *args: Any, **kwargs: Any) -> dict[str, Any]:
        """A file name to ``{"converter_type": ConverterType}`` by its extension (``.doc``, ``.xls`` and
        ``.xlsb`` give ``DOC``, ``XLS``, ``XLSB``, others ``UNCATEGORIZED``); the file is not opened."""
        self.logger.debug("Routing source: " + str(source))
        converter_type = _EXTENSION_TO_CONVERTER_TYPE.get(self._get_extension(source), ConverterType.UNCATEGORIZED)
        self.logger.debug(
            "Successfully routed source: " + str(source) + " to converter type: " + converter_type.value
        )
        return {CONVERTER_TYPE_KEY: converter_type}

    @staticmethod
    def _get_extension(source: str) -> str:
        """The lower-case extension with its leading dot, or "" when the name has none."""
        extension = last_extension(source)
        return "." + extension.lower() if extension else ""
