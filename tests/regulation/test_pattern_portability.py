"""Every pattern the package compiles reads the same on each Python it supports.

Python's `re` before 3.11.5 (Debian 12 ships 3.11.2) misreads a possessive repeat of a group: a failed
last repetition keeps what it consumed, so "KESATU :" read with `(?:\\s+NUMBER\\b)*+` ends after the blank.
An atomic group holding a greedy repeat, `(?>(?:...)*)`, means the same and reads alike everywhere.
"""

from __future__ import annotations

import importlib
import pkgutil
import re
import sys

import pytest

import kavo_ferrant


def possessive_group_repeats(source: str) -> list[int]:
    """Where a group closes under a possessive repeat (`)*+`, `)++`, `)?+`, `){m,n}+`), outside classes."""
    found, i, in_class = [], 0, False
    while i < len(source):
        char = source[i]
        if char == "\\":
            i += 1
        elif in_class:
            in_class = char != "]"
        elif char == "[":
            in_class = True
            i += source.startswith("^", i + 1)
            i += source.startswith("]", i + 1)  # a bracket first in a class is literal
        elif char == ")" and re.match(r"(?:[*+?]|\{\d*,?\d*\})\+", source[i + 1 :]):
            found.append(i)
        i += 1
    return found


@pytest.mark.parametrize(
    ("source", "expected"),
    [
        (r"(?:\s+x)*+", [7]),
        (r"(?:a)?+(?:b){1,3}+", [4, 11]),
        (r"(?>(?:\s+x)*)", []),
        (r"[()*+]{1,256}+:", []),
        (r"[]()*+]x", []),
        (r"[^]()]*+", []),
        (r"\)*+", []),
        (r"(a)*", []),
    ],
    ids=["star", "optional-and-counted", "atomic", "class", "class-opening-bracket", "negated-class-opening-bracket", "escaped", "greedy"],
)
def test_the_scan_finds_group_repeats_only(source: str, expected: list[int]) -> None:
    assert possessive_group_repeats(source) == expected


def test_no_module_pattern_repeats_a_group_possessively() -> None:
    for module in pkgutil.walk_packages(kavo_ferrant.__path__, "kavo_ferrant."):
        importlib.import_module(module.name)
    offenders = [
        f"{name}.{attribute}"
        for name, module in sorted(sys.modules.items())
        if name.startswith("kavo_ferrant")
        for attribute, value in vars(module).items()
        if isinstance(value, re.Pattern) and isinstance(value.pattern, str) and possessive_group_repeats(value.pattern)
    ]
    assert offenders == []
