"""Prompt templates whose placeholders are names in braces."""

from __future__ import annotations

import re
from collections.abc import Mapping
from typing import Any

__all__ = ["PromptBuilder"]

# "{{" and "}}" stand for literal braces; "{name}" is a placeholder; any other brace is an error.
_TOKEN = re.compile(r"\{\{|\}\}|\{([^{}]*)\}|[{}]")
_NAME = re.compile(r"[A-Za-z_][A-Za-z0-9_]*\Z")


class PromptBuilder:
    """Fills a system and a user template with the values of their placeholders.

    Values are inserted literally: braces or placeholder names inside a value are never read
    as template syntax. A malformed template is rejected when the builder is made.
    """

    def __init__(self, system_template: str = "", user_template: str = "") -> None:
        self.system_template = system_template
        self.user_template = user_template
        self._system_parts = _parse("system_template", system_template)
        self._user_parts = _parse("user_template", user_template)
        self.placeholders: frozenset[str] = frozenset(
            part for part in (*self._system_parts, *self._user_parts) if isinstance(part, _Placeholder)
        )

    def format(self, **values: Any) -> tuple[str, str]:
        """Return the filled (system prompt, user prompt); values of unused names are ignored."""
        missing = sorted(name for name in self.placeholders if name not in values)
        if missing:
            raise ValueError(f"Missing values for the prompt placeholders: {', '.join(missing)}")
        return _render(self._system_parts, values), _render(self._user_parts, values)


class _Placeholder(str):
    """A placeholder name among the literal parts of a parsed template."""


def _parse(label: str, template: str) -> list[str]:
    if not isinstance(template, str):
        raise ValueError(f"{label} must be a string, got {type(template).__name__}")
    parts: list[str] = []
    position = 0
    for match in _TOKEN.finditer(template):
        parts.append(template[position : match.start()])
        token = match.group(0)
        if token in ("{{", "}}"):
            parts.append(token[0])
        elif match.group(1) is not None and _NAME.match(match.group(1)):
            parts.append(_Placeholder(match.group(1)))
        else:
            raise ValueError(
                f"Malformed {label} at offset {match.start()}: {token!r} is not a placeholder; "
                "write placeholders as {name} and literal braces as {{ and }}."
            )
        position = match.end()
    parts.append(template[position:])
    return [part for part in parts if part]


def _render(parts: list[str], values: Mapping[str, Any]) -> str:
    return "".join(str(values[part]) if isinstance(part, _Placeholder) else part for part in parts)
