"""The extension of a path's last component, read from the text alone."""

from __future__ import annotations

import os


def last_extension(source: object) -> str:
    """The text after the last dot of the last component, without the dot; "" when a name has none.

    A dot counts only when some character other than a dot stands before it in the component,
    so hidden-file names and names ending in a dot have no extension. Both separators count;
    a source that is not a string has no extension.
    """
    if not isinstance(source, str):
        return ""
    name = source.replace("\\", "/").rsplit("/", 1)[-1]
    stem, dot, extension = name.rpartition(".")
    if not dot or not stem.strip("."):
        return ""
    return extension


def is_regular_file(source: str) -> bool:
    """The host's regular-file test, links followed; a path that cannot be examined is no file."""
    try:
        return os.path.isfile(source)
    except (OSError, ValueError):
        return False
