"""Runs parsers one after another over one element list."""

from __future__ import annotations

from typing import Any

from kavo_ferrant.utils.exception_utils import normalize_errors


class PipelineParser:
    """Chains parsers: each receives what the previous one returned."""

    @normalize_errors
    def __init__(self) -> None:
        self.parsers: list[Any] = []

    @normalize_errors
    def add_parser(self, parser: Any) -> None:
        """Append a parser; it runs after the parsers added before it."""
        self.parsers.append(parser)

    @normalize_errors
    def parse(self, elements: list[dict[str, Any]], **kwargs: Any) -> list[dict[str, Any]]:
        """Run every parser in insertion order and return the last result.

        Nothing is copied or converted between the steps, so a parser that
        changes its input in place changes what the previous step returned.
        """
        parsed = elements
        for parser in self.parsers:
            parsed = parser.parse(loaded_elements=parsed, **kwargs)
        return parsed
