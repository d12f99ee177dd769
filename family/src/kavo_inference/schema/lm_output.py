"""The answer of a language-model request."""

from __future__ import annotations

from typing import Any

from pydantic import BaseModel

__all__ = ["LMOutput"]


class LMOutput(BaseModel):
    """The answer's text and, when a response schema was asked for, its JSON object."""

    text: str = ""
    structured_output: dict[str, Any] | None = None

    def __str__(self) -> str:
        return self.text
