"""Folders, paths and the JSON, CSV and text files that steps and callers write and read."""

from __future__ import annotations

import functools
import json
import os
from collections.abc import Callable, Mapping
from typing import Any, TypeVar

import pandas as pd

_Operation = TypeVar("_Operation", bound=Callable[..., Any])


def path_as_text(source: Any) -> Any:
    """A path object (``os.PathLike``) as the string ``os.fspath`` reads from it; any other source as it is."""
    return os.fspath(source) if isinstance(source, os.PathLike) else source


def taking_path_objects(operation: _Operation) -> _Operation:
    """``operation`` of a step that also takes its source (the first argument after the step, else the keyword
    ``source``) as a path object, which it receives as the string the path stands for."""
    if getattr(operation, "takes_path_objects", False):
        return operation

    @functools.wraps(operation)
    def taking(self: object, *args: Any, **kwargs: Any) -> Any:
        if args:
            args = (path_as_text(args[0]), *args[1:])
        elif "source" in kwargs:
            kwargs["source"] = path_as_text(kwargs["source"])
        return operation(self, *args, **kwargs)

    taking.takes_path_objects = True  # type: ignore[attr-defined]
    return taking  # type: ignore[return-value]


def create_folder(folder_path: str) -> None:
    if not os.path.exists(folder_path):
        os.makedirs(folder_path, exist_ok=True)


def create_full_path(dir_path: str, filename: str, file_extension: str) -> str:
    return os.path.join(dir_path, f"{filename}.{file_extension}")


def save_to_json(elements: list[dict[str, Any]] | Mapping[str, Any], folder_path: str, file_name: str) -> str:
    """Write ``elements`` as indented JSON and return the file's path."""
    create_folder(folder_path)
    # Serialise before opening, so a value JSON cannot hold leaves an existing file intact.
    text = json.dumps(elements, indent=4)
    path = create_full_path(folder_path, file_name, "json")
    with open(path, "w", encoding="utf-8") as file:
        file.write(text)
    return path


def save_to_csv(elements: list[dict[str, Any]], folder_path: str, file_name: str) -> None:
    create_folder(folder_path)
    table = pd.DataFrame(elements)
    table.to_csv(
        create_full_path(folder_path, file_name, "csv"),
        index=False,
        sep=",",
        escapechar="\\",
        encoding="utf-8",
    )


def save_file(content: str, filename: str) -> None:
    with open(filename, "w", encoding="utf-8") as file:
        file.write(content)


def read_json_file(file_path: str) -> Any:
    with open(file_path, encoding="utf-8") as file:
        return json.load(file)
