"""Tells which parser type should structure a list of loaded elements, by the first element's source type."""

from __future__ import annotations

import json
import os
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.model.element import Element
from kavo_ferrant.model.element_metadata import AUDIO, CSV, DOCX, GOOGLE_DOCS, HTML, IMAGE, PDF, PPTX, TXT, VIDEO, XLSX
from kavo_ferrant.model.parser_type import PARSER_TYPE_KEY, ParserType
from kavo_ferrant.xrn_router.base_xrn_router import BaseXRNRouter


class ParserRouter(BaseXRNRouter):
    """Validates the whole element list, then maps its first element's source type to a parser type."""

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)
        self.source_type_to_parser_type: dict[str, ParserType] = {
            PDF: ParserType.PDF_PARSER,
            DOCX: ParserType.DOCX_PARSER,
            PPTX: ParserType.PPTX_PARSER,
            XLSX: ParserType.XLSX_PARSER,
            HTML: ParserType.HTML_PARSER,
            CSV: ParserType.CSV_PARSER,
            TXT: ParserType.TXT_PARSER,
            AUDIO: ParserType.AUDIO_PARSER,
            VIDEO: ParserType.VIDEO_PARSER,
            IMAGE: ParserType.IMAGE_PARSER,
            GOOGLE_DOCS: ParserType.GOOGLE_DOCS_PARSER,
        }

    def route(self, source: str | os.PathLike[str] | list[dict[str, Any]], *args: Any, **kwargs: Any) -> dict[str, Any]:
        """Element dicts, or the path of their JSON file, to ``{"parser_type": ParserType}`` by the first
        element's source type; a file or list that does not read as elements is ``UNCATEGORIZED``."""
        data: Any = source
        if isinstance(source, str):
            try:
                with open(source, encoding="utf-8") as file:
                    data = json.load(file)
            except Exception as error:
                self.logger.warning("Failed to load json from '" + source + "': " + str(error))
                return {PARSER_TYPE_KEY: ParserType.UNCATEGORIZED}
        try:
            elements = Element.from_list_dict(data)
        except Exception as error:
            self.logger.warning("Invalid loaded elements structure: " + str(error))
            return {PARSER_TYPE_KEY: ParserType.UNCATEGORIZED}
        if not elements:
            self.logger.warning("Loaded elements is empty.")
            return {PARSER_TYPE_KEY: ParserType.UNCATEGORIZED}
        source_type = elements[0].metadata.source_type
        parser_type = self.source_type_to_parser_type.get(source_type, ParserType.UNCATEGORIZED)
        self.logger.debug("Routed source_type '" + source_type + "' to parser_type '" + parser_type.value + "'")
        return {PARSER_TYPE_KEY: parser_type}
