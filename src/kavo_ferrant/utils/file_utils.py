"""Folders, paths and the JSON, CSV and text files that steps and callers write and read."""

from __future__ import annotations

import json
import os
from collections.abc import Mapping
from typing import Any

import pandas as pd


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
