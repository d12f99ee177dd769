"""Helpers that loaders share: the extension check, base metadata and table trimming."""

from __future__ import annotations

import functools
import os
from collections.abc import Callable
from datetime import datetime
from typing import Any, TypeVar

from kavo_ferrant.loader.exceptions import UnsupportedFileExtensionError
from kavo_ferrant.model.element_metadata import ElementMetadata

_Operation = TypeVar("_Operation", bound=Callable[..., Any])

LOADED_DATETIME_FORMAT = "%Y-%m-%d %H:%M:%S"


def validate_file_extension(expected_extensions: str | list[str]) -> Callable[[_Operation], _Operation]:
    """Decorate a loader operation so that it rejects sources of another file type.

    The source is the first positional argument after the loader, else the keyword `source`;
    its extension is the text after its last ".", compared without regard to letter case.
    """
    accepted = expected_extensions if isinstance(expected_extensions, list) else [expected_extensions]
    accepted_upper = {extension.upper() for extension in accepted}

    def decorator(operation: _Operation) -> _Operation:
        @functools.wraps(operation)
        def checked(self: object, *args: Any, **kwargs: Any) -> Any:
            source = args[0] if args else kwargs["source"]
            extension = source.rsplit(".", 1)[-1]
            if extension.upper() not in accepted_upper:
                expected = ", ".join(entry.lower() for entry in accepted)
                raise UnsupportedFileExtensionError(
                    f"The file type {extension.lower()!r} is not supported. "
                    f"Please use a file of type: {expected}.",
                    component=type(self).__name__,
                )
            return operation(self, *args, **kwargs)

        return checked  # type: ignore[return-value]

    return decorator


def create_base_element_metadata(source: str, source_type: str) -> ElementMetadata:
    """Start the metadata of a loaded element; an existing file is recorded by its name alone."""
    if os.path.isfile(source):
        source = os.path.basename(source)
    return ElementMetadata(
        source=source,
        source_type=source_type,
        loaded_datetime=datetime.now().strftime(LOADED_DATETIME_FORMAT),
    )


def trim_table_empty_cells(table: list[list[str]]) -> list[list[str]]:
    """Return a copy of `table` without trailing blank cells and blank rows, padded to one width."""
    trimmed_rows = [row[: last + 1] for row in table if (last := _last_filled_cell(row)) >= 0]
    column_count = max((len(row) for row in trimmed_rows), default=0)
    return [row + [""] * (column_count - len(row)) for row in trimmed_rows]


def _last_filled_cell(row: list[str]) -> int:
    for position in range(len(row) - 1, -1, -1):
        if row[position].strip():
            return position
    return -1
