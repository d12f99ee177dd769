"""Small helpers on the dicts of the nested HTML tree."""

from __future__ import annotations

from typing import Any


class DictionaryUtils:
    @staticmethod
    def add_or_skip_value(dictionary: dict[str, Any], key: str, value: Any) -> dict[str, Any]:
        if value is not None:
            dictionary[key] = value
        return dictionary

    @staticmethod
    def append_value(dictionary: dict[str, Any], key: str, value: Any) -> dict[str, Any]:
        if dictionary.get(key) is not None:
            dictionary[key].append(value)
        else:
            dictionary[key] = [value]
        return dictionary

    @staticmethod
    def put_key_to_bottom(dictionary: dict[str, Any], key: str) -> dict[str, Any]:
        if key in dictionary:
            dictionary[key] = dictionary.pop(key)
        return dictionary
