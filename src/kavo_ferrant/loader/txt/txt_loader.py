"""Loads a UTF-8 text file as one element per line; its probe tells text files from others."""

from __future__ import annotations

from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.loader_utils import create_base_element_metadata
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import TXT


class TXTLoader(BaseLoader):
    """Every line of the file, its line end included, becomes an uncategorized element."""

    _TEXT_SAMPLE_SIZE = 8192

    def __init__(self) -> None:
        super().__init__()
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def load(self, source: str, loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        if not self.is_text_file(source):
            self.logger.error("File " + source + " is not a text file.")
            raise ValueError("File is not a text file.")
        metadata = create_base_element_metadata(kwargs.get("original_source") or source, TXT)
        with open(source, encoding="utf-8") as file:
            elements = [Element(text=line, structure=UNCATEGORIZED_TEXT, metadata=metadata) for line in file]
        return Element.to_list_dict(elements)

    def is_text_file(self, source: str) -> bool:
        """Whether the file's first characters read as UTF-8 text."""
        try:
            with open(source, encoding="utf-8") as file:
                file.read(self._TEXT_SAMPLE_SIZE)
        except (UnicodeDecodeError, OSError) as error:
            self.logger.info("File " + source + " is not readable as text: " + str(error))
            return False
        return True
