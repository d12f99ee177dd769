"""Sends tagged regulation elements to the regulation chunker when they carry a regulation id."""

from __future__ import annotations

import json
import os
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.model.chunker_type import CHUNKER_TYPE_KEY, ChunkerType
from kavo_ferrant.model.element import Element
from kavo_ferrant.xrn_router.base_xrn_router import BaseXRNRouter


class IDRegulationChunkerRouter(BaseXRNRouter):
    """Answers the regulation chunker for elements whose first one has a regulation id, else uncategorized."""

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def route(self, source: str | os.PathLike[str] | list[dict[str, Any]], *args: Any, **kwargs: Any) -> dict[str, Any]:
        """Element dicts, or the path of their JSON file, to ``{"chunker_type": ChunkerType.ID_REGULATION_CHUNKER}``
        when the first has a ``regulation_id``, else ``UNCATEGORIZED``; raises nothing."""
        try:
            data: Any = source
            if isinstance(source, str):
                with open(source, encoding="utf-8") as file:
                    data = json.load(file)
            elements = Element.from_list_dict(data)
        except Exception as error:
            self.logger.warning("Failed to load or parse: %s", error, exc_info=True)
            return {CHUNKER_TYPE_KEY: ChunkerType.UNCATEGORIZED}
        if not elements or not getattr(elements[0].metadata, "regulation_id", None):
            return {CHUNKER_TYPE_KEY: ChunkerType.UNCATEGORIZED}
        return {CHUNKER_TYPE_KEY: ChunkerType.ID_REGULATION_CHUNKER}
