"""Loads a text file as one element per line that holds more than white space; its probe tells text files
from others."""

from __future__ import annotations

import os
import re
from collections.abc import Iterator
from typing import Any

from kavo_core.utils.logger_manager import LoggerManager

from kavo_ferrant.loader.base_loader import BaseLoader
from kavo_ferrant.loader.exceptions import TooManyElementsError, UnreadableTextError
from kavo_ferrant.loader.loader_sources import DEFAULT_MAX_FILE_BYTES, file_size, opened_file
from kavo_ferrant.loader.loader_utils import create_base_element_metadata
from kavo_ferrant.loader.reader_failures import read_failures_as
from kavo_ferrant.model.element import UNCATEGORIZED_TEXT, Element
from kavo_ferrant.model.element_metadata import TXT
from kavo_ferrant.utils.setting_checks import check_count
from kavo_ferrant.utils.text_decoding import decode_text, file_unicode_encoding

# About 1 GB of elements, and more lines than a 50 MB file of prose holds: a file that gives more is split first.
DEFAULT_MAX_ELEMENTS = 1_000_000


# A line and its line end, universal line ends as a file opened as text reads them; NUL characters are no text.
_LINE = re.compile(r"[^\r\n]*(?:\r\n|\r|\n)|[^\r\n]+")
_BLANK = re.compile(r"\s*")


def _lines(text: str) -> Iterator[str]:
    """The lines of the text that hold more than white space, each ending in a line feed but the last if it has no
    line end, without NUL characters: one at a time, so that no copy of the whole text is made beside them."""
    for match in _LINE.finditer(text):
        line = match.group()
        if "\0" in line:
            line = line.replace("\0", "")
        if _BLANK.fullmatch(line):
            continue
        if line.endswith("\r\n"):
            line = line[:-2] + "\n"
        elif line.endswith("\r"):
            line = line[:-1] + "\n"
        yield line


class TXTLoader(BaseLoader):
    """Every line of the file that holds more than white space, its line end included, becomes an
    uncategorized element; `max_elements` bounds the elements of one file."""

    file_error = UnreadableTextError

    _TEXT_SAMPLE_SIZE = 8192

    def __init__(self, max_elements: int = DEFAULT_MAX_ELEMENTS) -> None:
        super().__init__()
        check_count("max_elements", max_elements, 1)
        self.max_elements = max_elements
        self.logger = LoggerManager().get_logger(type(self).__name__)

    def load(self, source: str | os.PathLike[str], loaded_elements: Any = None, **kwargs: Any) -> list[dict[str, Any]]:
        if not self.is_text_file(source):
            self.logger.error("File " + source + " is not a text file.")
            raise UnreadableTextError(
                f"File is not a text file. {source!r} reads neither as UTF-8 in its first characters nor in a Unicode "
                "encoding that its bytes show; check that it is a text file, or convert it to UTF-8.",
                component=type(self).__name__,
            )
        metadata = create_base_element_metadata(kwargs.get("original_source") or source, TXT)
        with opened_file(source) as file, read_failures_as(UnreadableTextError, source, type(self).__name__):
            data = file.read()
        try:
            text = decode_text(data, name=source)
            # The bytes go before the lines are cut, which hold the text once more.
            del data
            elements: list[Element] = []
            for line in _lines(text):
                if len(elements) == self.max_elements:
                    raise TooManyElementsError(
                        f"Refusing to load {source!r}: it holds more than {self.max_elements} lines of text, the "
                        "limit of max_elements. Split the file, or raise the limit.",
                        component=type(self).__name__,
                    )
                elements.append(Element(text=line, structure=UNCATEGORIZED_TEXT, metadata=metadata))
        except MemoryError as error:
            bound = getattr(self, "max_file_bytes", DEFAULT_MAX_FILE_BYTES)
            raise UnreadableTextError(
                f"Cannot read {source!r}: its text needs more memory than the machine gives (the file is "
                f"{file_size(source)} bytes, about three times that is needed). Split the file, or set the loader's "
                f"max_file_bytes (now {bound}) below its size to refuse such files up front.",
                component=type(self).__name__,
                error=error,
            ) from error
        return Element.to_list_dict(elements)

    def is_text_file(self, source: str) -> bool:
        """Whether the file reads as text: in the Unicode encoding that `decode_text` finds for it (its byte-order
        mark, or its zero and high bytes), which reads every file with a stray byte replaced, else as UTF-8 in its
        first characters. An empty file is text (what the system refuses to read is the reading's error)."""
        try:
            if not file_size(source):
                return True
            with opened_file(source) as file:
                encoding, _ = file_unicode_encoding(file, file_size(source))
            if encoding is not None:
                return True
            with opened_file(source, encoding="utf-8") as file:
                file.read(self._TEXT_SAMPLE_SIZE)
        except (UnicodeDecodeError, OSError) as error:
            self.logger.info("File " + source + " is not readable as text: " + str(error))
            return False
        return True
