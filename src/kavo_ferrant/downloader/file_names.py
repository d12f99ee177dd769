"""Output file names built from outside text, kept within the file system's name limit."""

from __future__ import annotations

import json
import os
from collections.abc import Callable
from typing import Any

MAX_NAME_BYTES = 255


def fit_name(prefix: str, middle: str, suffix: str, max_bytes: int = MAX_NAME_BYTES) -> str:
    """``prefix + middle + suffix``, with ``middle`` cut at a character boundary so the name fits.

    The prefix and suffix carry the generated parts (random id, extension) and are never cut.
    """
    room = max_bytes - len((prefix + suffix).encode())
    encoded = middle.encode()
    if len(encoded) > room:
        middle = encoded[: max(room, 0)].decode(errors="ignore")
    return prefix + middle + suffix


def split_extension(name: str) -> tuple[str, str]:
    """The name's stem and extension; an extension too long to keep with any stem counts as stem."""
    stem, extension = os.path.splitext(name)
    if len(extension.encode()) > MAX_NAME_BYTES // 2:
        return name, ""
    return stem, extension


def write_json_file(path: str, payload: Any, cleanup: Callable[[str], None]) -> None:
    """Write ``payload`` as indented ASCII JSON; a failed write leaves no partial file."""
    try:
        with open(path, "w", encoding="utf-8") as file:
            json.dump(payload, file, indent=2)
    except Exception:
        cleanup(path)
        raise
