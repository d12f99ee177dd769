"""Helpers that loaders share: the extension check, base metadata, table trimming, rendering and
budgets, and image media items. The Office package handling lives in `office_package`."""

from __future__ import annotations

import base64
import functools
import os
from collections.abc import Callable
from dataclasses import dataclass
from datetime import datetime
from typing import Any, TypeVar

from kavo_core.schema.multimodal import Media, MediaContentType, MediaType

from kavo_ferrant import _native
from kavo_ferrant.loader.exceptions import TableTooLargeError, UnsupportedFileExtensionError
from kavo_ferrant.loader.loader_sources import file_size, is_regular_file, not_a_path
from kavo_ferrant.model.element_metadata import ElementMetadata
from kavo_ferrant.utils.setting_checks import check_count
from kavo_ferrant.utils.table_utils import TableTextTooLongError, markdown_pipe_table

_Operation = TypeVar("_Operation", bound=Callable[..., Any])

LOADED_DATETIME_FORMAT = "%Y-%m-%d %H:%M:%S"


def validate_file_extension(expected_extensions: str | list[str]) -> Callable[[_Operation], _Operation]:
    """Decorate a loader operation so that it rejects sources of another file type.

    The source is the first positional argument after the loader, else the keyword `source`;
    its extension is the text after its last ".", compared without regard to letter case.
    """
    accepted = expected_extensions if isinstance(expected_extensions, list) else [expected_extensions]
    accepted_upper = {extension.upper() for extension in accepted}

    def refuse_other_extensions(component: str, source: str) -> None:
        if not isinstance(source, str):
            raise not_a_path(component, source)
        extension = source.rsplit(".", 1)[-1]
        if extension.upper() not in accepted_upper:
            expected = ", ".join(entry.lower() for entry in accepted)
            raise UnsupportedFileExtensionError(
                f"The file type {extension.lower()!r} is not supported. "
                f"Please use a file of type: {expected}.",
                component=component,
            )

    def decorator(operation: _Operation) -> _Operation:
        @functools.wraps(operation)
        def checked(self: object, *args: Any, **kwargs: Any) -> Any:
            refuse_other_extensions(type(self).__name__, args[0] if args else kwargs["source"])
            return operation(self, *args, **kwargs)

        # The door of the loader's sources asks first, so that a missing file of another type is said to be so.
        checked.refuse_other_extensions = refuse_other_extensions  # type: ignore[attr-defined]
        return checked  # type: ignore[return-value]

    return decorator


def create_base_element_metadata(source: str, source_type: str) -> ElementMetadata:
    """Start the metadata of a loaded element; an existing file is recorded by its name alone."""
    if is_regular_file(source):
        source = os.path.basename(source)
    return ElementMetadata(
        source=source,
        source_type=source_type,
        loaded_datetime=datetime.now().strftime(LOADED_DATETIME_FORMAT),
    )


def trim_table_empty_cells(table: list[list[str]]) -> list[list[str]]:
    """Return a copy of `table` without trailing blank cells and blank rows, padded to one width."""
    return _native.tables.trim_empty_cells(table)


def image_media_item(image_bytes: bytes) -> dict[str, Any]:
    """A base64 image media item; the record gives itself its id."""
    return Media(
        media_type=MediaType.IMAGE,
        media_content=base64.b64encode(image_bytes).decode("ascii"),
        media_content_type=MediaContentType.BASE64,
    ).model_dump()


def markdown_table(grid: list[list[str]]) -> str:
    """A grid as the house Markdown table, headed by the column positions from 0, each row led by
    its position from 0; cells stand as they are written."""
    return markdown_pipe_table(grid)


# A table as a loader writes it: its slots (rows times columns of its extent) and the characters of
# its Markdown text, the padding of every cell to its column's widest included. Without the
# loaders' `max_table_cells` and `max_table_characters`, the budget grows with the file: a table
# may take these many slots and characters, or as many per byte of the file as real tables take
# at the most (a sheet of short numbers, a column of one repeated word), up to the caps at which
# the slots and the text would take gigabytes.
MAX_TABLE_CELLS = 5_000_000
MAX_TABLE_CHARACTERS = 32_000_000
TABLE_CELLS_PER_INPUT_BYTE = 4
TABLE_CHARACTERS_PER_INPUT_BYTE = 16
MAX_TABLE_CELLS_CAP = 64_000_000
MAX_TABLE_CHARACTERS_CAP = 256_000_000


@dataclass(frozen=True)
class TableBudget:
    """The bounds of a table as it is written: its slots and the characters of its text."""

    cells: int = MAX_TABLE_CELLS
    characters: int = MAX_TABLE_CHARACTERS


def file_size_or_zero(source: str) -> int:
    """The size of the file at `source`, 0 where it cannot be read (its reader then reports it)."""
    try:
        return file_size(source)
    except OSError:
        return 0


def table_budget(settings: dict[str, Any], input_size: int) -> TableBudget:
    """The budget of a table read from `input_size` bytes: `max_table_cells` and
    `max_table_characters` as a loader's settings give them, else as the file's size justifies."""

    def bound(setting: str, floor: int, per_byte: int, cap: int) -> int:
        if setting in settings:
            check_count(setting, settings[setting], 1)
            return settings[setting]
        return min(cap, max(floor, per_byte * input_size))

    return TableBudget(
        bound("max_table_cells", MAX_TABLE_CELLS, TABLE_CELLS_PER_INPUT_BYTE, MAX_TABLE_CELLS_CAP),
        bound("max_table_characters", MAX_TABLE_CHARACTERS, TABLE_CHARACTERS_PER_INPUT_BYTE, MAX_TABLE_CHARACTERS_CAP),
    )


def check_table_cells(table: str, cells: int, what: str, limit: int, component: str) -> None:
    """Refuse a table of more slots than `limit`; `table` names it ("The sheet 'S' of 'f.xlsx'")
    and `what` says how it comes to `cells` ("a table of 3 rows by 4 columns")."""
    if cells > limit:
        raise TableTooLargeError(
            f"{table} makes {what}, {cells} cells, above the limit of {limit} cells per table "
            "(max_table_cells). Remove far-away cells or merged ranges, or split the table.",
            component=component,
        )


def bounded_markdown_table(
    rows: list[list[Any]], table: str, limit: int, component: str, headers: list[Any] | None = None
) -> str:
    """`markdown_pipe_table` of `rows`, refused before it is written when its text would pass
    `limit` characters; `table` names the table in the error."""
    try:
        return markdown_pipe_table(rows, headers=headers, max_characters=limit)
    except TableTextTooLongError as error:
        raise TableTooLargeError(
            f"{table} would be written as {error.length} characters of Markdown, above the limit of {limit} "
            "characters per table (max_table_characters). Shorten its longest cells, or split the table.",
            component=component,
        ) from error
