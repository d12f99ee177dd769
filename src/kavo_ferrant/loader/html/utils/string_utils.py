"""Text helpers of the HTML loaders."""

from __future__ import annotations

import re

_WHITESPACE = re.compile(r"\s+")


class StringUtils:
    @staticmethod
    def clean_text(text: str | None) -> str:
        if text is None:
            return ""
        return _WHITESPACE.sub(" ", text).strip()

    @staticmethod
    def remove_extension(file_name: str) -> str:
        return file_name.rsplit(".", 1)[0] if "." in file_name else file_name

    @staticmethod
    def append_character(text: str, new_char: str) -> str:
        if text.endswith("\n"):
            return f"{text[:-1]} {new_char}\n"
        return f"{text} {new_char}"
